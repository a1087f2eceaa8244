// The member index from the shell: find --inside and export --members. Like the catalog's
// commands they read the index as the newest whole set of catalog files has it and never
// write it.
#pragma once

#include "app/commands/catalog_command.h"

namespace zebdex {

// find --inside [--json] WORD...: each member whose path holds every word, case folded as
// find folds it. Status 0 when something was found, 1 when nothing, 2 on an error.
int findMembers(CatalogCommand& run, const CommandOptions& options);
// export --members --csv|--json [FILE]: every member of the index.
int exportMembers(CatalogCommand& run, const CommandOptions& options);

}  // namespace zebdex
