/*
 * Translates the errno value of a failed host call into a DOS error number and raises it as a
 * DosError.
 */
#include "core/machine/dos_error.h"

#include <cerrno>

namespace zebdex {

// ENOENT alone is decided by the caller, through notFound; an errno value without a case of its
// own becomes kAccessError.
int dosErrorOf(int err, int notFound) {
    switch (err) {
        case ENOENT:
            return notFound;
        case ENOTDIR:
            return doserr::kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return doserr::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
            return doserr::kDiskFull;
        case ENAMETOOLONG:
            return doserr::kBadFileName;
        case EEXIST:
            return doserr::kFileAlreadyExists;
        default:
            return doserr::kAccessError;
    }
}

void raiseHostError(int err, const std::string& name, int notFound) {
    throw DosError(dosErrorOf(err, notFound), name);
}

}  // namespace zebdex
