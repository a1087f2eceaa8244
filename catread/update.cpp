// The catalog changed for the disk just read: a new volume is appended; a catalogued one
// is updated with F10 (vanished files marked for deletion, new files appended, the free
// space stored again).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>

#include "catread/zebread.h"
#include "core/errtrap.h"
#include "core/file_set.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/machine.h"
#include "core/machine/random_file.h"
#include "core/machine/record_map.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/member_index.h"
#include "core/number_text.h"

namespace zebdex {

namespace {
// The name field of a WORKFILE record whose file is already in the catalog.
const std::string kMatchedName = "\xFF" + std::string(kNameLength - 1, ' ');

// WORKFILE's records are held as the file holds them, one after another, so a volume of a
// million files takes 27 bytes a file and no string of its own each.
size_t recordCount(const std::string& work) {
    return work.size() / kListEntryLength;
}

std::string_view workRecord(const std::string& work, size_t k) {
    return std::string_view(work).substr(k * kListEntryLength, kListEntryLength);
}

// The WORKFILE records still unmatched, by name, in record order. Taking the first
// unmatched record of a name is what a search of WORKFILE from record 1 finds, since
// matched records no longer carry their name. The records are ordered once by name (record
// order kept within a name), their names read in WORKFILE's records themselves, which keep
// them until every match is made; each name's records are then taken from the front.
class UnmatchedRecords {
  public:
    explicit UnmatchedRecords(const std::string& work)
        : work_(work), order_(recordCount(work)), taken_(recordCount(work), 0) {
        std::iota(order_.begin(), order_.end(), 0);
        std::stable_sort(order_.begin(), order_.end(),
                         [this](uint32_t a, uint32_t b) { return name(a) < name(b); });
    }
    // The index of the first unmatched record with this name, taken; -1 when none is left.
    long take(std::string_view wanted) {
        auto first =
            std::lower_bound(order_.begin(), order_.end(), wanted,
                             [this](uint32_t k, std::string_view n) { return name(k) < n; });
        if (first == order_.end()) return -1;
        const size_t group = static_cast<size_t>(first - order_.begin());
        const size_t next = group + taken_[group];
        if (next >= order_.size() || name(order_[next]) != wanted) return -1;
        ++taken_[group];
        return order_[next];
    }
    // Calls f with the index of every record taken.
    template <class F>
    void forEachTaken(F f) const {
        for (size_t group = 0; group < order_.size(); ++group)
            for (size_t i = group; i < group + taken_[group]; ++i) f(order_[i]);
    }

  private:
    std::string_view name(uint32_t k) const { return workRecord(work_, k).substr(0, kNameLength); }

