// A thread of the suite's own that takes no signal: signals reach the program's thread, whose
// waits they are meant to end, as before the thread was started.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace zebdex {

template <class Work>
std::thread signalFreeThread(Work&& work) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread thread(std::forward<Work>(work));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

}  // namespace zebdex
