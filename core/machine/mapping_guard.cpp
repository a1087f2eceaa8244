#include "core/machine/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace zebdex {

namespace {

// The guarded mappings. The signal handler can take no lock, so each slot's fields are
// atomics, set before the slot is published by its base and cleared after it is withdrawn.
struct Slot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> bytes{0};
    std::atomic<bool> cut{false};
};
constexpr int kSlots = 16;
Slot slots[kSlots];
std::mutex claiming;
struct sigaction previous {};
uintptr_t pageSize = 4096;

// A fault in a guarded mapping: the page gets zeros and the mapping is marked cut. Any
// other: the handler that was there before takes it, or the default, as if none were here.
void onBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const uintptr_t base = slot.base.load();
        if (base == 0 || at < base || at - base >= slot.bytes.load()) continue;
        void* start = reinterpret_cast<void*>(at / pageSize * pageSize);
        if (mmap(start, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        slot.cut.store(true);
        return;
    }
    if (previous.sa_flags & SA_SIGINFO && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
        previous.sa_handler != nullptr) {
        previous.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);  // the fault comes again on return, and ends the program
}

void installOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous);
    });
}

}  // namespace

MappingGuard::MappingGuard(const char* base, size_t bytes) {
    if (!base || bytes == 0) return;
    installOnce();
    const std::lock_guard<std::mutex> hold(claiming);
    for (int n = 0; n < kSlots; ++n) {
        if (slots[n].base.load() != 0) continue;
        slots[n].cut.store(false);
        slots[n].bytes.store(bytes);
        slots[n].base.store(reinterpret_cast<uintptr_t>(base));
        slot_ = n;
        return;
    }
}

MappingGuard::~MappingGuard() {
    if (slot_ < 0) return;
    const std::lock_guard<std::mutex> hold(claiming);
    slots[slot_].base.store(0);
}

bool MappingGuard::cutAt(int slot) {
    return slots[slot].cut.load();
}

}  // namespace zebdex
