// The tests' record builder writes the bytes of the catalog's layout, field by field.
#include "support/catalog_records.h"

#include <gtest/gtest.h>

namespace zebdex::testing {
namespace {

// Values longer than their field are cut and shorter ones are filled with blanks, so no field
// pushes the next out of place: the label VOL12345678X keeps eleven characters, and a comment of
// 45 letters keeps forty.
TEST(TestRecords, FieldsAtTheirPlacesWithTheUsualOthers) {
    const struct {
        std::string record;
        std::string bytes;
    } cases[] = {
        {catalogRecord("ALPHA   .DOC"),
         "ALPHA   .DOC   123401/02/88DISK1      " + std::string(40, ' ') + "  "},
        {catalogRecord("AB      .C  ", "VOL12345678X", "a comment", "\xFE\xFF"),
         "AB      .C     123401/02/88VOL12345678a comment" + std::string(31, ' ') + "\xFE\xFF"},
        {catalogRecord(
             {.name = "ONE     .TXT", .comment = std::string(45, 'c'), .size = "      1"}),
         "ONE     .TXT      101/02/88DISK1      " + std::string(40, 'c') + "  "},
        {listEntryRecord("README          10006/05/87", "MYDISK", "{~DEL~}"),
         "README          10006/05/87MYDISK     {~DEL~}" + std::string(35, ' ')},
    };
    for (const auto& c : cases) {
        // The length is checked besides the bytes, so a record of the wrong size shows up as that
        // and not just as a mismatch.
        EXPECT_EQ(c.record.size(), 80u);
        EXPECT_EQ(c.record, c.bytes);
    }
}

}  // namespace
}  // namespace zebdex::testing
