/*
 * Probes Linux for memory, printer, serial and game ports, then packs the counts and the adapter
 * choice into the BIOS record and its equipment word.
 */
#include "core/machine/bios.h"

#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace zebdex {

namespace {
bool isCharDevice(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

int countParallelPorts() {
    int n = 0;
    // Adds 1 for each device node; a missing one or another kind of file adds 0.
    for (int i = 0; i < 3; ++i) n += isCharDevice("/dev/lp" + std::to_string(i));
    return n;
}

// Serial ports that have hardware behind them (the kernel lists placeholder ports of
// unknown type too).
int countSerialPorts() {
    int n = 0;
    // Stops at 7, the most the word's three serial bits hold; an eighth would spill into the game
    // port bit.
    for (int i = 0; i < 32 && n < 7; ++i) {
        std::string dir = "/sys/class/tty/ttyS" + std::to_string(i);
        if (!exists(dir + "/device")) continue;
        std::ifstream type(dir + "/type");
        int t = 1;
        // Only a type read as 0 rules the port out; an unreadable type still counts.
        if (type >> t && t == 0) continue;
        ++n;
    }
    return n;
}

int countGamePorts() {
    for (int i = 0; i < 32; ++i)
        if (exists("/dev/input/js" + std::to_string(i))) return 1;
    return 0;
}

int hostMemoryKb() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 640;
    // Widened before multiplying, so a 32-bit long cannot overflow.
    unsigned long long kb = static_cast<unsigned long long>(info.totalram) * info.mem_unit / 1024;
    return static_cast<int>(std::min<unsigned long long>(kb, 640));
}
}  // namespace

BiosInfo hostBios(bool monochrome) {
    BiosInfo info;
    info.videoMode = monochrome ? 7 : 3;
    info.memoryKb = hostMemoryKb();
    info.parallelPorts = countParallelPorts();
    info.serialPorts = countSerialPorts();
    info.gamePorts = countGamePorts();
    // The equipment word: printers in bits 14-15, game port bit 12, serial ports bits 9-11,
    // video bits 4-5 (3 = monochrome, 2 = colour 80 columns).
    info.equipment = static_cast<uint16_t>((info.parallelPorts << 14) | (info.gamePorts << 12) |
                                           (info.serialPorts << 9) | (monochrome ? 0x30 : 0x20));
    // One printer, two serial ports, no game port and colour give 0x4000 + 0x0400 + 0x20 = 0x4420.
    return info;
}

}  // namespace zebdex
