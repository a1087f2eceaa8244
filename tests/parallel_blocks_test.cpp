// The catalog's blocks formatted side by side come out as they would in turn.
#include "app/commands/parallel_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalog.h"
#include "support/scripted_machine.h"

namespace zebdex {
namespace {

using testing::ScriptedMachine;

// Each record's text is its number; every thousandth record is damaged.
void formatNumbers(long n, std::string_view records, FormattedBlock& block) {
    for (size_t at = 0; at < records.size(); at += kCatalogRecordLength, ++n) {
        if (records.substr(at, 3) == "BAD") {
            block.damaged.emplace_back(n, "bad");
            continue;
        }
        block.text += std::to_string(n);
        block.text += '\n';
    }
}

// Every record once and in catalog order, the damaged ones reported in order, whatever the
// number of workers; a catalog cut shorter before it is read gives out nothing past its
// last whole block.
TEST(FormatBlocksTest, BlocksComeOutInCatalogOrder) {
    ScriptedMachine m;
    const long count = 70 * kFormattedBlockRecords + 3;
    std::string records, expected;
    std::vector<long> damaged;
    for (long n = 1; n <= count; ++n) {
        const bool bad = n % 1000 == 0;
        records += std::string(bad ? "BAD" : "REC") + std::string(kCatalogRecordLength - 3, ' ');
        if (bad)
            damaged.push_back(n);
        else
            expected += std::to_string(n) + "\n";
    }
    m.write(kCatalogFile, records);
    for (unsigned workers : {0u, 1u, 4u}) {
        CatalogSnapshot snapshot(m.machine().dos());
        std::string text;
        std::vector<long> reported;
        formatBlocks(snapshot, workers, formatNumbers, [&](FormattedBlock& block) {
            text += block.text.view();
            for (const auto& [n, why] : block.damaged) reported.push_back(n);
        });
        EXPECT_EQ(text, expected) << workers;
        EXPECT_EQ(reported, damaged) << workers;
        EXPECT_FALSE(snapshot.cutShort()) << workers;
    }
    for (unsigned workers : {0u, 2u}) {
        m.write(kCatalogFile, records);
        CatalogSnapshot snapshot(m.machine().dos());
        std::filesystem::resize_file(
            m.file(kCatalogFile),
            20 * kFormattedBlockRecords * kCatalogRecordLength + kCatalogRecordLength);
        long blocks = 0;
        formatBlocks(snapshot, workers, formatNumbers, [&](FormattedBlock&) { ++blocks; });
        EXPECT_EQ(blocks, 20) << workers;
        EXPECT_TRUE(snapshot.cutShort()) << workers;
    }
}

}  // namespace
}  // namespace zebdex
