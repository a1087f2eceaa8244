/*
 * Drives the suite through tmux as a user would: each step sends keys, then waits for text at a
 * fixed row and column before it sends keys that depend on the new screen. A wait that runs out
 * ends the step with a failure naming what did not appear. Steps hold no state of their own, so
 * each relies on the session standing at the screen where the previous step left it. Sorting is
 * also checked on disk, through the flag in ZEBDEX.CFG.
 */
#include "support/tmux_steps.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "support/host_files.h"

namespace zebdex::testing {

::testing::AssertionResult typePathForOptionOne(TmuxSession& tty, const std::string& path) {
    tty.type("1");
    if (!tty.waitForAt("DO YOU WANT TO TOGGLE A AND B DRIVES?", 4, 5))
        return ::testing::AssertionFailure() << "no toggle question";
    // Enter alone takes the answer the question offers, which leaves the drives as they are.
    tty.press({"Enter"});
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5))
        return ::testing::AssertionFailure() << "no path prompt";
    // No Enter follows, so a test can still look at or edit the typed path; readDiskUpToTheLabel
    // sends it.
    tty.type(path);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult readDiskUpToTheLabel(TmuxSession& tty, const std::string& path) {
    // The inner result is returned as it is, so its message still tells which prompt was missing.
    if (auto typed = typePathForOptionOne(tty, path); !typed) return typed;
    tty.press({"Enter"});
    if (!tty.waitForAt("NO VOL/LABEL ON THIS DISK", 18, 41))
        return ::testing::AssertionFailure() << "no label dialogue";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult labelTheDisk(TmuxSession& tty, const std::string& label) {
    tty.type(label);
    tty.press({"Enter"});
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 5))
        return ::testing::AssertionFailure() << "no path prompt after " << label;
    return ::testing::AssertionSuccess();
}

bool flaggedSorted(const std::filesystem::path& dir) {
    using namespace std::chrono_literals;
    // Counts the sleeps, not the clock: 200 passes of 50 ms, with the time for reading the file on
    // top.
    for (auto waited = 0ms; waited < 10s; waited += 50ms) {
        const std::string config = readHostFile(dir / "ZEBDEX.CFG");
        // The flag is the byte at offset 20, so the file needs at least 21 bytes; a shorter one
        // counts as not sorted yet and is read again.
        if (config.size() > 20 && config[20] == '0') return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

::testing::AssertionResult readAnotherDisk(TmuxSession& tty, const std::string& path,
                                           const std::string& label) {
    // Nothing is awaited first, so the path prompt must already be up, as labelTheDisk leaves it.
    tty.type(path);
    tty.press({"Enter"});
    if (!tty.waitForAt("NO VOL/LABEL ON THIS DISK", 18, 41))
        return ::testing::AssertionFailure() << "no label dialogue for " << path;
    return labelTheDisk(tty, label);
}

::testing::AssertionResult sortTheCatalog(TmuxSession& tty, const std::filesystem::path& dir) {
    tty.type("2");
    // The flag comes before the menu check because the old menu may still be on the screen just
    // after the key. A catalog already flagged '0' passes at once, so start from an unsorted one.
    if (!flaggedSorted(dir)) return ::testing::AssertionFailure() << "the catalog was not sorted";
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8))
        return ::testing::AssertionFailure() << "not back at the menu after the sort";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult deleteTheFirstVolume(TmuxSession& tty, const std::string& label,
                                                const std::string& filesLeft) {
    tty.type("6");
    if (!tty.waitForAt("F1 ==> Select Vol/Labels to DELETE", 1, 41))
        return ::testing::AssertionFailure() << "no volume screen";
    tty.press({"F1"});
    // F2 acts on the volume F1 chose, so the label must show before it is pressed.
    if (!tty.waitForAt(label, 7, 41))
        return ::testing::AssertionFailure() << label << " not chosen";
    tty.press({"F2"});
    if (!tty.waitForAt(filesLeft, 20, 54))
        return ::testing::AssertionFailure() << label << " not deleted: no " << filesLeft;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult browseFromLetter(TmuxSession& tty, const std::string& letter) {
    tty.type("3");
    if (!tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18))
        return ::testing::AssertionFailure() << "no search menu";
    tty.type("1");
    // Enter on an empty search text selects all files.
    tty.press({"Enter"});
    tty.type("n");
    tty.type(letter);
    // Success means only that the keys were sent; the caller waits for the browser.
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult searchPastTheNotice(TmuxSession& tty, const std::string& text,
                                               const std::string& letter) {
    tty.type("3");
    if (!tty.waitForAt("Your catalog file has not been sorted, you may have", 4, 15))
        return ::testing::AssertionFailure() << "no not-sorted notice";
    tty.press({"F9"});
    if (!tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18))
        return ::testing::AssertionFailure() << "no search menu";
    tty.type("1");
    // An empty text types nothing, which leaves the same keys as browseFromLetter.
    tty.type(text);
    tty.press({"Enter"});
    tty.type("n");
    tty.type(letter);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult leaveTheBrowser(TmuxSession& tty) {
    tty.press({"Escape"});
    if (!tty.waitForAt("Please select option 1 thru 4 or ESC to abort.", 9, 18))
        return ::testing::AssertionFailure() << "no search menu";
    tty.press({"Escape"});
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return ::testing::AssertionFailure() << "no menu";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult compareDirectories(TmuxSession& tty,
                                              const std::vector<std::string>& dirs) {
    // Waits for the menu itself, so it can follow directly on the start of the program.
    if (!tty.waitForAt("ZEBDEX V3.0", 4, 8)) return ::testing::AssertionFailure() << "no menu";
    tty.type("5");
    if (!tty.waitForAt("ENTER DRIVE/PATH INFO:", 4, 42))
        return ::testing::AssertionFailure() << "no entry screen";
    for (size_t i = 0; i < dirs.size(); ++i) {
        tty.type(dirs[i]);
        tty.press({"Enter"});
        std::string shown = dirs[i];
        // The list box shows paths in capitals. The cast to unsigned char keeps toupper defined
        // for bytes above 127.
        for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Entries fill the box downwards from row 2: the third directory, i = 2, is expected at
        // row 4.
        if (!tty.waitForAt(shown, 2 + static_cast<int>(i), 2))
            return ::testing::AssertionFailure() << dirs[i] << " is not in the list box";
    }
    tty.type("end");
    tty.press({"Enter"});
    if (!tty.waitForAt("Save this list?", 18, 41))
        return ::testing::AssertionFailure() << "no save question";
    tty.type("n");
    return ::testing::AssertionSuccess();
}

}  // namespace zebdex::testing
