// Files written anew in place through a work file renamed over them, and the work files a
// kill leaves behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zebdex {

// The one way a file is written anew in place: its successor is written under a work name
// of its own in the same folder, closed, and only then renamed over it, so that at every
// moment, a kill included, the file is the old one or the new one. write fills the work
// file through its descriptor and returns false, errno set, when it cannot. The new file
// keeps the permissions of the one it replaces (a new one gets a new file's). On any
// failure the work file is removed and the target left as it was. Returns 0 or the errno.
int replaceHostFile(const std::filesystem::path& target, const std::function<bool(int fd)>& write);
// Removes the work files of replaceHostFile that a kill left beside target.
void removeLeftoverWorkFiles(const std::filesystem::path& target);
// The mark in the work name of replaceHostFile: "." + name + kWorkNameMark + six characters.
inline constexpr char kWorkNameMark[] = ".zebdex.";
// True for a work name of replaceHostFile, whatever file it was to replace.
bool isReplacementWorkFile(const std::string& name);
// Removes a file that no process holds locked (a work file of replaceHostFile is held while
// it is written); false when it is held or cannot be removed.
bool removeIfUnused(const std::filesystem::path& file);
// Writes all the bytes to the descriptor; false, errno set, when it cannot.
bool writeAll(int fd, std::string_view bytes);
// The permissions a new file gets (0666 without the umask's bits).
mode_t newFileMode();

}  // namespace zebdex
