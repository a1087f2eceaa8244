// Steps through the suite's screens that several terminal tests take.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tmux.h"

namespace zebdex::testing {

// From the main menu: option 1, the drives as they are, the path typed at the path prompt
// and not yet entered.
::testing::AssertionResult typePathForOptionOne(TmuxSession& tty, const std::string& path);
// From the main menu: option 1, the drives as they are, the given path, up to the label
// dialogue of a disk without a label. Fails naming the screen that did not come.
::testing::AssertionResult readDiskUpToTheLabel(TmuxSession& tty, const std::string& path);
// The label dialogue of a disk without a label answered, back at the path prompt.
::testing::AssertionResult labelTheDisk(TmuxSession& tty, const std::string& label);

// At the path prompt: the path typed (over the one offered), up to the label dialogue of a
// disk without a label, which is answered with the label; back at the path prompt.
::testing::AssertionResult readAnotherDisk(TmuxSession& tty, const std::string& path,
                                           const std::string& label);

// Waits until ZEBDEX.CFG in dir says the catalog is sorted.
bool flaggedSorted(const std::filesystem::path& dir);
// From the main menu: option 2, until the catalog is sorted and the menu is back.
::testing::AssertionResult sortTheCatalog(TmuxSession& tty, const std::filesystem::path& dir);

// From the main menu: option 6, the first volume chosen with F1 (it shows as label) and
// deleted with F2, until the menu counts the files left (its "Files =" text).
::testing::AssertionResult deleteTheFirstVolume(TmuxSession& tty, const std::string& label,
                                                const std::string& filesLeft);

// From the main menu: option 3, a file-name search for all files, no comment updating, the
// start letter typed; the browser then comes up.
::testing::AssertionResult browseFromLetter(TmuxSession& tty, const std::string& letter);
// From the main menu: option 3 on an unsorted catalog, F9 at its notice, a file-name
// search for the text (all files when empty) without comment updating, from the letter.
::testing::AssertionResult searchPastTheNotice(TmuxSession& tty, const std::string& text,
                                               const std::string& letter);
// From the browser: ESC and ESC, back at the main menu.
::testing::AssertionResult leaveTheBrowser(TmuxSession& tty);

// From the main menu: option 5, the directories typed one by one, "end", and no saving of
// the list.
::testing::AssertionResult compareDirectories(TmuxSession& tty,
                                              const std::vector<std::string>& dirs);

}  // namespace zebdex::testing
