// Files taken whole by their DOS names: whether one is there, delete, rename and replace.
// Every name is resolved by Dos; every failure is raised as a DosError.
#pragma once

#include <string>

#include "core/machine/dos.h"
#include "core/machine/dos_error.h"

namespace zebdex {

bool fileExists(Dos& dos, const std::string& name);
// Deletes a file; a missing one raises 53.
void deleteFile(Dos& dos, const std::string& name);
// Deletes a file when it is there; nothing when it is not.
void deleteIfExists(Dos& dos, const std::string& name);
// Renames a file; the target must not exist.
void renameFile(Dos& dos, const std::string& from, const std::string& to);
// Replaces target by work in one step: the target never stops existing.
void replaceFile(Dos& dos, const std::string& work, const std::string& target);

}  // namespace zebdex
