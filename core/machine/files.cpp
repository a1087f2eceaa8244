// STUB: replaced by the file layer.
#include "core/machine/files.h"
namespace zebdex {
RandomFile::RandomFile(Dos&, const std::string& name, int rl) : recordLength_(rl), name_(name) {}
RandomFile::~RandomFile() = default;
uint64_t RandomFile::length() const { return 0; }
long RandomFile::recordCount() const { return 0; }
std::string RandomFile::get(long) { return std::string(recordLength_, '\0'); }
void RandomFile::put(long, std::string_view) {}
void RandomFile::close() {}
TextFile::TextFile(Dos&, const std::string& name, Mode mode) : mode_(mode), name_(name) {}
TextFile::~TextFile() = default;
bool TextFile::eof() { return true; }
std::string TextFile::lineInput() { throw DosError(62, name_); }
void TextFile::print(std::string_view) {}
void TextFile::printLine(std::string_view) {}
void TextFile::close() {}
std::string numberItem(long v) { return (v < 0 ? "" : " ") + std::to_string(v) + " "; }
bool fileExists(Dos&, const std::string&) { return false; }
void deleteFile(Dos&, const std::string&) {}
void deleteIfExists(Dos&, const std::string&) {}
void renameFile(Dos&, const std::string&, const std::string&) {}
void replaceFile(Dos&, const std::string&, const std::string&) {}
}  // namespace zebdex
