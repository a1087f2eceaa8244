// ZEBDEX02's print function: the menu and the unsorted warning, printer runs to LPT1.PRN
// and disk runs to the list files, all compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/screen_expect.h"
#include "support/zebdex02_fixture.h"

namespace zebdex::testing {
namespace {

// A page break is the form feed and a line end, three bytes in all.
const char kFF[] = "\x0C\r\n";

// Four padded digits make each name up to number 9999 exactly 12 characters, the width of the name
// column.
std::string nameOf(long n) {
    char name[32];
    std::snprintf(name, sizeof name, "FILE%04ld.TXT", n);
    return name;
}

// Records FILE0001.TXT ... of volume DISK1, each with a comment naming it.
std::string catalogOf(long count) {
    std::string bytes;
    for (long n = 1; n <= count; ++n)
        bytes += catalogRecord(nameOf(n), "DISK1", "about " + nameOf(n));
    return bytes;
}

// Size and date are fixed here because catalogOf gives catalogRecord neither of them, so its
// defaults must match 1234 and 01/02/88.
std::string listLine(long n) {
    return nameOf(n) + "   1234  01/02/88  DISK1        " + padRight("about " + nameOf(n), 40) +
           "\r\n";
}
// The printer form differs from listLine in its margin of 15 blanks and in five blanks, not three,
// before a four-digit size. That leaves room for seven digits, as in the selective print test.
std::string printerLine(long n) {
    return std::string(15, ' ') + nameOf(n) + "     1234  01/02/88  DISK1        " +
           padRight("about " + nameOf(n), 40) + "\r\n";
}

// The six heading lines of a list page; blank names where there are no records.
std::string heading(const std::string& first, const std::string& last, int page, int pages,
                    bool evenForm = false) {
    // Odd and single-list pages put the first name at column 7 and the last at column 60 (6 + 12 +
    // 41 = 59 characters before it). Even pages put them at columns 1 and 76.
    const std::string names =
        evenForm
            ? padRight(first, 12) + std::string(63, ' ') + padRight(last, 12)
            : std::string(6, ' ') + padRight(first, 12) + std::string(41, ' ') + padRight(last, 12);
    // The lines that look empty hold two blanks each, which a byte comparison would miss if they
    // were trimmed.
    return names + "\r\n  \r\n  \r\n  \r\n" +
           "               Cataloged Files of MYCAT             Page " + std::to_string(page) +
           " of " + std::to_string(pages) + "\r\n  \r\n";
}
// Both record numbers are inclusive. No page break is added, since whether one follows depends on
// the run: the caller appends kFF.
std::string page(long first, long last, int number, int pages, bool evenForm = false) {
    std::string text = heading(nameOf(first), nameOf(last), number, pages, evenForm);
    for (long n = first; n <= last; ++n) text += listLine(n);
    return text;
}

// Between printer pages come the form feed line, four empty lines and a title without page
// numbers.
const std::string kPrinterBreak = std::string(kFF) + "\r\n\r\n\r\n\r\n" +
                                  "                                Cataloged Files By Zebworks\r\n";

// A page holds 54 records, so 60 records need two pages and 108 exactly two, with no empty third.
// A break is written only after a page that another page of the run follows. With 120 records,
// page 2 is alone in the even file yet ends in a break, because page 3 exists. An empty catalog
// still gives one heading with blank names.
TEST(PrintCatalog, DiskRunsWriteThePagedListFiles) {
    const struct {
        long records;
        const char* keys;
        const char* file;
        std::string expected;
    } cases[] = {
        {60, "C", "PRNTLIST.DAT", page(1, 54, 1, 2) + kFF + page(55, 60, 2, 2)},
        {108, "c", "PRNTLIST.DAT", page(1, 54, 1, 2) + kFF + page(55, 108, 2, 2)},
        {54, "C", "PRNTLIST.DAT", page(1, 54, 1, 1)},
        {0, "C", "PRNTLIST.DAT", heading("", "", 1, 1)},
        {120, "D", "PRNTLIST.ODD", page(1, 54, 1, 3) + kFF + page(109, 120, 3, 3)},
        {120, "d", "PRNTLIST.EVN", page(55, 108, 2, 3, true) + kFF},
        {1, "D", "PRNTLIST.EVN", ""},
    };
    for (const auto& c : cases) {
        Zebdex02Run run("DO.ZEBPRINT");
        run.m().write("FILCAT.DTA", catalogOf(c.records));
        // The ESC is read at the menu once the list is written, and leads to ZEBDEX.
        EXPECT_TRUE(run.run(std::string(c.keys) + "<ESC>"));
        EXPECT_EQ(run.reached(), "ZEBDEX");
        EXPECT_EQ(run.m().read(c.file), c.expected) << c.records << " " << c.keys;
    }
}

// Both runs share one machine, so the files of the first are still there during the second. This
// shows that C writes one full list after D and leaves the two split files as they were.
TEST(PrintCatalog, OddEvenChoiceLastsOneRun) {
    Zebdex02Run run("DO.ZEBPRINT");
    run.m().write("FILCAT.DTA", catalogOf(60));
    EXPECT_FALSE(run.run("D"));
    const std::string odd = run.m().read("PRNTLIST.ODD"), even = run.m().read("PRNTLIST.EVN");
    // Page 1 ends in a break although nothing follows it in this file: page 2 went to the other
    // one.
    EXPECT_EQ(odd, page(1, 54, 1, 2) + kFF);
    EXPECT_EQ(even, page(55, 60, 2, 2, true));

    EXPECT_TRUE(run.run("C<ESC>"));
    EXPECT_EQ(run.m().read("PRNTLIST.DAT"), page(1, 54, 1, 2) + kFF + page(55, 60, 2, 2));
    EXPECT_EQ(run.m().read("PRNTLIST.ODD"), odd);
    EXPECT_EQ(run.m().read("PRNTLIST.EVN"), even);
}

// The break comes after every 54th record, including the last one. With 108 records the output
// thus ends in a complete page break and then the closing form feed.
TEST(PrintCatalog, PrinterRunPrintsCondensedPagesOf54WithHeadings) {
    Zebdex02Run run("DO.ZEBPRINT");
    run.m().write("FILCAT.DTA", catalogOf(108));
    // No key may wait during the run: it would stop it. The script ends at the menu.
    EXPECT_FALSE(run.run("a"));
    std::string expected = "\x0F\r\n";
    for (long n = 1; n <= 108; ++n) {
        expected += printerLine(n);
        if (n % 54 == 0) expected += kPrinterBreak;
    }
    EXPECT_EQ(run.m().read("LPT1.PRN"), expected + kFF);
}

TEST(PrintCatalog, SelectivePrintLooksForTheStringInTheNameOnly) {
    // A 7-digit size: "XT1" runs from the name into the size, and is not in the name.
    const std::string records = padRight("ABCDEFGH.TXT", 12) + "123456701/02/88" +
                                padRight("DISK1", 11) + std::string(42, ' ') +
                                catalogRecord("XYZ     .DOC");
    // The seven-digit size takes up three of the five blanks that printerLine has before its four
    // digits.
    const std::string abc = std::string(15, ' ') + "ABCDEFGH.TXT  1234567  01/02/88  DISK1      " +
                            "  " + std::string(40, ' ') + "\r\n";
    const std::string xyz = std::string(15, ' ') + "XYZ     .DOC     1234  01/02/88  DISK1      " +
                            "  " + std::string(40, ' ') + "\r\n";
    // The search ignores case and blanks typed at the end, so "abc  " finds ABCDEFGH.TXT, and an
    // empty string takes all records. The printed text leaves out the opening code and last form
    // feed, which the check below adds; the case with two runs must therefore hold the pair
    // between them itself.
    const struct {
        const char* keys;
        std::string printed;
    } cases[] = {
        {"BXT1<ENTER>", ""},
        {"BTXT<ENTER>", abc},
        {"Babc  <ENTER>", abc},
        {"B<ENTER>", abc + xyz},
        {"bDOC<ENTER>",
         xyz},  // The string offered again; three polls find no key during the first run.
        {"BXYZ<ENTER><IDLE><IDLE><IDLE>B<ENTER>", xyz + kFF + "\x0F\r\n" + xyz},
    };
    for (const auto& c : cases) {
        // A new run for each case keeps printer output and the remembered search string from
        // reaching the next one.
        Zebdex02Run run("DO.ZEBPRINT");
        run.m().write("FILCAT.DTA", records);
        EXPECT_FALSE(run.run(c.keys));
        EXPECT_EQ(run.m().read("LPT1.PRN"), "\x0F\r\n" + c.printed + kFF) << c.keys;
    }
}

TEST(PrintCatalog, SearchPromptAndMenuScreens) {
    Zebdex02Run run("DO.ZEBPRINT");
    EXPECT_FALSE(run.run(""));
    expectText(run.screen(), 4, 1, "\xC9\xCD\xCD", 15);
    expectText(run.screen(), 5, 1, "\xBA   PRINT FILES LISTING  \xBA", 15);
    expectText(run.screen(), 10, 1, "\xBA D ==> Print to disk    \xBA", 15);
    expectText(run.screen(), 14, 1, "\xC8\xCD", 15);
    expectText(run.screen(), 14, 26, "\xBC", 15);
    expectText(run.screen(), 18, 1, " Please select option (A,B,C,D or ESC):", 15);
    expectText(run.screen(), 9, 30, " Option C creates a file called `PRNTLIST.DAT',", 10);
    expectText(run.screen(), 13, 30, " When printing, pressing any key will abort.", 4);

    // X is no menu choice and is dropped without a beep; B then opens the prompt.
    EXPECT_FALSE(run.run("XB"));
    EXPECT_EQ(run.beeps(), 0);
    expectText(run.screen(), 6, 5, "Press enter only for ALL files:", 4);
    EXPECT_EQ(run.screen().text(4, 5, 25), "ENTER STRING TO LOOK FOR:");
    // Only the first cell of this line has its colour checked.
    EXPECT_EQ(run.screen().at(4, 5).attr, 14);
}

// Flag "0" goes straight to the menu, while "1" and a blank both bring the warning. There F10 goes
// on to the menu, F9 goes to ZEBSORT, and each other key beeps once and leaves the warning up.
TEST(PrintCatalog, UnsortedCatalogWarnsFirst) {
    const struct {
        const char* flag;
        const char* keys;
        const char* reached;
        int beeps;
        bool menu;
    } cases[] = {
        {"0", "", "", 0, true},
        {"1", "", "", 0, false},
        {" ", "x<F1>", "", 2, false},
        {"1", "<F10>", "", 0, true},
        {"1", "<F9>", "ZEBSORT", 0, false},
    };
    for (const auto& c : cases) {
        Zebdex02Run run("DO.ZEBPRINT", c.flag);
        // The result is not checked here because it depends on the case: some scripts end at a
        // screen, one leaves the program.
        run.run(c.keys);
        EXPECT_EQ(run.reached(), c.reached) << c.flag << c.keys;
        EXPECT_EQ(run.beeps(), c.beeps) << c.flag << c.keys;
        if (c.menu) {
            // A case that expects neither the menu nor another program must still show the
            // warning.
            EXPECT_EQ(run.screen().text(5, 1, 26), "\xBA   PRINT FILES LISTING  \xBA");
        } else if (*c.reached == '\0') {
            expectText(run.screen(), 4, 5,
                       "Your online catalog listing of files has not been sorted.  This option",
                       14);
            expectText(run.screen(), 7, 5, "Press F9 to sort, or F10 to print as is.", 14);
        }
    }
}

// The keyboard is polled before each record, so two empty polls let two of the ten records
// through. The key that stops the run is used up, and the closing form feed is still written.
TEST(PrintCatalog, AKeyStopsThePrinterRunBeforeTheNextRecord) {
    Zebdex02Run run("DO.ZEBPRINT");
    run.m().write("FILCAT.DTA", catalogOf(10));
    // Two polls find no key, the third finds X; the next run prints everything.
    EXPECT_TRUE(run.run("A<IDLE><IDLE>X<ESC>"));
    EXPECT_EQ(run.m().read("LPT1.PRN"), "\x0F\r\n" + printerLine(1) + printerLine(2) + kFF);
    EXPECT_EQ(run.screen().text(23, 5, 41), std::string(41, ' '));
}

TEST(PrintCatalog, PrinterNotReadyWaitsForAKeyThenShowsTheMenu) {
    Zebdex02Run run("DO.ZEBPRINT");
    run.m().write("FILCAT.DTA", catalogOf(3));
    // A directory under the printer file's name makes opening it fail, even for a privileged user.
    std::filesystem::create_directory(run.m().file("LPT1.PRN"));  // cannot be written
    // One round of the blinking message, then a key; ESC at the menu goes to ZEBDEX.
    EXPECT_TRUE(run.run("A<IDLE> <ESC>"));
    EXPECT_EQ(run.reached(), "ZEBDEX");
    // One round of the message gives four beeps.
    EXPECT_EQ(run.beeps(), 4);

    Zebdex02Run waiting("DO.ZEBPRINT");
    std::filesystem::create_directory(waiting.m().file("LPT1.PRN"));
    EXPECT_FALSE(waiting.run("A"));
    // Without a key the message goes round again, so the beeps pass four before the script runs
    // out.
    EXPECT_GT(waiting.beeps(), 4);
}

// A disk file that cannot be opened does not lead to the printer's wait. The program ends with the
// code on screen and goes on to no other program, so here a true result means that it ended, not
// that ESC was pressed.
TEST(PrintCatalog, OtherFailuresEndTheProgramWithTheirCode) {
    Zebdex02Run run("DO.ZEBPRINT");
    std::filesystem::create_directory(run.m().file("PRNTLIST.DAT"));
    EXPECT_TRUE(run.run("C"));
    EXPECT_EQ(run.reached(), "");
    EXPECT_EQ(run.screen().text(1, 1, 16), "ERROR CODE =  75");
    expectText(run.screen(), 20, 41, "Unrecoverable error in program.", 4);
    EXPECT_EQ(run.m().status(), 1);  // a calling script sees the failure
}

}  // namespace
}  // namespace zebdex::testing
