// STUB: replaced by the printer.
#include "core/machine/printer.h"
namespace zebdex {
Printer::Printer(std::string target) : target_(std::move(target)) {}
Printer::~Printer() = default;
std::string Printer::targetFromEnvironment() { return "LPT1.PRN"; }
void Printer::write(std::string_view) {}
void Printer::printLine(std::string_view) {}
void Printer::endJob() {}
void Printer::open() {}
}  // namespace zebdex
