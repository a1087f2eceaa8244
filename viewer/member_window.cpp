/*
 * Turns archive member entries into fixed-width code page 437 lines and scrolls them in a modal
 * window. Each pass of the key loop redraws the whole list from the first visible index, waits for
 * a key, moves that index and clamps it. The entries are only read, and the scroll position is
 * lost on return.
 */
#include "viewer/member_window.h"

#include <algorithm>

#include "core/machine/cp437.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"

namespace zebdex {

namespace {
constexpr int kLeft = 4, kRight = 77, kTop = 3, kBottom = 22;
constexpr int kFirstRow = 3, kRows = 18;  // the list's rows; the keys below them
// With the two blanks between them the columns fill the window: 46 + 1 + 10 + 1 + 16 = 74, which
// is kRight - kLeft + 1.
constexpr size_t kPathWidth = 46, kSizeWidth = 10, kDateWidth = 16;

std::string memberLine(const MemberEntry& m) {
    std::string path = screenPath(m.path);
    // Cut after conversion, when one byte is one screen column; a longer path keeps 45 characters
    // plus the mark.
    path = path.size() > kPathWidth ? path.substr(0, kPathWidth - 1) + "\xAF" : path;  // »
    std::string size = m.directory ? "<DIR>" : std::string(m.size);
    size = std::string(kSizeWidth - std::min(kSizeWidth, size.size()), ' ') + size;
    return padRight(path, kPathWidth) + " " + size + " " +
           padRight(std::string(m.date), kDateWidth);
}
}  // namespace

std::string screenPath(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        char32_t c = 0;
        size_t n = decodeUtf8(utf8, c);
        // A length of 0 would never shorten the view, so the rest is consumed to end the loop.
        if (n == 0) n = utf8.size();
        const int byte = unicodeToCp437(c);
        out += byte > 0 ? static_cast<char>(byte) : '?';
        utf8.remove_prefix(n);
    }
    return out;
}

void showMemberWindow(Library& lib, Machine& machine, const std::string& archive,
                      const std::vector<MemberEntry>& members, int frameColour, int textColour,
                      int keyColour) {
    const SavedScreen saved(lib);
    lib.window(kLeft, kTop, kRight, kBottom, " " + archive + " ", 2, 2, frameColour, 0);
    const std::string count = std::to_string(members.size()) + " MEMBERS";
    lib.printAt(padRight(count + "   UP DN PG.UP PG.DN HOME END, ESC returns", kRight - kLeft + 1),
                kFirstRow + kRows + 1, kLeft, keyColour);
    // Signed before subtracting, since a short list would wrap: 30 members give 12, 5 give 0.
    const long last = std::max<long>(0, static_cast<long>(members.size()) - kRows);
    long top = 0;
    for (;;) {
        for (int row = 0; row < kRows; ++row) {
            const size_t k = static_cast<size_t>(top + row);
            const std::string line = k < members.size() ? memberLine(members[k]) : "";
            lib.printAt(padRight(line, kRight - kLeft + 1), kFirstRow + row, kLeft, textColour);
        }
        const Key key = machine.waitKey();
        if (key == Key(1, kEsc)) return;
        switch (extendedCode(key)) {
            case keycode::kUp:
                --top;
                break;
            case keycode::kDown:
                ++top;
                break;
            case keycode::kPgUp:
                top -= kRows;
                break;
            case keycode::kPgDn:
                top += kRows;
                break;
            case keycode::kHome:
                top = 0;
                break;
            case keycode::kEnd:
                top = last;
                break;
            default:
                break;
        }
        // Keeps the index cast above non-negative: PG.DN from 5 with 30 members gives 23, cut to
        // 12.
        top = std::clamp(top, 0L, last);
    }
}

}  // namespace zebdex
