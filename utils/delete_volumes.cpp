// Whole volumes deleted from the catalog: the user selects up to 30 lines of VOLIST on the
// volume screen, and F2 copies FILCAT.DTA into FILCAT.BAK without the records of those
// volumes and VOLIST into VOLIST.BAK without their lines. ALT/S sorts VOLIST instead.
//
// The delete keeps the records in their order, so a catalog flagged sorted stays sorted:
// its first-letter index SEARCH.PTR is written anew for the records kept (SEARCH.BAK)
// while they are copied. The index of a catalog flagged unsorted describes its sorted part,
// the records before those read since the sort: its lines keep their letters, and each
// number is lowered by the records removed before it. FILCAT.BAK, VOLIST.BAK and SEARCH.BAK are one
// set of files (core/file_set.h), put in place together once all are whole, so a run killed at any
// moment leaves, after the next start, the old catalog files or the new ones. Q during the
// copy, and any failure, removes them and changes nothing. The catalog is copied in large
// blocks of records; the keyboard is polled and the copy screen updated once a block. A
// volume sort replaces VOLIST only when the sort utility gave back every volume line, and
// the heading always stays the first line; its work files go whatever happens.
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/catalog.h"
#include "core/file_set.h"
#include "core/first_letter_index.h"
#include "core/machine/command_interpreter.h"
#include "core/machine/dos_error.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/mapping_guard.h"
#include "core/machine/random_file.h"
#include "core/machine/text_file.h"
#include "core/machine/whole_files.h"
#include "core/member_index.h"
#include "core/number_text.h"
#include "core/threads.h"
#include "core/work_files.h"
#include "utils/zebdex02.h"

