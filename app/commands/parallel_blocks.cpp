#include "app/commands/parallel_blocks.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace zebdex {

namespace {

// A worker formats blocks and needs little stack: a small one keeps the threads within a
// tight memory limit.
constexpr size_t kWorkerStack = 256 * 1024;
// The text of a block is most often 1 to 3 MB: room for it is taken with the slot.
constexpr size_t kTextRoom = 3 << 20;
// Memory left for the rest of the command once the slots have theirs.
constexpr size_t kHeadroom = 8 << 20;

// Blocks in hand, two more than there are workers: each worker reads the block it is given
// into its slot (so that the records are in its own cache) and formats it, while the
// calling thread writes out the blocks before it in order. Under a memory limit there are
// as many slots as fit, and a worker fewer than slots.
class BlockRing {
  public:
    using Format = std::function<void(long, std::string_view, FormattedBlock&)>;

    BlockRing(CatalogSnapshot& catalog, const Format& format)
        : catalog_(catalog), format_(format) {}

    // Starts up to workers threads; the number started.
    unsigned start(unsigned workers) {
        takeSlots(workers + 2);
        workers = std::min(workers, static_cast<unsigned>(slots_.size() - 1));
        for (unsigned w = 0; w < workers; ++w) {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, kWorkerStack);
            pthread_t thread;
            const bool started = pthread_create(&thread, &attr, &BlockRing::work, this) == 0;
            pthread_attr_destroy(&attr);
            if (!started) break;
            threads_.push_back(thread);
        }
        return static_cast<unsigned>(threads_.size());
    }

    // Gives the blocks out to the free slots and hands each formatted block to take in
    // order, until the last or one that the file no longer holds whole.
    void run(const std::function<void(FormattedBlock&)>& take) {
        const long blocks = (catalog_.count() + CatalogSnapshot::kBlockRecords - 1) /
                            CatalogSnapshot::kBlockRecords;
        const auto slots = static_cast<long>(slots_.size());
        for (long given = 0, taken = 0; taken < blocks; ++taken) {
            for (; given < blocks && given - taken < slots; ++given) give(given);
            Slot& slot = slotOf(taken);
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [&] { return slot.state == Slot::kDone; });
            }
            if (slot.failure) std::rethrow_exception(slot.failure);
            if (slot.cut) return;
            take(slot.block);
            const std::lock_guard<std::mutex> hold(lock_);
            slot.state = Slot::kFree;
        }
    }

    // The workers stop once the blocks in hand are done.
    ~BlockRing() {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    }

  private:
    struct Slot {
        enum State { kFree, kGiven, kWorking, kDone } state = kFree;
        long number = 0;  // of the block, from 0
        CatalogSnapshot::Block room;
        FormattedBlock block;
        bool cut = false;  // the file no longer holds the whole block
        std::exception_ptr failure;
    };

    Slot& slotOf(long block) { return *slots_[static_cast<size_t>(block) % slots_.size()]; }

    // Up to wanted slots, as many as leave the headroom free; at least one.
    void takeSlots(size_t wanted) {
        try {
            while (slots_.size() < wanted) {
                slots_.push_back(std::make_unique<Slot>());
                slots_.back()->block.text.reserve(kTextRoom);
            }
            const std::unique_ptr<char[]> headroom(new char[kHeadroom]);
        } catch (const std::bad_alloc&) {
            if (slots_.size() <= 1) throw;
            slots_.pop_back();
        }
    }

    // Block n to its slot, for a worker; with none, read and formatted here.
    void give(long n) {
        Slot& slot = slotOf(n);
        slot.number = n;
        if (threads_.empty()) {
            readAndFormat(slot);
            slot.state = Slot::kDone;
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            slot.state = Slot::kGiven;
        }
        changed_.notify_all();
    }

    void readAndFormat(Slot& slot) {
        slot.block.text.clear();
        slot.block.damaged.clear();
        slot.failure = nullptr;
        const long first = slot.number * CatalogSnapshot::kBlockRecords + 1;
        const long last = std::min(catalog_.count(), first + CatalogSnapshot::kBlockRecords - 1);
        const std::string_view records = catalog_.read(first, last, slot.room);
        slot.cut = records.size() < static_cast<size_t>(last - first + 1) * kCatalogRecordLength;
        if (slot.cut) return;
        try {
            format_(first, records, slot.block);
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    static void* work(void* self) {
        static_cast<BlockRing*>(self)->workOnBlocks();
        return nullptr;
    }

    // Takes the first block given that no other worker has taken, until told to stop.
    void workOnBlocks() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            Slot* given = nullptr;
            changed_.wait(hold, [&] {
                for (const std::unique_ptr<Slot>& slot : slots_)
                    if (slot->state == Slot::kGiven && (!given || slot->number < given->number))
                        given = slot.get();
                return stopping_ || given;
            });
            if (!given) return;
            given->state = Slot::kWorking;
            hold.unlock();
            readAndFormat(*given);
            hold.lock();
            given->state = Slot::kDone;
            changed_.notify_all();
        }
    }

    CatalogSnapshot& catalog_;
    const Format& format_;
    std::vector<pthread_t> threads_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
};

}  // namespace

void formatBlocks(CatalogSnapshot& catalog, unsigned workers,
                  const std::function<void(long, std::string_view, FormattedBlock&)>& format,
                  const std::function<void(FormattedBlock&)>& take) {
    BlockRing ring(catalog, format);
    ring.start(workers);
    ring.run(take);
}

}  // namespace zebdex
