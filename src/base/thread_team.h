// SPDX-License-Identifier: MIT
// A team of threads that run one job together, the caller as thread 0, and meet at barriers
// inside it: the threads are made once, with the team, and wait for the next job in between.
// A step on several threads runs a few short phases per step, so every wait spins a while
// before it sleeps; a thread that sleeps is woken only when it must.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ambrevil {

class TThreadTeam {
public:
    // A team of Threads threads (at least 1): the caller and Threads - 1 made here.
    explicit TThreadTeam(int32_t Threads);
    ~TThreadTeam();
    TThreadTeam(const TThreadTeam&) = delete;
    TThreadTeam& operator=(const TThreadTeam&) = delete;

    int32_t Size() const { return Count; }

    // Runs Job(Thread) on every thread of the team, Thread 0 on the caller, and returns when each
    // has returned. A job must not throw: the process ends if it does.
    template <typename TJob> void Run(TJob& Job) { Start(&Call<TJob>, &Job); }
    // Inside a job: returns once every thread of the team has come to it.
    void Wait();

private:
    using TCall = void (*)(void* Job, int32_t Thread) noexcept;
    template <typename TJob> static void Call(void* Job, int32_t Thread) noexcept {
        (*static_cast<TJob*>(Job))(Thread);
    }
    void Start(TCall Function, void* Job);
    void Work(int32_t Thread);
    template <typename T> void AwaitChange(const std::atomic<T>& Value, T Old);
    template <typename T> void Wake(std::atomic<T>& Value);

    int32_t Count;
    std::vector<std::thread> Workers;
    TCall Current = nullptr;
    void* CurrentJob = nullptr;
    // Bumped for every job and at the end; the threads wait for it to move.
    alignas(64) std::atomic<uint32_t> Generation{0};
    bool Ending = false;
    // The threads still running the job; the caller waits for it to reach 0.
    alignas(64) std::atomic<int32_t> Running{0};
    // The barrier: threads arrived, and its round, bumped when the last arrives.
    alignas(64) std::atomic<int32_t> Arrived{0};
    alignas(64) std::atomic<uint32_t> Round{0};
    // The threads asleep in a wait.
    alignas(64) std::atomic<int32_t> Sleepers{0};
};

} // namespace ambrevil
