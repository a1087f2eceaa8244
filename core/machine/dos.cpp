// STUB: replaced by the DOS layer.
#include "core/machine/dos.h"
#include <unistd.h>
namespace zebdex {
struct Dos::Impl {
    DriveMap drives;
    int current = 2;
    std::map<int, std::string> dirs;
};
DriveMap Dos::parseDriveMap(const std::string&) { return {{2, {"/", {}}}}; }
std::unique_ptr<Dos> Dos::fromEnvironment() {
    return std::make_unique<Dos>(parseDriveMap(""), 2, std::filesystem::current_path());
}
Dos::Dos(DriveMap drives, int currentDrive, const std::filesystem::path&) : impl_(new Impl) {
    impl_->drives = std::move(drives);
    impl_->current = currentDrive;
}
Dos::~Dos() = default;
int Dos::currentDrive() const { return impl_->current; }
void Dos::selectDrive(int drive) { impl_->current = drive; }
bool Dos::driveMapped(int drive) const { return impl_->drives.count(drive); }
std::string Dos::currentDir(int) const { return ""; }
bool Dos::changeDir(const std::string&) { return false; }
bool Dos::makeDir(const std::string&) { return false; }
std::filesystem::path Dos::hostPath(const std::string& p) const { return p; }
std::string Dos::fullDosPath(const std::string& p) const { return p; }
int Dos::findFirst(const std::string&, int, SearchState&) { return 2; }
int Dos::findNext(SearchState&) { return 18; }
std::optional<FreeSpace> Dos::freeSpace(int) const { return {}; }
std::optional<std::string> Dos::volumeLabel(int) const { return {}; }
int Dos::createVolumeLabel(int, const std::string&) { return 5; }
int Dos::renameVolumeLabel(int, const std::string&, const std::string&) { return 5; }
}  // namespace zebdex
