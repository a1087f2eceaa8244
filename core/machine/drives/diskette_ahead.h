// The diskettes of the next archival image files of a changer, each converted in a thread of
// its own while the drive reads the one before, so that they are ready when inserted. On a
// machine of more than one core, as many conversions run at once as there are cores to
// spare, up to two (a conversion is one child on one core); at most that many diskettes
// are held. A conversion no longer wanted (its file changed, another file wanted, the
// changer destroyed) is stopped: its child killed and its private directory removed before
// its thread is joined.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "core/machine/drives/file_identity.h"
#include "core/machine/drives/flat_image.h"

namespace zebdex {

class DisketteAhead {
  public:
    DisketteAhead() = default;
    ~DisketteAhead();
    DisketteAhead(const DisketteAhead&) = delete;
    DisketteAhead& operator=(const DisketteAhead&) = delete;

    // How many files are converted ahead at once: the cores this process may run on but
    // one, at most two, at least one.
    static size_t depth();

    // Keeps converting those of the first depth() files (the next ones, in the order they
    // will be inserted) that are archival images, starting those not yet converted; every
    // other conversion is stopped.
    void want(std::span<const std::filesystem::path> files);

    // The diskette converted ahead of the file, waited for, when the file is unchanged since
    // it was read (a null pointer inside: a damaged image); nullopt when there is none, the
    // file is another or it changed.
    std::optional<std::shared_ptr<const FlatImage>> take(const std::filesystem::path& file);

  private:
    // One file converted in its thread.
    class Conversion {
      public:
        // nullptr when the file is no archival image or cannot be read.
        static std::unique_ptr<Conversion> start(const std::filesystem::path& file);
        ~Conversion();  // stops the conversion when it still runs, and joins its thread
        Conversion(const Conversion&) = delete;
        Conversion& operator=(const Conversion&) = delete;

        const std::filesystem::path& file() const { return file_; }
        bool unchanged() const { return identityOf(file_) == identity_; }
        // Asks the conversion to stop, without waiting for it.
        void stop();
        // The diskette, once the thread is done.
        std::shared_ptr<const FlatImage> wait();

      private:
        Conversion(std::filesystem::path file, FileIdentity identity, int stopFd);

        const std::filesystem::path file_;
        const FileIdentity identity_;             // of the file when the conversion started
        std::shared_ptr<const FlatImage> image_;  // written by the thread, read once joined
        std::thread thread_;
        const int stopFd_;  // an eventfd: made readable to stop the conversion
    };

    std::vector<std::unique_ptr<Conversion>> conversions_;
};

}  // namespace zebdex