    const std::string& work_;      // its names unchanged while records are taken
    std::vector<uint32_t> order_;  // record indices by name
    std::vector<uint32_t> taken_;  // at a name's first place in order_: its records taken
};

// A WORKFILE record as it is once matched.
std::string matchedRecord(std::string_view record) {
    return kMatchedName + std::string(record.substr(kNameLength));
}
}  // namespace

// ---- A new volume ----

// The catalog is marked unsorted first; the records and the volume line are then filed as
// one set, so that no interruption leaves records of a volume VOLIST does not name.
Zebread::Entry Zebread::saveVolid() {
    marker_ = "SAVE.VOLID";
    marker_ = "SET.SORT.FLAG";
    setSortFlag();
    marker_ = "BUILD.VOL";
    fileVolume(std::nullopt, [this] { appendFileList(); });
    return Entry::AllDone;
}

void Zebread::appendFileList() {
    Catalog catalog(dos());
    long next = catalog.count() + 1;
    marker_ = "GET.THE.DATA";
    TextFile list(dos(), kFileList, TextFile::Mode::Input);
    std::string record;
    for (std::string_view line; list.nextLine(line);) {
        marker_ = "GET.THE.DATA1";
        record.clear();
        appendNewRecord(record, line, label_);
        catalog.file().putRecords(next++, 1, record.data());
    }
    marker_ = "ALL.DONE.READ";
    catalog.close();
    list.close();
    marker_ = "SAVE.VOLID";
}

// The records append adds to the catalog, the volume's line (replacing the line of label,
// or added at the end) and its archives' members put in place together: a kill or a
// failure before the end leaves the catalog and the member index cut back to what they
// were, and VOLIST and the member index as they were.
void Zebread::fileVolume(const std::optional<std::string>& label,
                         const std::function<void()>& append) {
    std::string members;
    for (const auto& [name, list] : archives_) appendArchiveLines(members, label_, name, list);
    const MemberFiling filing = memberFiling(label.has_value(), members.empty());
    std::vector<std::pair<std::string, std::string>> files = {{kVolumeWork, kVolumeFile}};
    if (filing == MemberFiling::Rewrite) files.emplace_back(kMemberWork, kMemberFile);
    FileSet volume(dos(), std::move(files));
    volume.appendsTo(kCatalogFile);
    if (filing == MemberFiling::Append) volume.appendsTo(kMemberFile);
    volume.plan();
    append();
    VolumeList(dos()).writeReplacement(label, VolumeLine{label_, freeSpace_});
    if (filing == MemberFiling::Append) appendToMemberIndex(dos(), members);
    if (filing == MemberFiling::Rewrite)
        writeMemberIndex(
            dos(), kMemberWork, [this](std::string_view l) { return l == label_; }, members);
    volume.commit();
}

// How the volume's members are filed. A new volume's are appended: VOLIST and the index are
// only ever replaced together, so a label VOLIST does not name has no lines in the index. A
// catalogued volume's (F10) take the place of those it has, which means writing the index
// anew; one that has none yet appends its own, as a new volume does. A volume without
// archives leaves the index alone unless its old members must go. An index that is empty
// or not there yet is written whole: it costs nothing, and a failure leaves no empty file.
Zebread::MemberFiling Zebread::memberFiling(bool catalogued, bool noMembers) {
    const MemberIndexView index(dos());
    if (catalogued && index.holdsVolume(label_)) return MemberFiling::Rewrite;
    if (noMembers) return MemberFiling::None;
    return index.bytes().empty() ? MemberFiling::Rewrite : MemberFiling::Append;
}

// ---- A catalogued volume updated ----

// Matching is by padded name alone: a file still on the disk keeps its record and its
// comment, and takes the size and date it has now; each catalog record can match one file
// only, so of two records of the same name the one the sorted FILIST3 lists second is
// marked. Which WORKFILE records matched is held apart from their bytes, so a file whose
// name begins with the byte 255 (WORKFILE's matched mark) is still added. A label that has
// no volume line yet gets one, as a new volume would; every update stores the free space
// just measured. The catalog is marked unsorted before records are appended; the new
// records and the volume line are filed as one set.
Zebread::Entry Zebread::updatedDisk() {
    marker_ = "UPDATED.DISK";
    filist_.close();
    WorkFiles workFiles = updateWorkFiles();
    const bool known = hasVolumeLine();
    collectVolumeRecords();
    sortWorkFiles();
    const std::string work = buildWorkFile();
    cursorPrint("Marking files no longer on disk for deletion on next SORT!");
    const std::vector<bool> matched = markVanishedFiles(work);
    cursorPrint("Adding new files to catalog!");
    const bool adding = std::find(matched.begin(), matched.end(), false) != matched.end();
    if (adding || !known) {
        marker_ = "SET.SORT.FLAG1";
        setSortFlag();
    }
    fileVolume(label_, [&] {
        appendNewFiles(work, matched);
        if (adding || !known) cursorPrint("Marking catalog as 'un-sorted'!");
        marker_ = "BUILD.VOL1";
        cursorPrint("And finally, storing new free space in VOLIST!");
    });
    return Entry::AllDone;
}

bool Zebread::hasVolumeLine() {
    VolumeList volumes(dos());
    volumes.ensureExists();
    for (const VolumeLine& line : volumes.read())
        if (line.label == label_) return true;
    return false;
}

// FILIST1: name and record number of every catalog record of this volume, the name
// line-safe (a record from a damaged directory of before). A record marked for deletion
// is no longer the volume's: a file of its name on the disk (one that came back before the
// sort dropped the record) is added anew, and the record is left to the sort. The catalog is mapped
// and gone through in place, its memory handed back behind the pass.
void Zebread::collectVolumeRecords() {
    constexpr long kPass = 8192;
    constexpr size_t kOutputBlock = size_t{1} << 20;
    Catalog catalog(dos());
    TextFile out(dos(), kFileList1, TextFile::Mode::Output);
    RecordMap records(catalog.file());
    std::string lines;
    for (long r = 1; r <= records.count(); ++r) {
        if (r % kPass == 1 && r > 1) records.release(r - kPass, r - 1);
        const std::string_view record = records.record(r);
        const std::string number = numberText(r);
        lib_.printAt(number, 11, 41, colour(4));
        if (trimmed(kLabelField.text(record), 3) != label_ || markedForDeletion(record)) continue;
        const std::string line = lineSafeName(kNameField.text(record)) + " " + number;
        lib_.printAt(line, 11, 50, colour(4));
        lines += line;
        lines += "\r\n";
        if (lines.size() >= kOutputBlock) {
            out.print(lines);
            lines.clear();
        }
    }
    out.print(lines);
    out.close();
    catalog.close();
}

// A sort utility that leaves either output short of its input (one that is missing, or
// not configured at all) fails the update before the catalog is touched: the work files
// go, the failure is explained as the catalog sort explains it, and ZEBDEX opens its
// configuration menu.
void Zebread::sortWorkFiles() {
    configFile(dos(), config_, kConfigRead, 4, marker_);
    machine_.screen().clear();
    marker_ = "SORT.FILES";
    static const struct {
        const char* input;
        const char* output;
    } kSorts[] = {{kFileList, kFileList2}, {kFileList1, kFileList3}};
    for (const auto& [input, output] : kSorts) {
        deleteIfExists(dos(), output);
        runCommand(machine_, sortCommand(config_, input, output));
        if (sortOutputError(dos(), input, output) != 0) {
            showSortFailure(lib_, chain_.colours);
            chain_.configRequest = chaincode::kConfigMenu;
            transferTo("ZEBDEX");
        }
    }
    machine_.screen().clear();
}

// WORKFILE: record k holds line k of the sorted FILIST, cut or padded to 27 characters.
std::string Zebread::buildWorkFile() {
    TextFile sorted(dos(), kFileList2, TextFile::Mode::Input);
    std::string work;
    // Room for every record at once, so a large volume's records are not copied as they
    // grow: FILIST's lines are an entry, a comment's room and a line end.
    std::error_code unknown;
    const uintmax_t bytes = std::filesystem::file_size(dos().hostPath(kFileList2), unknown);
    constexpr size_t kLineLength = kListEntryLength + kCommentLength + 2;
    if (!unknown) work.reserve(bytes / kLineLength * kListEntryLength);
    for (std::string_view line; sorted.nextLine(line);) {
        line = line.substr(0, kListEntryLength);
        work += line;
        work.append(kListEntryLength - line.size(), ' ');
    }
    deleteIfExists(dos(), kWorkFile);
    RandomFile file(dos(), kWorkFile, kListEntryLength);
    file.putRecords(1, static_cast<long>(recordCount(work)), work.data());
    file.close();
    sorted.close();
    return work;
}

// Each record of the volume (in the sorted order of FILIST3) takes the first unmatched
// WORKFILE record of its name and that file's size and date; a record that finds none is
// marked for deletion. Returns which WORKFILE records were taken.
std::vector<bool> Zebread::markVanishedFiles(const std::string& work) {
    Catalog catalog(dos());
    RandomFile file(dos(), kWorkFile, kListEntryLength);
    TextFile records(dos(), kFileList3, TextFile::Mode::Input);
    UnmatchedRecords unmatched(work);
    const long count = catalog.count();
    while (!records.eof()) {
        const std::string line = records.lineInput();
        const std::string name = padRight(line.substr(0, kNameLength), kNameLength);
        const long k = unmatched.take(name);
        const long r = line.size() > kNameLength ? std::atol(line.c_str() + kNameLength) : 0;
        const bool ours = r >= 1 && r <= count;  // a line this program wrote
        if (k >= 0) {
            const std::string_view entry = workRecord(work, static_cast<size_t>(k));
            file.put(k + 1, matchedRecord(entry));
            if (ours) takeSizeAndDate(catalog, r, entry);
            continue;
        }
        if (!ours) continue;
        CatalogRecord record = catalog.read(r);
        record.markForDeletion();
        catalog.write(r, record);
    }
    std::vector<bool> matched(recordCount(work), false);
    unmatched.forEachTaken([&](size_t k) { matched[k] = true; });
    records.close();
    file.close();
    catalog.close();
    return matched;
}

// Record r takes the size text and date text of the file as it is on the disk now; a
// record that has them already is not written.
void Zebread::takeSizeAndDate(Catalog& catalog, long r, std::string_view entry) {
    std::string record = catalog.file().get(r);
    const std::string_view now =
        entry.substr(kSizeField.offset, kDateField.end() - kSizeField.offset);
    if (std::string_view(record).substr(kSizeField.offset, now.size()) == now) return;
    record.replace(kSizeField.offset, now.size(), now);
    catalog.file().put(r, record);
}

// The unmatched WORKFILE records become new catalog records.
void Zebread::appendNewFiles(const std::string& work, const std::vector<bool>& matched) {
    Catalog catalog(dos());
    long next = catalog.count() + 1;
    for (size_t k = 0; k < recordCount(work); ++k)
        if (!matched[k])
            catalog.write(next++,
                          CatalogRecord::fromListEntry(std::string(workRecord(work, k)), label_));
    catalog.close();
}

void Zebread::setSortFlag() {
    configFile(dos(), config_, kConfigRead, 1, marker_);
    config_.catalogUnsorted = "1";
    configFile(dos(), config_, kConfigWrite, 1, marker_);
}

// The update's work files, removed whichever way it ends (done, a failure given up with
// ESC, a failed sort). Only the reader's own go: other files whose names begin with FILIST
// are the user's.
WorkFiles Zebread::updateWorkFiles() {
    return WorkFiles(dos(), {kFileList, kFileList1, kFileList2, kFileList3, kWorkFile});
}

}  // namespace zebdex
