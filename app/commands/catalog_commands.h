// The catalog from the shell: find, volumes, duplicates and export. Each reads the catalog
// files of the machine's current directory as they stand and never writes them, so it may
// run while the suite works in another terminal.
#pragma once

#include "app/commands/command.h"

namespace zebdex {

// find [--name|--comment|--label] [--deleted] [--json] TEXT...: the records whose field
// holds every text; find --inside [--json] WORD...: the archive members whose path holds
// every word. Status 0 when something was found, 1 when nothing, 2 on an error.
int findMain(const Arguments& args, CommandContext& context);
// volumes [--deleted] [--json]: each VOLIST volume with its records' counts and sizes.
int volumesMain(const Arguments& args, CommandContext& context);
// duplicates [--deleted] [--json]: the files found on two or more volumes, largest first.
int duplicatesMain(const Arguments& args, CommandContext& context);
// export [--members] --csv|--json|--html [FILE]: every record, to the output or to FILE;
// --html writes one web page of the volumes and the records not marked deleted, --members
// every member of the member index (as CSV or JSON Lines).
int exportMain(const Arguments& args, CommandContext& context);

}  // namespace zebdex
