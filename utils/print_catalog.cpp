// The catalog printed: on the printer (all records, or those whose name holds a search
// string), 54 records a page in condensed print, or written to disk as a paginated list in
// PRNTLIST.DAT or split into odd and even pages in PRNTLIST.ODD and PRNTLIST.EVN. Records
// are printed in file order as they stand, those marked for deletion included.
#include <algorithm>
#include <optional>

#include "core/catalog.h"
#include "core/errtrap.h"
#include "core/machine/keys.h"
#include "core/machine/machine.h"
#include "core/machine/text_file.h"
#include "core/number_text.h"
#include "utils/zebdex02.h"

namespace zebdex {

namespace {

const char kListFile[] = "PRNTLIST.DAT";
const char kOddPages[] = "PRNTLIST.ODD";
const char kEvenPages[] = "PRNTLIST.EVN";
const char kCondensed[] = "\x0F";
const char kFormFeed[] = "\x0C";
const char kPrinterHeading[] = "                                Cataloged Files By Zebworks";
constexpr int kPrinterWidth = 132;
constexpr long kPageRecords = 54;
constexpr int kAbortPauseMs = 1000;

const char* const kMenuBox[] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xBB",
    "\xBA   PRINT FILES LISTING  \xBA",
    "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xB9",
    "\xBA A ==> Print all files  \xBA",
    "\xBA B ==> Selective print  \xBA",
    "\xBA C ==> Print to disk    \xBA",
    "\xBA D ==> Print to disk    \xBA",
    "\xBA       (Odd/Even pages) \xBA",
    "\xBA                        \xBA",
    "\xBA ESC=> Goto Main Menu   \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xBC",
};

const PlacedText kMenuTexts[] = {
    {18, 1, 15, " Please select option (A,B,C,D or ESC):"},
    {4, 30, 10, " Options A & B will attempt to set your"},
    {5, 30, 10, "printer to WIDTH 132.  If this causes  "},
    {6, 30, 10, "problems for your printer, or you would"},
    {7, 30, 10, "like a permanent list, use option C.   "},
    {9, 30, 10, " Option C creates a file called `PRNTLIST.DAT',"},
    {10, 30, 10, "you can use your standard printer utility"},
    {11, 30, 10, "to then print the list."},
    {13, 30, 4, " When printing, pressing any key will abort."},
};

// The fields of a record as the lists print them.
std::string nameOf(const std::string& r) {
    return kNameField.text(r);
}
std::string sizeOf(const std::string& r) {
    return kSizeField.text(r);
}
// Date, label and comment, two blanks before each.
std::string restOf(const std::string& r) {
    return "  " + kDateField.text(r) + "  " + kLabelField.text(r) + "  " + kCommentField.text(r);
}

// The list files of a disk run: one file, or the odd and the even pages, each page opened
// by its heading and every page after the first preceded by a form-feed line on the page
// before.
class PageList {
  public:
    PageList(Dos& dos, Catalog& catalog, bool oddEven, const std::string& catalogName)
        : catalog_(catalog), oddEven_(oddEven), catalogName_(catalogName) {
        const long count = catalog.count();
        // An empty catalog still makes a list of one page, whose heading names no records.
        pages_ = std::max(1L, (count + kPageRecords - 1) / kPageRecords);
        if (oddEven) {
            first_ = TextFile(dos, kOddPages, TextFile::Mode::Output);
            second_ = TextFile(dos, kEvenPages, TextFile::Mode::Output);
        } else {
            first_ = TextFile(dos, kListFile, TextFile::Mode::Output);
        }
        heading(first_, false, 1);
    }

    void write(const std::string& line) { (onSecond_ ? second_ : first_).printLine(line); }

    // Ends the page and opens the next, whose first record is record n.
    void nextPage(long n) {
        ++page_;
        TextFile& ending = onSecond_ ? second_ : first_;
        ending.printLine(kFormFeed);
        if (oddEven_) onSecond_ = !onSecond_;
        heading(onSecond_ ? second_ : first_, onSecond_, n);
    }

    void close() {
        first_.close();
        if (second_.isOpen()) second_.close();
    }

  private:
    // The six heading lines of the page that starts at record n; the even pages carry the
    // names of its first and last records in the form that suits a left-hand page.
    void heading(TextFile& file, bool evenForm, long n) {
        const long count = catalog_.count();
        const long last = std::min(n + kPageRecords - 1, count);
        const std::string firstName = n <= count ? nameOf(catalog_.file().get(n)) : "";
        const std::string lastName = last >= n ? nameOf(catalog_.file().get(last)) : "";
        const std::string names =
            evenForm ? padRight(firstName, 12) + std::string(63, ' ') + padRight(lastName, 12)
                     : std::string(6, ' ') + padRight(firstName, 12) + std::string(41, ' ') +
                           padRight(lastName, 12);
        file.printLine(names);
        for (int i = 0; i < 3; ++i) file.printLine("  ");
        file.printLine(std::string(8, ' ') + "       Cataloged Files of " + catalogName_ +
                       "          Page" + numberText(page_) + " of" + numberText(pages_));
        file.printLine("  ");
    }

    Catalog& catalog_;
    bool oddEven_;
    std::string catalogName_;
    long pages_ = 1;
    long page_ = 1;
    bool onSecond_ = false;
    TextFile first_;
    TextFile second_;
};

}  // namespace

void Zebdex02::printCatalog() {
    runEntryPoints(
        PrintStep::Start, PrintStep::End, [this](PrintStep s) { return printStep(s); },
        [this](const DosError& e) { return printTrap(e); });
}

