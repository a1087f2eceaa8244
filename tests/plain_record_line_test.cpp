// The CSV and JSON Lines lines written straight from a record's bytes against the lines the
// fields and the forms make of the same record: equal wherever the straight one is written,
// and written for the plain sound records.
#include "app/commands/plain_record_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/commands/field_forms.h"
#include "app/commands/record_text.h"
#include "core/catalog.h"

namespace zebdex {
namespace {

// The general path's line in the form, or nothing for a damaged record.
template <class Form>
std::string generalLine(std::string_view record) {
    if (recordDamage(record)) return "";
    TextBuffer out;
    appendEntry(out, Form{}, kExportedFields, recordFields(record));
    return std::string(out.view());
}

// Checks the record in the form; true when the straight line was written.
template <class Form>
bool matchesGeneral(bool (*append)(TextBuffer&, std::string_view), const std::string& record) {
    const std::string general = generalLine<Form>(record);
    TextBuffer out;
    out += "before";  // what stands before in the buffer is kept
    const bool written = append(out, record);
    if (written) {
        EXPECT_EQ(std::string(out.view()), "before" + general) << '"' << record << '"';
        EXPECT_NE(general, "") << "a damaged record written: \"" << record << '"';
    } else {
        EXPECT_EQ(out.view(), "before") << '"' << record << '"';
    }
    return written;
}

// Checks the record in both forms; true when both straight lines were written.
bool matchesGeneral(const std::string& record) {
    const bool json = matchesGeneral<JsonLinesForm>(appendPlainJsonLine, record);
    return matchesGeneral<CsvForm>(appendPlainCsvLine, record) && json;
}

std::string recordOf(std::string name, std::string size, std::string date, std::string label,
                     std::string comment) {
    CatalogRecord r;
    r.name = name;
    r.size = size;
    r.date = date;
    r.label = label;
    r.comment = comment;
    return r.toBytes();
}

// Plain sound records of every shape the fields take, each written straight.
const std::vector<std::string> kPlainRecords = {
    recordOf("DEMO    .ARC", "  12345", "01/02/91", "DISK1", "Shareware from the club BBS"),
    recordOf("README      ", "      0", "12/31/79", "", ""),
    recordOf("A       .   ", "    12K", "10/10/80", "LABEL 67890", "{~DEL~}"),
    recordOf("ABCDEFGH.X  ", "9999999", "09/30/00", "L", "{~DEL~} gone <a/b>"),
    recordOf("NAMEWITHEXTN", "      1", "02/29/99", " LEAD", std::string(40, 'C')),
    recordOf("X.Y     .Z Z", "    99M", "11/01/45", "TWO  WORDS", "trailing  "),
};

TEST(PlainRecordLineTest, PlainSoundRecordsAreWrittenAsTheFieldsWriteThem) {
    for (const std::string& r : kPlainRecords) EXPECT_TRUE(matchesGeneral(r)) << r;
}

// Each plain record with one byte changed, at every offset, to bytes each path treats in a
// way of its own: the marks of both forms, blanks, digits, units, slashes, dots and bytes
// above ASCII.
TEST(PlainRecordLineTest, OneByteChangedAnywhereWritesTheSameOrLeavesItToTheFields) {
    const std::string bytes = std::string("\0\t \",.\\<09/:KMPEX~\x7f\x80\xb0\xff{", 24);
    for (const std::string& plain : kPlainRecords)
        for (size_t at = 0; at < plain.size(); ++at)
            for (char c : bytes) {
                std::string r = plain;
                r[at] = c;
                matchesGeneral(r);
            }
}

TEST(PlainRecordLineTest, RandomRecordsWriteTheSameOrLeaveItToTheFields) {
    std::mt19937 rng(36);
    const std::string common = " 0123456789/.KM,\"\\ABZ{~}";
    long written = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string r = kPlainRecords[rng() % kPlainRecords.size()];
        for (int changes = static_cast<int>(rng() % 6); changes > 0; --changes)
            r[rng() % r.size()] =
                rng() % 4 ? common[rng() % common.size()] : static_cast<char>(rng() % 256);
        written += matchesGeneral(r);
    }
    EXPECT_GT(written, 1000);  // the straight path was taken often enough to be tried
}

}  // namespace
}  // namespace zebdex
