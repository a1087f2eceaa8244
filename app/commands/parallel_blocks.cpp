#include "app/commands/parallel_blocks.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <new>

namespace zebdex {

namespace {

// A worker formats blocks and needs little stack: a small one keeps the threads within a
// tight memory limit.
constexpr size_t kWorkerStack = 256 * 1024;
// The text of a block is most often 100 to 400 KB: room for it is taken with the slot.
constexpr size_t kTextRoom = 512 << 10;
// Memory left for the rest of the command once the slots have theirs.
constexpr size_t kHeadroom = 8 << 20;
// Blocks a worker has in hand at once: one formatted, waiting to be written, while it
// formats the next.
constexpr unsigned kSlotsPerWorker = 2;

// Blocks a worker is started for: fewer, and the calling thread or fewer workers format
// them sooner than more could be started and given their memory.
constexpr long kBlocksPerWorker = 16;

// The blocks go to the workers in turn (block b to worker b % workers), and to the slots in
// turn (block b to slot b % slots): each worker reads its block into the slot (so that the
// records are in its own cache) and formats it, while the calling thread writes out the
// blocks before it in order. A slot says by its ticket what it is ready for: 2b while it
// waits for block b to be formatted in it, 2b + 1 once it is, so that a worker and the
// calling thread each wait for the one slot they need and no other is woken. Under a
// memory limit there are as many slots as fit.
class BlockRing {
  public:
    using Format = std::function<void(long, std::string_view, FormattedBlock&)>;

    BlockRing(CatalogSnapshot& catalog, const Format& format)
        : catalog_(catalog),
          format_(format),
          blocks_((catalog.count() + kFormattedBlockRecords - 1) / kFormattedBlockRecords) {}

    // Starts up to workers threads, fewer for a catalog of few blocks.
    void start(unsigned workers) {
        workers = static_cast<unsigned>(std::min<long>(workers, blocks_ / kBlocksPerWorker));
        takeSlots(std::max(1u, workers * kSlotsPerWorker));
        // Under a memory limit, fewer workers than slots; none with only one slot, which the
        // calling thread then formats each block in.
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
        workers_.store(static_cast<long>(threads_.size()));
        workers_.notify_all();
    }

    // Hands each formatted block to take in order, until the last or one that the file no
    // longer holds whole.
    void run(const std::function<void(FormattedBlock&)>& take) {
        const auto slots = static_cast<long>(slots_.size());
        for (long b = 0; b < blocks_; ++b) {
            Slot& slot = slotOf(b);
            if (threads_.empty())
                readAndFormat(slot, b);
            else
                waitFor(slot, 2 * b + 1);
            if (slot.failure) std::rethrow_exception(slot.failure);
            if (slot.cut) return;
            take(slot.block);
            slot.ticket.store(2 * (b + slots));
            slot.ticket.notify_all();
        }
    }

    // The workers stop once the blocks in hand are done.
    ~BlockRing() {
        stopping_.store(true);
        for (const std::unique_ptr<Slot>& slot : slots_) {
            slot->ticket.store(-1);
            slot->ticket.notify_all();
        }
        for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    }

  private:
    struct Slot {
        std::atomic<long> ticket;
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
                slots_.back()->ticket.store(2 * static_cast<long>(slots_.size() - 1));
                slots_.back()->block.text.reserve(kTextRoom);
            }
            const std::unique_ptr<char[]> headroom(new char[kHeadroom]);
        } catch (const std::bad_alloc&) {
            if (slots_.size() <= 1) throw;
            slots_.pop_back();
        }
    }

    // Waits until the slot's ticket is the one wanted; false when the ring is stopping.
    bool waitFor(Slot& slot, long wanted) {
        for (long t = slot.ticket.load(); t != wanted; t = slot.ticket.load()) {
            if (stopping_.load()) return false;
            slot.ticket.wait(t);
        }
        return true;
    }

    void readAndFormat(Slot& slot, long n) {
        slot.block.text.clear();
        slot.block.damaged.clear();
        slot.failure = nullptr;
        const long first = n * kFormattedBlockRecords + 1;
        const long last = std::min(catalog_.count(), first + kFormattedBlockRecords - 1);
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

    // Formats the blocks that are this worker's turn, each once its slot is free for it,
    // until the last or until told to stop.
    void workOnBlocks() {
        const long worker = started_.fetch_add(1), workers = waitForWorkers();
        for (long b = worker; b < blocks_ && !stopping_.load(); b += workers) {
            Slot& slot = slotOf(b);
            if (!waitFor(slot, 2 * b)) return;
            readAndFormat(slot, b);
            slot.ticket.store(2 * b + 1);
            slot.ticket.notify_all();
        }
    }

    // The number of workers, once all have been started.
    long waitForWorkers() {
        for (long w = workers_.load(); w == 0; w = workers_.load()) workers_.wait(w);
        return workers_.load();
    }

    CatalogSnapshot& catalog_;
    const Format& format_;
    const long blocks_;
    std::vector<pthread_t> threads_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<long> started_ = 0, workers_ = 0;
    std::atomic<bool> stopping_ = false;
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
