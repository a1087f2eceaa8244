// The system status display (menu "A"): DOS version, memory and ports, the free space of
// the current drive, and the lock keys and the clock refreshed until ESC is pressed.
#include "core/machine/machine.h"
#include "core/number_text.h"
#include "menu/zebdex.h"

namespace zebdex {

namespace {

// The lock keys and the clock are looked at again after this long without a key.
constexpr int kStatusPollMs = 100;

// Each label has its value one row below it.
constexpr PlacedText kEquipmentLabels[] = {
    {6, 1, 2, "MEMORY IN K:"},
    {9, 1, 2, "PARALLEL PORTS:"},
    {12, 1, 2, "SERIAL PORTS:"},
    {15, 1, 2, "GAME PORTS:"},
};
constexpr int kMemoryCol = 4;
constexpr int kPortCol = 5;

constexpr PlacedText kLockLabels[] = {
    {6, 65, 2, "INSERT:"},
    {9, 65, 2, "CAPSLOCK:"},
    {12, 65, 2, "NUMLOCK:"},
    {15, 65, 2, "SCROLL LOCK:"},
};

}  // namespace

// SYSTEM.STAT: the facts are taken once; the loop shows the lock keys and the clock until
// ESC, waiting a little for a key on every pass.
Zebdex::Entry Zebdex::systemStat() {
    marker_ = "SYSTEM.STAT";
    machine_.screen().clear();
    drawStatusFacts();
    lib_.printAt(freeSpaceLine(), 24, 20, colour(2));
    clockShown_.clear();
    Key key;
    for (;;) {
        drawLockKeys();
        if (key.empty()) key = machine_.pollKey();
        if (key == Key(1, kEsc)) {
            machine_.screen().clear();
            return Entry::Beginning1;
        }
        drawClock();
        key = machine_.waitKey(kStatusPollMs);
    }
}

void Zebdex::drawStatusFacts() {
    lib_.printAt("Press ESC to return to Main Menu", 13, 22, colour(4));
    lib_.printAt("DOS Version = ", 16, 25, colour(4));
    lib_.printAt(dosVersionText(), 16, 40, colour(2));

    const Equipment equipment = lib_.equipment();
    const int values[] = {equipment.memoryKb, equipment.parallelPorts, equipment.serialPorts,
                          equipment.gamePorts};
    for (int i = 0; i < 4; ++i) {
        const PlacedText& label = kEquipmentLabels[i];
        lib_.printAt(label.text, label.row, label.col, colour(label.colour));
        lib_.printAt(numberText(values[i]), label.row + 1, i == 0 ? kMemoryCol : kPortCol,
                     colour(15));
    }
    lib_.printTexts(kLockLabels, chain_.colours);
}

void Zebdex::drawLockKeys() {
    const LockKeys locks = lib_.lockKeys();
    const bool states[] = {locks.insert, locks.caps, locks.num, locks.scroll};
    for (int i = 0; i < 4; ++i) {
        const PlacedText& label = kLockLabels[i];
        lib_.printAt(states[i] ? "ON " : "OFF", label.row + 1, label.col, colour(15));
    }
}

// The true free bytes of the current drive, also where they are more than the 2 GB the
// three 16-bit factors of DOS can hold, in the form of a single-precision number.
std::string Zebdex::freeSpaceLine() {
    const std::string drive(1, lib_.currentDrive());
    const std::optional<FreeSpace> space = lib_.driveFreeSpace(drive);
    const double bytes = space ? static_cast<double>(space->bytes()) : 0;
    return "Free space on drive " + drive + " is " + singleText(bytes) + " bytes.";
}

}  // namespace zebdex
