// STUB: replaced by the command interpreter.
#include "core/machine/command.h"
namespace zebdex {
int runCommand(Machine&, const std::string&) { return 1; }
}  // namespace zebdex
