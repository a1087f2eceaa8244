/*
 * Turns a DOS failure into what the user sees and what is logged: a log line, a disk prompt, a
 * blinking printer message or a final report. Wording differs by calling program, so the functions
 * for each program share small helpers that write at fixed screen positions. The disk prompts and
 * the printer wait block until a key comes and hand back the answer, from which the caller can
 * choose how to go on; the unrecoverable reports return without waiting.
 */
#include "core/errtrap.h"

#include <cctype>
#include <optional>

#include "core/machine/text_file.h"
#include "core/number_text.h"

namespace zebdex {

const char kErrorLogFile[] = "ERRORS.LOG";

namespace {

constexpr int kMessageRow = 20;
constexpr int kMessageCol = 41;
constexpr int kPromptRow = 12;
constexpr int kPromptCol = 41;
// 39 cells, columns 41 to 79; column 80 stays free.
constexpr size_t kPromptWidth = 80 - kPromptCol;
// One step of the printer message's blink.
constexpr int kBlinkPauseMs = 250;

const char kUnrecoverable[] = "Unrecoverable error in program.";

void showUnrecoverable(Library& lib, const std::array<int16_t, 16>& colours) {
    lib.printAt(kUnrecoverable, kMessageRow, kMessageCol, colours[4]);
}

// "ERROR CODE = " and the number, as a program prints them at the cursor.
std::string errorCodeText(int error) {
    return "ERROR CODE = " + numberItem(error);
}

void printPrompt(Library& lib, const std::string& text, int row = kPromptRow) {
    lib.machine().screen().locate(row, kPromptCol);
    lib.machine().print(text);
}

// The file a drive (named by a path, "A:" or "A:\\SUB") holds where it is of a format no
// drive reads.
std::optional<std::string> unknownFormatOf(Library& lib, const std::string& drive) {
    // The length is tested before the colon is looked at, so an empty or one-letter name is no
    // drive. For "b:\\SUB" the drive number passed on is 1. The casts matter because the character
    // functions are undefined for negative values.
    if (drive.size() < 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return std::nullopt;
    return lib.machine().dos().unknownFormat(std::toupper(static_cast<unsigned char>(drive[0])) -
                                             'A');
}

// The prompts both programs share; true when one was shown. A drive that holds a file of a
// format no drive reads says so, naming the file, for no readying would help.
bool commonDiskPrompt(Library& lib, int error, const std::string& drive) {
    // False tells the caller that nothing was shown, so it can put up a prompt of its own.
    if (error != doserr::kDiskNotReady) return false;
    if (std::optional<std::string> file = unknownFormatOf(lib, drive)) {
        const std::string opening = "Format not read: ";
        // The opening takes 17 of the 39 cells, so a file name is cut at 22 characters to stay on
        // its row.
        printPrompt(lib, opening + file->substr(0, kPromptWidth - opening.size()));
        printPrompt(lib, "convert it, then press any key.", kPromptRow + 1);
        return true;
    }
    printPrompt(lib, "Ready drive:  " + drive + " then press any key.");
    return true;
}

}  // namespace

std::string errorLogLine(const std::string& date, const std::string& time,
                         const TrapReport& report) {
    std::string line = date + "," + time + ",";
    // Without a program name the field goes together with its comma, so such a line has one field
    // fewer than the others.
    if (!report.program.empty()) line += report.program + ",";
    line += report.marker + "," + numberItem(report.existence) + "," + report.name + ",";
    return line + "ERROR >" + numberText(report.error);
}

bool appendErrorLog(Machine& machine, const TrapReport& report) {
    // This runs while another failure is being handled, so a log that cannot be written gives
    // false instead of raising a second DosError.
    try {
        TextFile log(machine.dos(), kErrorLogFile, TextFile::Mode::Append);
        log.printLine(errorLogLine(machine.dateText(), machine.timeText(), report));
        log.close();
        return true;
    } catch (const DosError&) {
        return false;
    }
}

bool printerFailed(const DosError& error) {
    return error.code() == doserr::kDeviceTimeout || error.code() == doserr::kOutOfPaper;
}

PrinterAnswer printerWait(Library& lib, const std::array<int16_t, 16>& colours) {
    // Each step is 37 characters wide, so it fully covers the one before it, and the same blanks
    // wipe the message once a key comes.
    const std::string blanks(37, ' ');
    const std::string steps[] = {"Please turn on printer and try again.", blanks,
                                 "Press any key to continue.           ", blanks};
    Machine& machine = lib.machine();
    for (;;) {
        // Keys are polled once per round of four steps, so an answer can take about a second of
        // pauses to be noticed. A key already waiting on entry is taken before the message has
        // appeared at all.
        const Key key = machine.pollKey();
        if (!key.empty()) {
            lib.printAt(blanks, kMessageRow, kMessageCol, colours[4]);
            return key == Key(1, kEsc) ? PrinterAnswer::GiveUp : PrinterAnswer::Resume;
        }
        for (const std::string& text : steps) {
            lib.printAt(text, kMessageRow, kMessageCol, colours[4]);
            machine.beep();
            machine.pause(kBlinkPauseMs);
        }
    }
}

void reportUnrecoverableZebcomp(Library& lib, const std::array<int16_t, 16>& colours) {
    lib.machine().screen().clear();
    showUnrecoverable(lib, colours);
}

void reportUnrecoverableZebdex02(Library& lib, const std::array<int16_t, 16>& colours, int error) {
    lib.machine().print(errorCodeText(error) + "\r\n");
    showUnrecoverable(lib, colours);
}

void reportUnrecoverableZeblist(Library& lib, const std::array<int16_t, 16>& colours, int error,
                                int line) {
    showUnrecoverable(lib, colours);
    // The second line has no line end, so that a report on the last rows does not scroll
    // the message above it away.
    lib.machine().print(errorCodeText(error) + "\r\n");
    lib.machine().print("AT LINE      " + numberItem(line));
}

Key diskPromptZebread(Library& lib, int error, const std::string& drive,
                      const std::string& marker) {
    if (!commonDiskPrompt(lib, error, drive)) {
        if (error == doserr::kPermissionDenied) {
            printPrompt(lib, "Please remove write protect from floppy:");
            printPrompt(lib, "then press any key.", kPromptRow + 1);
        } else {
            printPrompt(lib, "ERROR " + numberItem(error) + "at " + marker);
        }
    }
    return lib.machine().waitKey();
}

Key diskPromptZebdex02(Library& lib, int error, const std::string& drive) {
    // The result is not needed: for an error other than a drive not ready no prompt is written,
    // and the key is awaited all the same.
    commonDiskPrompt(lib, error, drive);
    return lib.machine().waitKey();
}

void showSortFailure(Library& lib, const std::array<int16_t, 16>& colours) {
    static const char* const kLines[] = {
        "  There appears to be a problem with your sort utility.",
        "You need to run the 'TEST SORT UTILITY' function from  ",
        "the main menu, which is where you will be going as soon",
        "as you press a key.",
    };
    lib.machine().screen().clear();
    int row = 5;
    for (const char* line : kLines) lib.printAt(line, row++, 10, colours[15]);
    // Holds the text on screen until a key is pressed; the key itself is dropped, and going to the
    // main menu is left to the caller.
    lib.machine().waitKey();
}

}  // namespace zebdex
