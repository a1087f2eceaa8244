// The three help pages of the main menu (ALT/H or "#"), each in a window over the menu;
// the menu's screen and cursor come back exactly as they were.
#include <span>

#include "core/machine/machine.h"
#include "menu/zebdex.h"

namespace zebdex {

namespace {

// Each entry gives row, column, colour number and text. The window in helpScreen covers columns 2
// to 79, so a line that starts in column 2 has 78 cells; the first line here fills them exactly.
// Row 24 is the window's last row and carries the prompt.
constexpr PlacedText kPage1[] = {
    {2, 2, 15, "1.  Catalog Disks ==>  This option is used to read filenames from diskettes or"},
    {3, 2, 15, "    (sub)directories of a hard-drive.  Any valid drive can be cataloged."},
    {5, 2, 15, "2.  Sort Catalog ==>  This option will sort and rebuild your catalog list,"},
    {6, 2, 15, "    note that this is required before adding comments from LISTA or USER.DTA."},
    {7, 2, 15, "    THE DOS 'SORT' FILE MUST BE IN YOUR CURRENT DIRECTORY OR PATHED TO!!!!!"},
    {8, 2, 15, "3.  Search/View Catalog ==> Allows you to page through or search for files in"},
    {10, 2, 15, "    your cataloged list."},
    {12, 2, 15, "4.  Print Catalog ==> Print to printer or disk, can also print specific files."},
    {14, 2, 15, "5.  Compare Hard-Disk ==>  Used to compare any (sub)directory on your hard-"},
    {15, 2, 15, "    drive (or floppy as it turned out), with your cataloged list.  This is"},
    {16, 2, 15, "    especially useful for BBS SYSOP's to get a listing of what files that have"},
    {17, 2, 15, "    been uploaded have not been saved to floppy yet."},
    {19, 2, 15, "6.  Delete Vol/Labels ==> This option is used when you are preparing to re-"},
    {20, 2, 15, "    catalog a diskette, the complete VOLUME must be deleted before attempting"},
    {21, 2, 15, "    the re-catalog. Also used temporarily to get your listing of VOLUME ID's"},
    {22, 2, 15, "    until the 'LIST VOL/ID' option is added in Release 2.1!"},
    {24, 2, 15, "            Press any key for next page:"},
};
// The lines are broken by hand, down to the hyphen in "descrip-", and four leading blanks set the
// continuation rows under the option's name. A longer wording can mean breaking the following
// lines again and renumbering their rows.
constexpr PlacedText kPage2[] = {
    {2, 2, 15, "7.  Compare BBS file-lists ==>  This option allows you to compare downloaded"},
    {3, 2, 15, "    BBS file lists against your current catalog.  Useful for determining what"},
    {4, 2, 15, "    files can be up and downloaded without having to spend time on that BBS"},
    {5, 2, 15, "    searching through the file areas.  (BBS file-lists must be re-named to"},
    {6, 2, 15, "    have an extension of .DAT to work.)  Also see the documentation for the"},
    {7, 2, 15, "    description of a 'fix' file created by Tobrin to quickly modify"},
    {8, 2, 15, "    BBS file-lists if not in ZEBDEX format."},
    {10, 2, 15, "8.  Configure ZEBDEX ==>  Values for the configuration file should be entered"},
    {11, 2, 15, "    before attempting to use all options of ZEBDEX.  See documentation for a"},
    {12, 2, 15, "    full description of entries."},
    {14, 2, 15, "9.  Archive Catalog Lists ==>  ZEBDEX is currently designed to keep track of"},
    {15, 2, 15, "    up to 10 Catalog lists.  See the help-screen at that option for additional"},
    {16, 2, 15, "    information."},
    {18, 2, 15, "A.  System Status Display ==> Use for a quick display of your system config."},
    {20, 2, 15, "B.  Sort USER.DTA file ==>  This option is used after entering file descrip-"},
    {21, 2, 15, "    tions via option 3, to format the USER.DAT file to USER.DTA for use by"},
    {22, 2, 15, "    ZEBDEX."},
    {24, 2, 15, "            Press any key for next page:"},
};
// Rows 11 to 14 stay free here: kPage3Note fills 12 and 13, with a blank row on either side. Text
// placed in those two rows would be overwritten, as the note is printed second.
constexpr PlacedText kPage3[] = {
    {2, 2, 15, "X.  Add comments from LISTA.DTA ==>  LISTA.DTA is the distributed file of"},
    {3, 2, 15, "    file-names and associated comments collected from various services and"},
    {4, 2, 15, "    BBS's."},
    {6, 2, 15, "Y.  Add comments from USER.DTA ==>  USER.DTA is created (and added to) by"},
    {7, 2, 15, "    selection of option 'B'.  This is a user-maintained file of names and"},
    {8, 2, 15, "    associated descriptions.  Useful for maintaining manually entered file"},
    {9, 2, 15, "    descriptions, and necessary for those descriptions to be returned when"},
    {10, 2, 15, "    deleting a volume in order to re-catalog it."},
    {15, 2, 15, "Z.  DOS Level 'SHELL' ==>  Used when you need to get something done at the"},
    {16, 2, 15, "    DOS level, but don't want to get out of ZEBDEX."},
    {24, 2, 15, "            Press any key to return to the program:"},
};
// The note under X and Y stands out in its own colour.
constexpr PlacedText kPage3Note[] = {
    {12, 2, 14, "    NOTE:  In order for the two above options to correctly add descriptions"},
    {13, 2, 14, "    to your catalog list, you MUST select option '2' to sort your catalog!"},
};

// The spans only point at the arrays, which must outlive the table; they do, being at namespace
// scope.
struct HelpPage {
    const char* title;
    std::span<const PlacedText> lines;
    std::span<const PlacedText> note;  // printed after the lines
};

// The pages appear in this order. helpScreen picks up an added entry by itself, but the "of 3" in
// the titles and the prompts in row 24 are fixed text, and only the last page announces the return
// to the program.
const HelpPage kPages[] = {
    {"Main Menu options: Page 1 of 3", kPage1, {}},
    {"Main Menu options: Page 2 of 3", kPage2, {}},
    {"Main Menu options: Page 3 of 3", kPage3, kPage3Note},
};

}  // namespace

// HELP.SCREEN: each page waits for a key; the window colours are fixed, not the table's.
void Zebdex::helpScreen() {
    marker_ = "HELP.SCREEN";
    // Taken before the first window is drawn and put back when the object goes out of scope, so
    // the menu returns once, after the last page. The object needs its name: an unnamed temporary
    // would be destroyed at once.
    const SavedScreen saved(lib_);
    for (const HelpPage& page : kPages) {
        // Drawn anew for each page, as no other step removes the page before: row 19 has text on
        // page 1 but none on page 2.
        lib_.window(2, 2, 79, 24, page.title, 2, 2, 10, 0);
        lib_.printTexts(page.lines, chain_.colours);
        lib_.printTexts(page.note, chain_.colours);
        // The key's value is dropped, so ESC also just turns the page. The wait has no time limit,
        // and the menu's clock stands still until checkList polls again.
        machine_.waitKey();
    }
}

}  // namespace zebdex
