// ZEBDEX02, the utilities behind main-menu options 4, 6, 7 and 9. The action code picks
// the function, each in a file of its own:
//   print_catalog.cpp   "DO.ZEBPRINT": the catalog on the printer or as paginated list files
//   delete_volumes.cpp  "DO.ZEBDEL": whole volumes removed from the catalog, volume sort
//   bbs_compare.cpp     "DO.ZEBBBS": bulletin-board file lists compared with the catalog
//   archive_lists.cpp   any other code: the named catalogs archived and restored
// zebdex02.cpp holds the start and the pieces the functions share (library, field editor,
// configuration, colours).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/config.h"
#include "core/editor.h"
#include "core/library.h"
#include "core/machine/dos_error.h"

namespace zebdex {

class Catalog;
struct CatalogRecord;

class Zebdex02 : public Program {
  public:
    Zebdex02(Machine& machine, ChainState& chain, Launcher& launcher);

    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Zebdex02>(machine, chain, launcher);
    }

  private:
    Dos& dos() { return machine_.dos(); }

    // ---- print_catalog.cpp ----
    [[noreturn]] void printCatalog();

    // ---- delete_volumes.cpp ----
    [[noreturn]] void deleteVolumes();

    // ---- bbs_compare.cpp ----
    [[noreturn]] void compareBbsLists();

    // ---- archive_lists.cpp ----
    [[noreturn]] void archiveCatalogLists();

    // ---- shared ----
    Library lib_;
    FieldEditor editor_;
    Config config_;
};

}  // namespace zebdex
