// Bulletin-board file lists in the form the BBS compare reads: `zebdex convert-list`.
// A board's FILES.BBS or index list puts "NAME.EXT" unpadded at the start of an entry line
// (or a name without an extension, where the line has an entry's layout),
// perhaps with size and date columns, between heading lines, with descriptions continued on
// lines that begin with blanks or "|". The converted list has one line per entry: the
// padded file name in upper case, a blank and the entry's text (continuations joined with
// single blanks), in ascending order of the padded names, CR LF line ends.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "app/commands/command.h"

namespace zebdex {

struct ConvertedList {
    std::string text;  // the converted lines, each ended by CR LF
    int entries = 0;
    // The lines that are no entry: headings (page breaks and empty lines not counted), and
    // continuations joined to the entry before them.
    int headings = 0, continuations = 0;
};

// Converts the text of a list (CR LF or LF lines; a character 26 ends it).
ConvertedList convertFileList(std::string_view input);

// The subcommand: reads `input`, writes `output` through a work file renamed into place, so
// a failure never leaves a partial output. Messages go to err; returns the exit status.
int convertListCommand(const std::string& input, const std::string& output,
                       std::FILE* err = stderr);

// The subcommand: INPUT and OUTPUT are host paths, as the shell gives them.
int convertListMain(const Arguments& args, CommandContext& context);

}  // namespace zebdex
