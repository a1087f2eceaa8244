#include "core/work_files.h"

#include <algorithm>
#include <filesystem>

#include "core/catalog_files.h"
#include "core/file_set.h"
#include "core/machine/dos_error.h"
#include "core/machine/file_replacement.h"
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

namespace {

// The work files of the suite's jobs that no later run needs.
const char* const kJobWorkFiles[] = {
    kSortOutputFile,                                                             // the catalog sort
    kVolumeSortInput, kVolumeSortHeading, kVolumeSortOutput, kVolumeJoinOutput,  // volume sort
    kFileList,        kFileList1,         kFileList2,        kFileList3,
    kWorkFile,                          // a volume read
    kSlotWork,                          // the archive lists
    kHardDiskList,    kSortedDiskList,  // the hard-disk compare
};
// The work files of the catalog's sets.
const char* const kSetWorkFiles[] = {kVolumeWork,  kNewCatalogFile, kNewIndexFile,
                                     kCatalogCopy, kVolumeCopy,     kIndexCopy};

void removeEach(Dos& dos, const char* const* first, const char* const* last) {
    WorkFiles work(dos, {});
    for (; first != last; ++first) work.add(*first);
}

// The work names of a bulletin-board compare's results, NAME.GE$ and NAME.SN$, beside the
// list NAME.DAT they were made from.
bool isCompareWorkFile(Dos& dos, const std::string& name) {
    if (name.size() < 5) return false;
    const std::string ending = name.substr(name.size() - 4);
    if (ending != kGetWorkEnding && ending != kSendWorkEnding) return false;
    try {
        return fileExists(dos, name.substr(0, name.size() - 4) + ".DAT");
    } catch (const DosError&) {
        return false;  // a host name DOS cannot hold is none of the suite's
    }
}

}  // namespace

void removeLeftWorkFiles(Dos& dos) try {
    removeEach(dos, std::begin(kJobWorkFiles), std::end(kJobWorkFiles));
    if (!fileExists(dos, kFileSetMarker))
        removeEach(dos, std::begin(kSetWorkFiles), std::end(kSetWorkFiles));
    std::error_code error;
    for (std::filesystem::directory_iterator it(dos.hostDir(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isReplacementWorkFile(name) || isCompareWorkFile(dos, name)) removeIfUnused(it->path());
    }
} catch (const DosError&) {
    // Left for the next start.
}

}  // namespace zebdex
