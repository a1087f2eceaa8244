// The building blocks of the programs' error traps: the ERRORS.LOG line, the printer wait,
// the unrecoverable-error reports, the disk prompts and the sort-failure screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/library.h"
#include "core/machine/dos_error.h"

namespace zebdex {

extern const char kErrorLogFile[];  // "ERRORS.LOG"

// What a log line says about the failure.
struct TrapReport {
    std::string program;    // "ZEBDEX.EXE" in ZEBDEX's lines; empty: the field is left out
    std::string marker;     // the routine marker
    int16_t existence = 0;  // result of the last file-existence test (-1 or 0)
    std::string name;       // the name last tested (or the program last transferred to)
    int error = 0;
};

// The line without its CR LF: date,time[,program],marker,existence ,name,ERROR > n
std::string errorLogLine(const std::string& date, const std::string& time,
                         const TrapReport& report);
// Appends the line to ERRORS.LOG (created when missing), opened and closed around it.
// False when the log cannot be written (a full disk): the failure being logged is what
// the caller goes on to show, so a log that fails never takes its place on the screen.
bool appendErrorLog(Machine& machine, const TrapReport& report);

// Errors 24 and 27: the printer does not answer, or it is out of paper.
bool printerFailed(const DosError& error);

// The user's answer at the printer wait: ESC gives the printing up, any other key resumes
// it at the program's resume point.
enum class PrinterAnswer { Resume, GiveUp };

// The printer wait of every program that prints: blinks the message at row 20, column 41
// until a key is pressed (between blinks the program sleeps), then clears it and takes the
// key as the answer.
PrinterAnswer printerWait(Library& lib, const std::array<int16_t, 16>& colours);

// Unrecoverable-error reports; each leaves the screen as the program's end shows it.
void reportUnrecoverableZebcomp(Library& lib, const std::array<int16_t, 16>& colours);
void reportUnrecoverableZebdex02(Library& lib, const std::array<int16_t, 16>& colours, int error);
// ZEBLIST's report names the place of the failure by a number after "AT LINE".
void reportUnrecoverableZeblist(Library& lib, const std::array<int16_t, 16>& colours, int error,
                                int line);

// Disk prompts from row 12, column 41 in the current text colour, then a wait for a key.
// Returns the key (the caller goes back to ZEBDEX on ESC).
Key diskPromptZebread(Library& lib, int error, const std::string& drive, const std::string& marker);
Key diskPromptZebdex02(Library& lib, int error, const std::string& drive);

// The sort-failure screen of ZEBDEX01 (after its log line): waits for a key.
void showSortFailure(Library& lib, const std::array<int16_t, 16>& colours);

}  // namespace zebdex
