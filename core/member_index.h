// The member index, MEMBERS.DTA: what the archives catalogued hold, filed with their volume.
//
// A text file of CR LF lines, as VOLIST and FILIST are, rather than a database: the index is
// only ever read whole (a search goes through every member, as `find` goes through every
// record), added to at its end or replaced whole, so a flat file serves best. It is one
// more file of the catalog set: a new volume's lines are appended in place (the set cuts
// them off again if it is not filed), as its records are to FILCAT.DTA, so filing it costs
// nothing of what the index already holds; a job that drops a volume's lines (F10 of a
// volume that has some, delete volumes) writes the new form under a work name, renamed with
// FILCAT.DTA and VOLIST. A search maps it and scans it sixteen bytes a step, as `find`
// scans the catalog. Two kinds of line:
//
//   TAB LABEL TAB ARCHIVE          an archive of a volume: its label, its name as DOS
//                                  writes it (both in code page 437)
//   PATH TAB SIZE TAB DATE TAB D|F one of its members: path as stored (UTF-8), size in
//                                  bytes (empty when the archive does not say), date as
//                                  "YYYY-MM-DD HH:MM", D for a directory, F for a file
//
// A member's path never holds a control character (one is kept as '?'), so no member line
// starts with a tab, and the lines of a volume's archives stand together.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/archive_members.h"
#include "core/catalog_files.h"
#include "core/machine/dos.h"

namespace zebdex {

// Appends an archive's lines: its own, then one a member.
void appendArchiveLines(std::string& out, std::string_view label, std::string_view archive,
                        const std::vector<ArchiveMember>& members);

// Writes the index's new form to work: the lines of the current index but those of the
// volumes `dropped` says true for, then `added`. A missing index reads as empty.
void writeMemberIndex(Dos& dos, const std::string& work,
                      const std::function<bool(std::string_view label)>& dropped,
                      std::string_view added);

// Adds lines (appendArchiveLines') at the end of the index, made when there is none; the
// caller's file set has it as a file it appends to.
void appendToMemberIndex(Dos& dos, std::string_view lines);

// One member as the index holds it, its texts where the index's bytes stand.
struct MemberEntry {
    std::string_view label, archive, path, size, date;
    bool directory = false;
};

// The index mapped for reading (the file the newest whole catalog set has, without what a
// set not yet filed appended), as the shell commands and ZEBLIST read it. A missing index
// is an empty one.
class MemberIndexView {
  public:
    explicit MemberIndexView(Dos& dos);
    ~MemberIndexView();
    MemberIndexView(const MemberIndexView&) = delete;
    MemberIndexView& operator=(const MemberIndexView&) = delete;

    std::string_view bytes() const { return {base_, length_}; }
    // The entry of the member line that holds byte `at`; nullopt for an archive's line.
    std::optional<MemberEntry> entryAt(size_t at);
    // Each member in the order of the index.
    void forEach(const std::function<void(const MemberEntry&)>& f) const;
    // True when the index holds an archive of the volume.
    bool holdsVolume(std::string_view label) const;
    // Where each archive's line stands, by archiveKey of its label and name.
    std::unordered_map<std::string, size_t> archiveLines() const;
    // The members listed after the archive line at `at`.
    std::vector<MemberEntry> membersAt(size_t at) const;

  private:
    const char* base_ = nullptr;
    size_t size_ = 0;    // mapped
    size_t length_ = 0;  // read
    // The archive line last found by entryAt, and the member line after it it was found
    // for: a later member found after that point and before the next archive line shares it.
    size_t headerLine_ = std::string_view::npos;
    size_t searchedTo_ = 0;
};

// An archive's key in archiveLines: the volume label (trailing blanks dropped) and the
// archive's name as DOS writes it.
std::string archiveKey(std::string_view label, std::string_view dosName);

// Splits a member line (without its line end) into entry; false when it is no member line.
bool parseMemberLine(std::string_view line, MemberEntry& entry);
// Splits an archive line; false when it is none.
bool parseArchiveLine(std::string_view line, std::string_view& label, std::string_view& archive);

}  // namespace zebdex
