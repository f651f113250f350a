// SPDX-License-Identifier: MIT
#include "base/thread_team.h"

#include <algorithm>

namespace ambrevil {
namespace {

// Spins of a wait before it sleeps: a few tens of microseconds, longer than a phase's imbalance
// usually lasts, short enough that a thread left without work soon gives its core back.
constexpr int32_t kSpins = 1 << 14;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

// Waits until Value no longer holds Old. A thread that sleeps counts itself in Sleepers first, so
// that one that moves a value wakes the sleepers only when there are any (a wake is a system call
// even with no one to wake).
template <typename T> void TThreadTeam::AwaitChange(const std::atomic<T>& Value, T Old) {
    for (int32_t i = 0; i < kSpins; ++i) {
        if (Value.load(std::memory_order_acquire) != Old)
            return;
        Pause();
    }
    Sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (Value.load(std::memory_order_seq_cst) == Old)
        Value.wait(Old, std::memory_order_seq_cst);
    Sleepers.fetch_sub(1, std::memory_order_relaxed);
}

template <typename T> void TThreadTeam::Wake(std::atomic<T>& Value) {
    if (Sleepers.load(std::memory_order_seq_cst) > 0)
        Value.notify_all();
}

TThreadTeam::TThreadTeam(int32_t Threads) : Count(std::max(Threads, 1)) {
    Workers.reserve(static_cast<std::size_t>(Count - 1));
    for (int32_t t = 1; t < Count; ++t)
        Workers.emplace_back([this, t] { Work(t); });
}

TThreadTeam::~TThreadTeam() {
    Ending = true;
    Generation.fetch_add(1, std::memory_order_seq_cst);
    Generation.notify_all();
    for (std::thread& thread : Workers)
        thread.join();
}

void TThreadTeam::Start(TCall Function, void* Job) {
    if (Count == 1) {
        Function(Job, 0);
        return;
    }
    Current = Function;
    CurrentJob = Job;
    Running.store(Count - 1, std::memory_order_relaxed);
    Generation.fetch_add(1, std::memory_order_seq_cst);
    Wake(Generation);
    Function(Job, 0);
    for (int32_t left = Running.load(std::memory_order_acquire); left != 0;
         left = Running.load(std::memory_order_acquire))
        AwaitChange(Running, left);
}

void TThreadTeam::Work(int32_t Thread) {
    // The generation the team was made with: a job given before this thread first looks is run.
    uint32_t seen = 0;
    for (;;) {
        AwaitChange(Generation, seen);
        seen = Generation.load(std::memory_order_acquire);
        if (Ending)
            return;
        Current(CurrentJob, Thread);
        if (Running.fetch_sub(1, std::memory_order_seq_cst) == 1)
            Wake(Running);
    }
}

void TThreadTeam::Wait() {
    if (Count == 1)
        return;
    const uint32_t round = Round.load(std::memory_order_acquire);
    if (Arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == Count) {
        Arrived.store(0, std::memory_order_relaxed);
        Round.fetch_add(1, std::memory_order_seq_cst);
        Wake(Round);
        return;
    }
    AwaitChange(Round, round);
}

} // namespace ambrevil
