// ZEBREAD, the catalog reader behind main-menu option 1: it reads one diskette or directory
// after another into FILIST, finds, asks for or writes the volume label, and adds the
// disk to the catalog as a new volume or updates a catalogued one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/archive_members.h"
#include "core/catalog.h"
#include "core/chain.h"
#include "core/config.h"
#include "core/editor.h"
#include "core/file_panel.h"
#include "core/library.h"
#include "core/machine/dos_error.h"
#include "core/machine/text_file.h"
#include "core/work_files.h"

namespace zebdex {

class Zebread : public Program {
  public:
    Zebread(Machine& machine, ChainState& chain, Launcher& launcher);

    void run() override;

    static std::unique_ptr<Program> make(Machine& machine, ChainState& chain, Launcher& launcher) {
        return std::make_unique<Zebread>(machine, chain, launcher);
    }

  private:
    // The points the program's routines go on from.
    enum class Entry {
        Start,              // CHECK.QUALIFY, then the toggle question
        Toggle,             // the toggle question
        PathPrompt,         // the path prompt of the next disk
        Panel,              // the file panel, then the directory scan
        LabelDialogue,      // "NO VOL/LABEL ON THIS DISK" when none was found
        LabelInstructions,  // the instructions beside the label field
        LabelPrompt,        // the captions, then the label field
        LabelField,         // the label field and the checks of its result
        WriteLabel,         // F9: the label written to the diskette
        CheckVol,           // the uniqueness check against VOLIST
        SaveVolid,          // a new volume added to the catalog
        UpdatedDisk,        // F10: a catalogued volume updated
        AllDone,            // the disk is finished
    };

    Entry step(Entry entry);
    Entry trap(const DosError& error);

    // zebread.cpp: start, dialogue, scan, labels, help.
    Entry checkQualify();
    Entry toggleQuestion();
    Entry pathPrompt();
    std::string initialPath() const;
    Entry drawPanel();
    Entry scanDirectory();
    Entry pathRefused();
    void listEntry();
    void readMembers();
    void listMembers(const std::string& name, ArchiveKind kind);
    void showUnlistedArchives();
    void showFreeSpace();
    Entry labelDialogue();
    Entry labelInstructions();
    Entry labelPrompt();
    Entry labelField();
    bool labelRefused(const std::string& forbidden);
    void showVolumeMessage(const std::string& line8, const std::string& line9);
    Entry checkVol();
    Entry writeLabel();
    void renameLabel(const std::string& drive, const std::string& remembered,
                     const std::string& dosName);
    int findLabelEntry(const std::string& drive, std::string& name);
    [[noreturn]] void unrecoverableLabelError(int attribute, const std::string& name);
    void helpScreen();
    int searchFirst(const std::string& pattern, int attrMask);
    void cursorPrint(const std::string& text);
    void cursorPrintAt(int row, int col, const std::string& text);
    Entry allDone();

    // update.cpp: the catalog changed for the disk just read.
    Entry saveVolid();
    Entry updatedDisk();
    bool hasVolumeLine();
    void collectVolumeRecords();
    void sortWorkFiles();
    std::string buildWorkFile();  // WORKFILE's records, one after another
    std::vector<bool> markVanishedFiles(const std::string& work);
    void takeSizeAndDate(Catalog& catalog, long r, std::string_view entry);
    void appendNewFiles(const std::string& work, const std::vector<bool>& matched);
    void appendFileList();
    void fileVolume(const std::optional<std::string>& label, const std::function<void()>& append);
    enum class MemberFiling { None, Append, Rewrite };
    MemberFiling memberFiling(bool catalogued, bool noMembers);
    void setSortFlag();
    WorkFiles updateWorkFiles();

    Dos& dos() { return machine_.dos(); }

    Library lib_;
    FilePanel panel_;
    FieldEditor editor_;
    Config config_;
    ExclusionList exclusions_;
    TextFile filist_;
    std::string filistLine_;           // the entry's FILIST line
    std::string panelLine_;            // the panel's line of the entry being listed
    std::string toggle_;               // the answer to the toggle question
    std::string path_;                 // drive and/or directory being read
    bool floppy_ = false;              // the path begins "A:" or "B:"
    std::string label_;                // volume label of the disk being read
    std::string lastLabel_;            // the label most recently entered
    std::string freeSpace_;            // free-space text, 4 blanks for a hard-disk path
    bool resume_ = false;              // set while the label is written: a retry repeats the write
    Entry retryPoint_ = Entry::Start;  // where the error trap goes on after a key
    // The archives of the disk being read, by DOS name, with their members, and how many
    // could not be listed, by reason.
    std::vector<std::pair<std::string, std::vector<ArchiveMember>>> archives_;
    int unlisted_[4] = {};
    std::vector<std::string> headsWanted_;  // files listed whose heads are still to be read
};

}  // namespace zebdex
