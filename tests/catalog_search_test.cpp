// The search of the catalog: the many-record test against a plain one-record reference,
// over the places where a fast scan goes wrong.
#include "viewer/catalog_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/catalog.h"
#include "support/catalog_records.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

using testing::catalogRecord;

// The target of the mode, built as plainly as can be, with a to z read as A to Z.
bool referenceMatches(int mode, const std::string& text, const std::string& record) {
    std::string target;
    switch (mode) {
        case kSearchNameAndComment:
            target = kNameField.text(record) + kCommentField.text(record);
            break;
        case kSearchComment:
            target = kCommentField.text(record);
            break;
        case kSearchLabel:
            target = kLabelField.text(record);
            break;
        default:
            target = kNameField.text(record);
    }
    for (char& c : target)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return target.find(text) != std::string::npos;
}

// A record no text of the cases below is found in, whatever the mode.
std::string filler() {
    return catalogRecord({.name = "%%%%%%%%.%%%",
                          .label = "%%%%%%%%%%%",
                          .comment = std::string(40, '%'),
                          .spare = "%%",
                          .size = "%%%%%%%",
                          .date = "%%%%%%%%"});
}

// The records as one block, with the room past the end the matcher may read.
std::vector<char> block(const std::vector<std::string>& records) {
    std::vector<char> bytes;
    for (const std::string& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    bytes.resize(bytes.size() + RecordMatcher::kSlack, '%');
    return bytes;
}

struct Case {
    int mode;
    std::string text;
    std::string record;
    bool found;
};

std::vector<Case> cases() {
    const std::string demo = catalogRecord("DEMO    .ARC", "DISK1", "A DEMO FILE");
    const std::string joined = catalogRecord("ABCDEFGH.TXT", "VOL1", "HELLO WORLD");
    const std::string small = catalogRecord("demo    .arc", "vol1", "small letters");
    const std::string high = catalogRecord(
        "\x82T\xE9"
        "E     .\x90Z",
        "\x80"
        "DISK",
        "CAF\x82 \xE1 \xFF");
    const std::string full =
        catalogRecord("ABCDEFGH.TXT", "LABEL67890X", "0123456789012345678901234567890123456789");
    const std::string deleted = catalogRecord("ARCHIVE .TXT", "DISK1", "{~DEL~}");
    return {
        // Blanks count: the padded name must be typed with its blanks.
        {kSearchName, "DEMO    .ARC", demo, true},
        {kSearchName, "DEMO.ARC", demo, false},
        {kSearchName, "DEMO", demo, true},
        // A text ending at a field's last byte.
        {kSearchName, ".ARC", demo, true},
        {kSearchName, "H.TXT", joined, true},
        {kSearchLabel, "67890X", full, true},
        {kSearchComment, "789", full, true},
        {kSearchNameAndComment, "6789", full, true},
        {kSearchComment, "0123", full, true},
        // Across a field's end into the next field's bytes: never a match.
        {kSearchName, "ARC   ", demo, false},  // name into size
        {kSearchLabel, "0X0", full, false},    // label into comment
        {kSearchComment, "VOL1", joined, false},
        {kSearchComment, "9  ", full, false},                // comment into the spare bytes
        {kSearchNameAndComment, "   HELLO", joined, false},  // the label's blanks
        {kSearchNameAndComment, "TXT  ", joined, false},     // the size's blanks
        {kSearchLabel, "1     ", joined, true},
        {kSearchLabel, "1       H", joined, false},
        // The name and the comment as one text in mode 2 only.
        {kSearchNameAndComment, "TXTHELLO", joined, true},
        {kSearchNameAndComment, "THELLO", joined, true},
        {kSearchNameAndComment, "BCDEFGH.TXTH", joined, true},
        {kSearchNameAndComment, "TXTH", joined, true},
        {kSearchNameAndComment, "TXTHELLO WOR", joined, true},
        {kSearchNameAndComment, "TXTX", joined, false},
        {kSearchName, "TXTH", joined, false},
        {kSearchComment, "TXTH", joined, false},
        {kSearchNameAndComment, "XT0123456789", full, true},
        // Small letters in the record are found by capitals; small letters in the text
        // find nothing.
        {kSearchName, "DEMO", small, true},
        {kSearchLabel, "VOL1", small, true},
        {kSearchComment, "SMALL LETTERS", small, true},
        {kSearchName, "demo", small, false},
        {kSearchName, "Demo", demo, false},
        // Bytes above 127 match only themselves: code page 437 letters are not folded.
        {kSearchName,
         "\x82T\xE9"
         "E",
         high, true},
        {kSearchName, "\x90Z", high, true},
        {kSearchName,
         "\x82T\xC9"
         "E",
         high, false},
        {kSearchComment, "\x82 \xE1 \xFF", high, true},
        {kSearchComment, "\xC1", high, false},
        {kSearchComment, "\x90", high, false},
        {kSearchLabel,
         "\x80"
         "DISK",
         high, true},
        // Bytes one bit from a letter are not letters.
        {kSearchComment, "@", catalogRecord("A", "DISK1", "`"), false},
        {kSearchComment, "[", catalogRecord("A", "DISK1", "{"), false},
        {kSearchComment, "A", catalogRecord("A", "DISK1", "\x01\x41"), true},
        // Marked records are searched like any other.
        {kSearchNameAndComment, "{~DEL~}", deleted, true},
        {kSearchComment, "{~DEL~}", deleted, true},
        {kSearchName, "{~DEL~}", deleted, false},
        // A text that overlaps itself, one character, none, one longer than the target.
        {kSearchName, "AAB", catalogRecord("AAAB    .TXT"), true},
        {kSearchName, "T", demo, false},
        {kSearchName, "C", demo, true},
        {kSearchComment, "", demo, true},
        {kSearchLabel, "DISK1       ", demo, false},
    };
}

// Each case alone, then among other records at places around the 64-record groups, found
// from either end; both with and without the vector instructions.
TEST(CatalogSearch, FindsWhatThePlainTestFinds) {
    const std::vector<long> places = {0, 1, 2, 3, 62, 63, 64, 65, 127, 128, 197, 198, 199};
    for (const Case& c : cases()) {
        ASSERT_EQ(c.record.size(), size_t(kCatalogRecordLength));
        ASSERT_EQ(referenceMatches(c.mode, c.text, c.record), c.found) << c.text;
        for (bool vectors : {true, false}) {
            const std::string what = "mode " + std::to_string(c.mode) + " \"" + c.text + "\"" +
                                     (vectors ? "" : " plain");
            const RecordMatcher matcher(c.mode, c.text, vectors);
            EXPECT_EQ(matcher.matches(c.record), c.found) << what;
            std::vector<std::string> records(200, c.text.empty() ? c.record : filler());
            if (!c.found) {
                std::fill(records.begin(), records.end(), c.record);
                EXPECT_EQ(matcher.find(block(records).data(), 200, 1), -1) << what;
                EXPECT_EQ(matcher.find(block(records).data(), 200, -1), -1) << what;
                continue;
            }
            for (long at : places) {
                std::vector<std::string> one = records;
                one[at] = c.record;
                const long first = c.text.empty() ? 0 : at;
                const long last = c.text.empty() ? 199 : at;
                EXPECT_EQ(matcher.find(block(one).data(), 200, 1), first) << what << " at " << at;
                EXPECT_EQ(matcher.find(block(one).data(), 200, -1), last) << what << " at " << at;
            }
        }
    }
}

// Records and texts drawn from a few bytes that make near matches common: every record
// tested alone and in the block agrees with the plain test.
TEST(CatalogSearch, AgreesWithThePlainTestOnDrawnRecords) {
    std::mt19937 random(36);
    const std::string recordBytes = "AaBb .\x82\x90";
    const std::string textBytes = "AB .\x82";
    const auto draw = [&](const std::string& from, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += from[random() % from.size()];
        return s;
    };
    std::vector<std::string> records;
    for (int i = 0; i < 300; ++i) records.push_back(draw(recordBytes, kCatalogRecordLength));
    const std::vector<char> bytes = block(records);
    for (int round = 0; round < 200; ++round) {
        const int mode = 1 + round % 4;
        const std::string text = draw(textBytes, 1 + random() % 4);
        for (bool vectors : {true, false}) {
            const RecordMatcher matcher(mode, text, vectors);
            long first = -1, last = -1;
            for (long n = 0; n < long(records.size()); ++n) {
                const bool expected = referenceMatches(mode, text, records[n]);
                ASSERT_EQ(matcher.matches(records[n]), expected)
                    << "mode " << mode << " \"" << text << "\" record " << n;
                if (expected && first < 0) first = n;
                if (expected) last = n;
            }
            EXPECT_EQ(matcher.find(bytes.data(), long(records.size()), 1), first) << text;
            EXPECT_EQ(matcher.find(bytes.data(), long(records.size()), -1), last) << text;
        }
    }
}

// The scan through a file of several blocks: the next match in either direction, the run
// off either end, and records tested between two looks at the keyboard.
TEST(CatalogSearch, ScanFindsTheNextMatchAcrossBlocks) {
    testing::TempDir dir;
    Dos dos(DriveMap{{2, DriveMapping{dir.path(), {}}}}, 2, dir.path());
    const long count = 10000;
    const std::vector<long> matching = {1, 4096, 4097, 8191, 9999};
    {
        RandomFile file(dos, "FILCAT.DTA", kCatalogRecordLength);
        for (long n = 1; n <= count; ++n) file.put(n, filler());
        for (long n : matching) file.put(n, catalogRecord("FOUND   .TXT"));
    }
    RandomFile file(dos, "FILCAT.DTA", kCatalogRecordLength);
    const RecordMatcher matcher(kSearchName, "FOUND");
    int looks = 0;
    const auto escape = [&] { return ++looks, false; };
    CatalogScan scan(file, count, matcher, escape, {.keyIntervalNs = 0, .recordsPerCheck = 100});
    const struct {
        long from;
        int direction;
        CatalogScan::Result::Kind kind;
        long record;
    } steps[] = {
        {1, 1, CatalogScan::Result::Found, 1},
        {2, 1, CatalogScan::Result::Found, 4096},
        {4097, 1, CatalogScan::Result::Found, 4097},
        {4098, 1, CatalogScan::Result::Found, 8191},
        {10000, 1, CatalogScan::Result::RanOff, 10001},
        {9998, -1, CatalogScan::Result::Found, 8191},
        {8190, -1, CatalogScan::Result::Found, 4097},
        {4095, -1, CatalogScan::Result::Found, 1},
        {2, 1, CatalogScan::Result::Found, 4096},
    };
    for (const auto& s : steps) {
        const CatalogScan::Result result = scan.run(s.from, s.direction);
        EXPECT_EQ(result.kind, s.kind) << s.from;
        EXPECT_EQ(result.record, s.record) << s.from;
    }
    EXPECT_EQ(scan.run(9998, 1).record, 9999);
    looks = 0;
    EXPECT_EQ(scan.run(9998, -1).record, 8191);
    EXPECT_EQ(looks, (9998 - 8191) / 100);  // before each hundredth record
    const RecordMatcher none(kSearchName, "NOWHERE");
    CatalogScan toStart(file, count, none, escape, {});
    EXPECT_EQ(toStart.run(5000, -1).kind, CatalogScan::Result::RanOff);
    EXPECT_EQ(toStart.run(5000, -1).record, 0);
}

// ESC seen at a look stops the scan at the record it was about to test.
TEST(CatalogSearch, ScanStopsAtEscape) {
    testing::TempDir dir;
    Dos dos(DriveMap{{2, DriveMapping{dir.path(), {}}}}, 2, dir.path());
    {
        RandomFile file(dos, "FILCAT.DTA", kCatalogRecordLength);
        for (long n = 1; n <= 1000; ++n) file.put(n, filler());
    }
    RandomFile file(dos, "FILCAT.DTA", kCatalogRecordLength);
    const RecordMatcher matcher(kSearchName, "NOWHERE");
    int looks = 0;
    CatalogScan scan(file, 1000, matcher, [&] { return ++looks == 3; },
                     {.keyIntervalNs = 0, .recordsPerCheck = 10});
    const CatalogScan::Result result = scan.run(1, 1);
    EXPECT_EQ(result.kind, CatalogScan::Result::Escaped);
    EXPECT_EQ(result.record, 30);  // looks before records 10, 20 and 30
}

}  // namespace
}  // namespace zebdex
