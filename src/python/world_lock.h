// SPDX-License-Identifier: MIT
// Who may touch a world from Python, and when. One call at a time has the world, without the
// GIL. A call that steps keeps it for all its steps, but after each step lets in the calls that
// wait for it (to read, copy, save or paint), so that they see the world as a whole step left it,
// never half way. Two calls that step take their turns whole. Nobody waits for the world while
// holding the GIL, so a thread that steps may take the GIL back (to look for Ctrl-C) without a
// deadlock.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ambrevil::python {

// Runs Python's signal handlers, with the GIL, from a call that runs without it: true when one
// raised, its exception then set (KeyboardInterrupt for Ctrl-C).
bool SignalHandlerRaised();

class TWorldLock {
public:
    // Runs Work with the world to itself and without the GIL; Work must not touch Python.
    template <typename TWork> auto Locked(TWork&& Work) {
        pybind11::gil_scoped_release release;
        Waiting.fetch_add(1);
        std::lock_guard<std::mutex> lock(Lock);
        Admitted.fetch_add(1);
        Waiting.fetch_sub(1);
        return Work();
    }

    // Whether a call of Locked waits for the world.
    bool CallsWaiting() const { return Waiting.load() > 0; }

    // Runs Work(Between) as Locked does, after any other call that steps; Work calls Between()
    // after each step to let the waiting calls in.
    template <typename TWork> auto Stepping(TWork&& Work) {
        pybind11::gil_scoped_release release;
        std::lock_guard<std::mutex> turn(StepTurn);
        std::unique_lock<std::mutex> lock(Lock);
        return Work([&] { LetWaitingCallsIn(lock); });
    }

private:
    // Lock guards the world; StepTurn is held for a whole call that steps, and always taken before
    // Lock. Nobody waits for either while holding the GIL.
    std::mutex Lock;
    std::mutex StepTurn;
    std::atomic<int32_t> Waiting{0};   // calls of Locked waiting for Lock
    std::atomic<uint64_t> Admitted{0}; // calls of Locked that have had it

    // Hands the world to the calls waiting now, and takes it back once each has had it; calls
    // that come meanwhile may go first too, but are not waited for.
    void LetWaitingCallsIn(std::unique_lock<std::mutex>& Held) {
        const int32_t waiting = Waiting.load();
        if (waiting == 0)
            return;
        const uint64_t until = Admitted.load() + static_cast<uint64_t>(waiting);
        Held.unlock();
        while (Admitted.load() < until && Waiting.load() > 0)
            std::this_thread::yield();
        Held.lock();
    }
};

} // namespace ambrevil::python
