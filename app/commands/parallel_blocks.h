// The catalog's blocks formatted side by side: worker threads each read and format blocks
// in turn, while the calling thread takes the texts in catalog order. A catalog of few
// blocks, or one for which no worker can be started (a memory limit), is formatted in turn
// on the calling thread, with the same result.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/text_buffer.h"
#include "core/catalog.h"

namespace zebdex {

// What the formatting of one block made: its text, and its damaged records (numbered from
// 1, with why), left out of the text.
struct FormattedBlock {
    TextBuffer text;
    std::vector<std::pair<long, std::string>> damaged;
};

// The records of a block formatted at a time: a whole number of pages, small enough that the
// few blocks in hand keep their records and text in the cache and touch little memory that
// is new to the process.
constexpr long kFormattedBlockRecords = 2048;
static_assert(kFormattedBlockRecords <= CatalogSnapshot::kBlockRecords &&
              kFormattedBlockRecords * kCatalogRecordLength % CatalogSnapshot::kPage == 0);

// format(first, records, block) makes the block of the records from number first (from 1)
// on; it runs on up to `workers` threads at once (none: on the caller), so it may share
// only what it reads. take(block) gets each block on the calling thread, in catalog order.
// Stops after the last block the file still holds when it is found cut short.
void formatBlocks(
    CatalogSnapshot& catalog, unsigned workers,
    const std::function<void(long first, std::string_view records, FormattedBlock& block)>& format,
    const std::function<void(FormattedBlock& block)>& take);

}  // namespace zebdex
