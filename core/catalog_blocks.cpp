/*
 * Hands out fixed-length records one by one as views into a 4096-record buffer, refilled when used
 * up.
 */
#include "core/catalog_blocks.h"

#include "core/catalog.h"

namespace zebdex {

namespace {
constexpr long kBlockRecords = 4096;
constexpr size_t kRecord = kCatalogRecordLength;
}  // namespace

CatalogBlocks::CatalogBlocks(RandomFile& file) : file_(file), block_(kBlockRecords * kRecord) {}

bool CatalogBlocks::next(std::string_view& record) {
    // Both counts start at 0, so the very first call reads a block.
    if (at_ == inBlock_) {
        inBlock_ = static_cast<size_t>(file_.readRecords(first_, kBlockRecords, block_.data()));
        first_ += static_cast<long>(inBlock_);
        at_ = 0;
        if (inBlock_ == 0) return false;
    }
    record = std::string_view(block_.data() + at_++ * kRecord, kRecord);
    return true;
}

}  // namespace zebdex