Zebdex02::PrintStep Zebdex02::printStep(PrintStep step) {
    switch (step) {
        case PrintStep::Start:
            return printStart();
        case PrintStep::Warning:
            return unsortedWarning();
        case PrintStep::Menu:
            return printMenu();
        case PrintStep::End:
            break;
    }
    return PrintStep::End;
}

// The printer that does not answer or has no paper: the blinking wait until a key, then
// the menu again (the run's files were closed on the way out). Anything else ends the
// program and the suite with it.
Zebdex02::PrintStep Zebdex02::printTrap(const DosError& error) {
    if (printerFailed(error)) {
        printerWait(lib_, chain_.colours);  // resumed or given up, the run is over
        return PrintStep::Menu;
    }
    reportUnrecoverableZebdex02(lib_, chain_.colours, error.code());
    endSuite(1);
}

Zebdex02::PrintStep Zebdex02::printStart() {
    marker_ = "DO.ZEBPRINT";
    configFile(dos(), config_, kConfigRead, 1, marker_);
    return config_.catalogUnsorted == "0" ? PrintStep::Menu : PrintStep::Warning;
}

Zebdex02::PrintStep Zebdex02::unsortedWarning() {
    marker_ = "NOT.SORTED";
    machine_.screen().clear();
    lib_.printAt("Your online catalog listing of files has not been sorted.  This option", 4, 5,
                 colour(14));
    lib_.printAt("will print out your catalog listing as it currently exist if not sorted", 5, 5,
                 colour(14));
    lib_.printAt("(i.e.  newly catalogged files will print at the end of the listing).", 6, 5,
                 colour(14));
    lib_.printAt("Press F9 to sort, or F10 to print as is.", 7, 5, colour(14));
    for (;;) {
        const Key key = machine_.waitKey();
        const int code = extendedCode(key);
        if (code == keycode::kF10) return PrintStep::Menu;
        if (code == keycode::kF9) transferTo("ZEBSORT");
        machine_.beep();
    }
}

void Zebdex02::drawPrintMenu() {
    machine_.screen().clear();
    int row = 4;
    for (const char* line : kMenuBox) lib_.printAt(line, row++, 1, colour(15));
    lib_.printTexts(kMenuTexts, chain_.colours);
}

Zebdex02::PrintStep Zebdex02::printMenu() {
    marker_ = "PRINT.MENU";
    drawPrintMenu();
    selective_ = false;
    for (;;) {
        Key key = machine_.waitKey();
        upperCase(key);
        if (key == Key(1, kEsc)) transferTo("ZEBDEX");
        if (key == "A") {
            printerRun();
        } else if (key == "B") {
            searchPrompt();
            printerRun();
        } else if (key == "C" || key == "D") {
            oddEven_ = key == "D";
            diskRun();
        } else {
            continue;
        }
        return PrintStep::Menu;
    }
}

void Zebdex02::searchPrompt() {
    marker_ = "SELECT.PRINT";
    selective_ = true;
    machine_.screen().clear();
    lib_.printAt("Press enter only for ALL files:", 6, 5, colour(4));
    machine_.screen().locate(4, 5);
    machine_.print("ENTER STRING TO LOOK FOR:");
    std::string text = editor_.edit(4, 30, 12, searchString_);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    upperCase(text);
    searchString_ = text;
}

// Whether the 12-character name holds the search string (an empty one is in every name).
bool Zebdex02::selected(const std::string& record) const {
    return !selective_ || nameOf(record).find(searchString_) != std::string::npos;
}

void Zebdex02::printerRun() {
    marker_ = "PRINT.IT";
    Printer& printer = machine_.printer();
    printer.setWidth(kPrinterWidth);
    printer.printLine(kCondensed);
    Catalog catalog(dos());
    const long count = catalog.count();
    int line = 1;
    bool aborted = false;
    for (long n = 1;; ++n) {
        if (!machine_.pollKey().empty()) {
            aborted = true;
            break;
        }
        if (n > count) break;
        const std::string record = catalog.file().get(n);
        if (!selected(record)) continue;
        printer.printLine(std::string(15, ' ') + nameOf(record) + "  " + sizeOf(record) +
                          restOf(record));
        if (++line == kPageRecords + 1) {
            line = 1;
            printer.printLine(kFormFeed);
            for (int i = 0; i < 4; ++i) printer.printLine("");
            printer.printLine(kPrinterHeading);
        }
    }
    if (aborted) {
        lib_.printAt("Printing will stop after buffer is empty.", 23, 5, colour(14));
        machine_.pause(kAbortPauseMs);
        lib_.printAt(std::string(41, ' '), 23, 5, colour(14));
    }
    catalog.close();
    printer.printLine(kFormFeed);
    printer.endJob();
}

void Zebdex02::diskRun() {
    marker_ = "PRINT.DISK";
    configFile(dos(), config_, kConfigRead, 4, marker_);
    std::string name = trimmed(config_.catalogName);
    upperCase(name);
    machine_.screen().clear();
    Catalog catalog(dos());
    const long count = catalog.count();
    PageList list(dos(), catalog, oddEven_, padRight(name, 8));
    long line = 1;
    for (long n = 1; n <= count; ++n) {
        const std::string record = catalog.file().get(n);
        const std::string rest = restOf(record);
        lib_.printAt(nameOf(record) + sizeOf(record) + rest.substr(0, 23), 5, 10, colour(13));
        lib_.printAt(kCommentField.text(record), 7, 10, colour(13));
        list.write(nameOf(record) + sizeOf(record) + rest);
        if (++line == kPageRecords + 1 && n < count) {
            line = 1;
            list.nextPage(n + 1);
        }
    }
    list.close();
    catalog.close();
}

}  // namespace zebdex
