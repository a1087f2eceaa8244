// A failure of DOS, a disk or the printer, carried to the program's error trap.
#pragma once

#include <stdexcept>
#include <string>

namespace zebdex {

namespace doserr {
constexpr int kDeviceTimeout = 24;
constexpr int kOutOfPaper = 27;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyExists = 58;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kBadFileName = 64;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kAccessError = 75;
constexpr int kPathNotFound = 76;
}  // namespace doserr

class DosError : public std::runtime_error {
  public:
    DosError(int code, std::string name)
        : std::runtime_error("ERROR " + std::to_string(code) + " " + name),
          code_(code),
          name_(std::move(name)) {}
    int code() const { return code_; }
    // The DOS name of the file, drive or program being handled.
    const std::string& name() const { return name_; }

  private:
    int code_;
    std::string name_;
};

// The DOS error number of a host failure (an errno value); notFound is what a missing file
// means where it happened (53 when opening, 76 when creating).
int dosErrorOf(int err, int notFound = doserr::kFileNotFound);
// Raises the DosError of a host failure on the file name.
[[noreturn]] void raiseHostError(int err, const std::string& name,
                                 int notFound = doserr::kFileNotFound);

}  // namespace zebdex
