// The manual page that --help points to gives the keys of every screen of the suite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/host_files.h"

namespace zebdex::testing {
namespace {

// The text of the .SS subsection with this heading, up to the next heading.
std::string subsection(const std::string& page, const std::string& heading) {
    // The newline is part of the search, so a heading counts only when it matches to the end of
    // its line. A longer heading with the same beginning is not taken for it.
    const size_t start = page.find(".SS " + heading + "\n");
    if (start == std::string::npos) return "";
    // "\n.S" matches a following .SS as well as a .SH, while the .B lines of the keys do not end
    // the text. The last subsection has no such line after it and runs to the end of the page.
    const size_t end = page.find("\n.S", start + 4);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ManualKeysTest, EveryScreenHasItsKeysInTheManualPage) {
    const std::string page = readHostFile(std::string(ZEBDEX_BUILD_DIR) + "/zebdex.1");
    const struct {
        const char* heading;
        std::vector<const char*> keys;
    } screens[] = {
        {"The main menu", {"1", "9", "Q", "Alt+H"}},
        {"Reading disks (option 1)", {"Enter", "F9", "F10", "ESC"}},
        {"The viewer (option 3)", {"Up", "PgDn", "F9", "F10", "Alt+P", "Alt+D", "ESC"}},
        {"Printing (option 4)", {".B A", ".B B", "C", "D", "F9", "F10", "ESC"}},
        // END is a word typed, not the End key.
        {"Comparing a hard disk (option 5)",
         {"the word\n.B END\ntyped", "F1", "Alt+S", ".B P", "F10", "ESC"}},
        {"Deleting volumes (option 6)", {"PgUp", "F1", "F2", "Alt+S", "ESC"}},
        {"Comparing BBS lists (option 7)", {"arrow keys", "Enter", "F10", ".B Q", "ESC"}},
        {"The configuration menu (option 8)", {"Enter", "Up", "Alt+H"}},
        {"Archiving the catalog (option 9)", {".B A", ".B U", ".B D", ".B X", "F1", "ESC"}},
        {"System status (option A)", {"ESC"}},
        {"Deleting the catalog (option D)", {"F1", "ESC"}},
        {"Testing the sort set\\-up (option T)", {"Any key"}},
        {"Adding comments (options X and Y)", {"F9", "ESC", ".B Q"}},
        {"The command shell (option Z)", {".B exit"}},
    };
    for (const auto& screen : screens) {
        const std::string text = subsection(page, screen.heading);
        ASSERT_FALSE(text.empty()) << "no keys for " << screen.heading;
        for (const char* key : screen.keys)
            EXPECT_NE(text.find(key), std::string::npos) << screen.heading << ": " << key;
    }
}

}  // namespace
}  // namespace zebdex::testing
