// The diskette of the next archival image file of a changer, converted in a thread of its
// own while the drive reads the one before, so that it is ready when it is inserted. One
// conversion at most is in flight and one diskette held; a conversion no longer wanted (the
// file changed, another file wanted, the changer destroyed) is stopped: its child killed and
// its private directory removed before the thread is joined.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "core/machine/drives/file_identity.h"
#include "core/machine/drives/flat_image.h"

namespace zebdex {

class DisketteAhead {
  public:
    DisketteAhead() = default;
    ~DisketteAhead();
    DisketteAhead(const DisketteAhead&) = delete;
    DisketteAhead& operator=(const DisketteAhead&) = delete;

    // Starts converting the file when it is an archival image and not the one already
    // converted ahead; the one before is stopped.
    void start(const std::filesystem::path& file);

    // The diskette converted ahead of the file, waited for, when the file is unchanged since
    // it was read (a null pointer inside: a damaged image); nullopt when there is none, the
    // file is another or it changed.
    std::optional<std::shared_ptr<const FlatImage>> take(const std::filesystem::path& file);

  private:
    void stop();

    std::filesystem::path file_;  // empty: nothing converted ahead
    std::optional<FileIdentity> identity_;
    std::shared_ptr<const FlatImage> image_;  // written by the thread, read once it is joined
    std::thread thread_;
    int stopFd_ = -1;  // an eventfd: made readable to stop the conversion
};

}  // namespace zebdex