namespace zebdex {

namespace {

const char kJoinCommand[] = "COPY VOLIST.TMP + VOLIST.$$$ VOLIST > JUNK";

constexpr size_t kMaxSelections = 30;
constexpr size_t kSelectionWidth = 16;
constexpr int kWindowRows = 12;
constexpr int kWindowWidth = 18;
// 1.25 MB read and written at a time; a whole number of pages, so that each block can be
// mapped on its own.
constexpr long kBlockRecords = 16384;

const std::string kBoxTop = "\xD5" + std::string(25, '\xCD') + "\xB8";
const std::string kBoxSide = "\xB3" + std::string(25, ' ') + "\xB3";
const std::string kBoxBottom = "\xD4" + std::string(25, '\xCD') + "\xBE";

const PlacedText kVolumeTexts[] = {
    {17, 1, 14, "UP    ==> Increment by 1."},
    {18, 1, 14, "DN    ==> Decrement by 1."},
    {19, 1, 14, "PG.UP ==> Increment by 12."},
    {20, 1, 14, "PG.DN ==> Decrement by 12."},
    {24, 1, 14, "ALT/S ==> Sort volumes.   "},
    {1, 41, 4, "F1 ==> Select Vol/Labels to DELETE"},
    {2, 41, 14, "F2 ==> Do the DELETE"},
    {3, 41, 4, "ESC==> ABORT back to main menu!"},
    {5, 41, 9, "Number of files selected: (30 Max)"},
};

// A host file descriptor closed with the object.
class HostFile {
  public:
    HostFile(const std::filesystem::path& path, int flags)
        : fd_(::open(path.c_str(), flags, 0666)) {}
    ~HostFile() { close(); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // False when the last writes could not be completed.
    bool close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

[[noreturn]] void raise(const std::string& name) {
    throw DosError(dosErrorOf(errno), name);
}

// Bytes of a file mapped for reading, unmapped when this goes: the kept records are written
// from the file's own cached pages, with no copy between. The pages are mapped as the scan
// of the labels first touches them, many at a fault (mapping them all at the start took
// longer than a read of the block).
class MappedBlock {
  public:
    MappedBlock(int fd, off_t offset, size_t size, const std::string& name) : size_(size) {
        void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, offset);
        if (data == MAP_FAILED) raise(name);
        data_ = static_cast<char*>(data);
        guard_.emplace(data_, size_);
    }
    ~MappedBlock() {
        guard_.reset();
        munmap(data_, size_);
    }
    // True once a read found the file cut shorter than the block (by another program).
    bool cutShort() const { return guard_->cut(); }
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;
    char* data() const { return data_; }

  private:
    char* data_ = nullptr;
    size_t size_;
    std::optional<MappingGuard> guard_;
};

// Writes the pieces in order, gathered into as few writes as the system allows.
void writePieces(int fd, std::vector<iovec>& pieces, const std::string& name) {
    const size_t most = static_cast<size_t>(IOV_MAX);
    for (size_t i = 0; i < pieces.size();) {
        ssize_t n = ::writev(fd, &pieces[i], static_cast<int>(std::min(most, pieces.size() - i)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) raise(name);
        for (size_t done = static_cast<size_t>(n); done > 0;) {
            const size_t step = std::min(done, pieces[i].iov_len);
            pieces[i].iov_base = static_cast<char*>(pieces[i].iov_base) + step;
            pieces[i].iov_len -= step;
            done -= step;
            if (pieces[i].iov_len == 0) ++i;
        }
        while (i < pieces.size() && pieces[i].iov_len == 0) ++i;
    }
}

// Whether the 11 bytes of a record's label field are the label of a selection.
bool isChosen(const std::vector<std::string>& labels, const char* field) {
    for (const std::string& label : labels)
        if (std::memcmp(label.data(), field, kLabelField.width) == 0) return true;
    return false;
}

long countLines(Dos& dos, const std::string& name) {
    if (!fileExists(dos, name)) return -1;
    TextFile file(dos, name, TextFile::Mode::Input);
    long lines = 0;
    for (; !file.eof(); ++lines) file.lineInput();
    return lines;
}

}  // namespace

[[noreturn]] void Zebdex02::deleteVolumes() {
    for (;;) {
        marker_ = "DO.ZEBDEL";
        selections_.clear();
        machine_.screen().clear();
        readVolumeList();
        drawVolumeScreen();
        windowPosition_ = 0;
        for (;;) {
            const int16_t key = browseVolumes();
            if (key == kEsc) transferTo("ZEBDEX");
            if (key == keycode::kAltS) break;
            deleteSelected();
            // Stopped during the copy: the volume screen again, the selections kept.
            drawVolumeScreen();
            drawSelections();
        }
        sortVolumes();
    }
}

// The volume table: entry 0 the heading, then one entry per line. A missing or empty
// VOLIST gives the heading alone; a list of any length is read whole.
void Zebdex02::readVolumeList() {
    marker_ = "READ.VOLIST";
    volumes_.clear();
    if (fileExists(dos(), kVolumeFile)) {
        TextFile file(dos(), kVolumeFile, TextFile::Mode::Input);
        while (!file.eof()) volumes_.push_back(file.inputItem());
    }
    if (volumes_.empty()) volumes_.push_back(kVolumeHeader);
}

void Zebdex02::drawVolumeScreen() {
    machine_.screen().clear();
    lib_.printAt(kBoxTop, 1, 1, colour(9));
    for (int row = 2; row <= 13; ++row) lib_.printAt(kBoxSide, row, 1, colour(9));
    lib_.printAt(kBoxBottom, 14, 1, colour(9));
    lib_.printTexts(kVolumeTexts, chain_.colours);
}

// Rows 2 to 13: the volumes from the one under the bar on. Each row is written 18 cells
// wide, so a shorter line leaves nothing of the longer one it replaces.
void Zebdex02::drawVolumeWindow() {
    for (int i = 0; i < kWindowRows; ++i) {
        const long entry = windowPosition_ + 1 + i;
        const std::string text = entry <= volumeCount()
                                     ? padRight(volumes_[static_cast<size_t>(entry)], kWindowWidth)
                                     : std::string(kWindowWidth, ' ');
        lib_.printAt(text, 2 + i, 4, colour(2));
    }
}

void Zebdex02::drawSelections() {
    for (size_t i = 0; i < selections_.size(); ++i)
        lib_.printAt(selections_[i], 7 + static_cast<int>(i % 15), i < 15 ? 41 : 61, colour(15));
}

// With no volume line the position is -1 and the bar stands on the heading.
int16_t Zebdex02::browseVolumes() {
    for (;;) {
        marker_ = "SHOW.VOLUMES";
        const long last = volumeCount() - 1;
        windowPosition_ = last < 0 ? -1 : std::clamp(windowPosition_, 0L, last);
        drawVolumeWindow();
        for (bool redraw = false; !redraw;) {
            editor_.keysOnly = true;
            editor_.edit(2, 4, kSelectionWidth, volumes_[static_cast<size_t>(windowPosition_ + 1)]);
            const int16_t key = editor_.exitKey;
            redraw = true;
            switch (key) {
                case kEsc:
                case keycode::kAltS:
                case keycode::kF2:
                    return key;
                case keycode::kDown:
                    ++windowPosition_;
                    break;
                case keycode::kUp:
                    --windowPosition_;
                    break;
                case keycode::kPgDn:
                    windowPosition_ += kWindowRows;
                    break;
                case keycode::kPgUp:
                    windowPosition_ -= kWindowRows;
                    break;
                case keycode::kF1:
                    selectVolume();
                    break;
                default:
                    redraw = false;
            }
        }
    }
}

// F1: the volume under the bar joins the selections and the bar moves on. The heading is
// never a volume, and no more than 30 can be chosen: both only beep.
void Zebdex02::selectVolume() {
    if (selections_.size() >= kMaxSelections || windowPosition_ < 0) {
        machine_.beep();
        return;
    }
    selections_.push_back(fitText(editor_.result, kSelectionWidth));
    drawSelections();
    ++windowPosition_;
}

// F2: the new catalog, volume list and (for a sorted catalog) index, put in place together
// once all are whole; back to ZEBDEX. Returns only when the user stopped the copy.
void Zebdex02::deleteSelected() {
    marker_ = "DELETE.VOLUMES";
    configFile(dos(), config_, kConfigRead, 1, marker_);
    const bool sorted = config_.catalogUnsorted == "0";
    std::optional<ShiftedIndex> shifted;
    if (!sorted && fileExists(dos(), kIndexFile)) {
        TextFile old(dos(), kIndexFile, TextFile::Mode::Input);
        shifted.emplace(old);
    }
    std::vector<std::pair<std::string, std::string>> files = {{kCatalogCopy, kCatalogFile},
                                                              {kVolumeCopy, kVolumeFile}};
    if (sorted || shifted) files.emplace_back(kIndexCopy, kIndexFile);
    // The member index, where there is one, loses the deleted volumes' archives.
    const bool members = fileExists(dos(), kMemberFile);
    if (members) files.emplace_back(kMemberWork, kMemberFile);
    FileSet newFiles(dos(), std::move(files));
    newFiles.plan();
    if (!copyCatalog(sorted, shifted ? &*shifted : nullptr)) return;
    writeVolumeList();
    if (members)
        writeMemberIndex(
            dos(), kMemberWork,
            [this](std::string_view label) {
                for (const std::string& s : selections_)
                    if (trimmed(s.substr(0, kLabelLength)) == label) return true;
                return false;
            },
            "");
    machine_.screen().clear();
    machine_.print("Straightening out files.....\r\n");
    // The old catalog is held open as its name goes, so that freeing its pages is left to
    // a thread of its own.
    FreedLater freed;
    freed.hold(dos().openFile(kCatalogFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    newFiles.commit();
    transferTo("ZEBDEX");
}

// FILCAT.BAK: every record of FILCAT.DTA, unchanged and in order, but those whose label
// field is the first 11 characters of a selection, and SEARCH.BAK for them: written anew
// with index, or the old index shifted.
// False when Q stopped it. A FILCAT.DTA that is no regular file (a FIFO, which would hold
// the copy for ever) is refused with error 75, as every reader of the catalog refuses it.
bool Zebdex02::copyCatalog(bool withIndex, ShiftedIndex* shifted) {
    machine_.screen().clear();
    lib_.printAt("NAME OF FILE:  ==>", 3, 1, colour(14));
    lib_.printAt("RECORD NUMBER: ==>", 4, 1, colour(14));
    std::vector<std::string> labels;
    for (const std::string& s : selections_) labels.push_back(s.substr(0, kLabelLength));

    const std::filesystem::path outPath = dos().hostPath(kCatalogCopy);
    HostFile in(dos().hostPath(kCatalogFile), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!in.isOpen() && errno != ENOENT) raise(kCatalogFile);
    struct stat st {};
    if (in.isOpen() && fstat(in.fd(), &st) != 0) raise(kCatalogFile);
    if (in.isOpen() && !S_ISREG(st.st_mode)) throw DosError(doserr::kAccessError, kCatalogFile);
    HostFile out(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (!out.isOpen()) raise(kCatalogCopy);
    std::optional<TextFile> indexFile;
    if (withIndex || shifted) indexFile.emplace(dos(), kIndexCopy, TextFile::Mode::Output);
    std::optional<FirstLetterIndex> index;
    if (withIndex) index.emplace(*indexFile);
    long kept = 0;
    const long count =
        in.isOpen() ? wholeRecords(static_cast<uint64_t>(st.st_size), kCatalogRecordLength) : 0;

    std::vector<iovec> runs;
    for (long first = 1; first <= count; first += kBlockRecords) {
        const Key key = machine_.pollKey();
        if (key == "Q" || key == "q") return false;
        const long records = std::min(kBlockRecords, count - first + 1);
        const size_t bytes = static_cast<size_t>(records * kCatalogRecordLength);
        const MappedBlock block(in.fd(), static_cast<off_t>(first - 1) * kCatalogRecordLength,
                                bytes, kCatalogFile);
        // The runs of kept records, each written as it stands in the block.
        runs.clear();
        size_t run = 0;
        long keptHere = kept;  // the records kept before the one at `at`
        for (size_t at = 0; at < bytes; at += kCatalogRecordLength) {
            if (shifted)
                shifted->reach(first + static_cast<long>(at / kCatalogRecordLength), keptHere);
            if (!isChosen(labels, block.data() + at + kLabelField.offset)) {
                ++keptHere;
                continue;
            }
            if (at > run) runs.push_back({block.data() + run, at - run});
            run = at + kCatalogRecordLength;
        }
        if (bytes > run) runs.push_back({block.data() + run, bytes - run});
        // A catalog that another program cut short meanwhile is damaged: no copy of it is
        // put in place.
        if (block.cutShort()) throw DosError(doserr::kInputPastEnd, kCatalogFile);
        const long keptBefore = kept;
        for (const iovec& piece : runs) {
            if (index)
                index->add({static_cast<const char*>(piece.iov_base), piece.iov_len}, kept + 1);
            kept += static_cast<long>(piece.iov_len / kCatalogRecordLength);
        }
        // The room of the kept records set aside first: records written into it need no
        // delayed allocation, which the file system would otherwise make at the rename
        // that puts the catalog in place, holding it up. Only a hint: a file system that
        // cannot leaves the file as it is.
        if (kept > keptBefore)
            (void)fallocate(out.fd(), FALLOC_FL_KEEP_SIZE,
                            static_cast<off_t>(keptBefore) * kCatalogRecordLength,
                            static_cast<off_t>(kept - keptBefore) * kCatalogRecordLength);
        writePieces(out.fd(), runs, kCatalogCopy);
        const std::string_view last(block.data() + bytes - kCatalogRecordLength,
                                    kCatalogRecordLength);
        lib_.printAt(kNameField.text(last), 3, 25, colour(4));
        lib_.printAt(numberText(first + records - 1), 4, 25, colour(4));
    }
    if (!out.close()) raise(kCatalogCopy);
    if (shifted) shifted->write(*indexFile, kept);
    if (indexFile) indexFile->close();
    return true;
}

// VOLIST.BAK: the heading, then every volume line that is no selection, each padded to 16
// characters. A line is compared with the selections in its 16-character form but kept
// whole: a diskette with 1000K or more free has a 17-character line, whose "K" would
// otherwise be cut off. The first line is the heading whatever was selected.
void Zebdex02::writeVolumeList() {
    TextFile out(dos(), kVolumeCopy, TextFile::Mode::Output);
    std::unordered_set<std::string> chosen(selections_.begin(), selections_.end());
    bool heading = true;
    if (fileExists(dos(), kVolumeFile)) {
        TextFile in(dos(), kVolumeFile, TextFile::Mode::Input);
        for (; !in.eof(); heading = false) {
            const std::string item = in.inputItem();
            const std::string line = fitText(item, kSelectionWidth);
            if (heading || !chosen.count(line))
                out.printLine(item.size() > kSelectionWidth ? item : line);
        }
    }
    if (heading) out.printLine(fitText(kVolumeHeader, kSelectionWidth));
    out.close();
}

// ALT/S: the volume lines sorted by the configured sort utility and joined to the heading
// by COPY into a new VOLIST. VOLIST stays as it was until the sorted list is known to hold
// as many lines as it was given.
void Zebdex02::sortVolumes() {
    marker_ = "SORT.VOLUMES";
    WorkFiles work(dos(),
                   {kVolumeSortHeading, kVolumeSortOutput, kVolumeSortInput, kVolumeJoinOutput});
    long lines = 0;
    {
        TextFile bup(dos(), kVolumeSortInput, TextFile::Mode::Output);
        if (fileExists(dos(), kVolumeFile)) {
            TextFile in(dos(), kVolumeFile, TextFile::Mode::Input);
            if (!in.eof()) in.lineInput();
            for (; !in.eof(); ++lines) bup.printLine(in.lineInput());
        }
    }
    {
        TextFile heading(dos(), kVolumeSortHeading, TextFile::Mode::Output);
        heading.printLine(kVolumeHeader);
    }
    if (lines > 0) {
        configFile(dos(), config_, kConfigRead, 4, marker_);
        deleteIfExists(dos(), kVolumeSortOutput);
        runCommand(machine_, sortCommand(config_, kVolumeSortInput, kVolumeSortOutput));
        if (countLines(dos(), kVolumeSortOutput) != lines)
            showSortRefused("The sort utility did not give back every volume.");
        else if (runCommand(machine_, kJoinCommand) != 0)
            showSortRefused("COPY could not write the sorted volumes.");
    }
}

void Zebdex02::showSortRefused(const std::string& why) {
    lib_.printAt(padRight(why, 60), 22, 1, colour(12));
    lib_.printAt(padRight("VOLIST is kept as it was.  Press any key.", 60), 23, 1, colour(12));
    machine_.waitKey();
}

}  // namespace zebdex
