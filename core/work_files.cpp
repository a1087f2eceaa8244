#include "core/work_files.h"

#include <algorithm>

#include "core/machine/dos_error.h"
#include "core/machine/whole_files.h"

namespace zebdex {

WorkFiles::WorkFiles(Dos& dos, std::initializer_list<const char*> names)
    : dos_(dos), names_(names.begin(), names.end()) {}

WorkFiles::~WorkFiles() {
    removeAll();
}

void WorkFiles::keep(const std::string& name) {
    names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
}

void WorkFiles::removeAll() noexcept {
    for (const std::string& name : names_) {
        try {
            deleteIfExists(dos_, name);
        } catch (const DosError&) {
            // Left where it is; the next run of the job writes it anew.
        }
    }
}

}  // namespace zebdex
