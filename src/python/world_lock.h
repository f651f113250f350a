// SPDX-License-Identifier: MIT
// Who may touch a world from Python, and when. A call has the world to itself while it works on
// it, without the GIL; nobody waits for the world while holding the GIL. Four uses:
//   Read    reads it (counts, chemical, copy, pictures);
//   Change  changes it at once (paint, set_chemical);
//   Step    steps it: one such call at a time;
//   Save    writes it out: nothing changes it until the save ends.
// A call that steps or saves pauses between its slices (steps, blocks of the text): it lets in
// the calls that wait then, and runs Python's signal handlers with the world let go, so that a
// handler may read the world. A call from a thread that is itself stepping or saving the world
// (a handler, a __del__, a callback), which would wait for itself for ever, raises RuntimeError
// instead: a step within a step or a save, a change within a save.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace ambrevil::python {

// Runs Python's signal handlers, with the GIL, from a call that runs without it: true when one
// raised, its exception then set (KeyboardInterrupt for Ctrl-C).
bool SignalHandlerRaised();

enum class EWorldUse : uint8_t { Read, Change, Step, Save };

class TWorldLock {
public:
    // The world as one call holds it.
    class THold {
    public:
        THold(TWorldLock& ALock, EWorldUse AUse);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

        // Whether a call waits for the world; cheap enough to ask after every step.
        bool CallsWaiting() const { return Lock.Waiting.load() > 0; }
        // Hands the world to the calls waiting now and takes it back once each has had it
        // (those that may have it: during a save, no change). Nothing when none waits.
        void LetWaitingCallsIn();
        // Lets the waiting calls in, and runs Python's signal handlers meanwhile: true when one
        // raised, its exception then set.
        bool CheckSignals();

    private:
        TWorldLock& Lock;
        EWorldUse Use;
        // Lets the world go, and takes it back once the calls waiting now have had it; true when
        // RunHandlers and a signal handler run meanwhile raised.
        bool Pause(bool RunHandlers);
    };

    // Runs Work, or Work(THold&) for a call that pauses, with the world held for Use and without
    // the GIL; Work must not touch Python but through its THold. RuntimeError, before any wait,
    // for a call that its own thread's stepping or saving would keep waiting for ever.
    template <typename TWork> auto With(EWorldUse Use, TWork&& Work) {
        RefuseReentry(Use);
        pybind11::gil_scoped_release release;
        THold hold(*this, Use);
        if constexpr (std::is_invocable_v<TWork&, THold&>)
            return Work(hold);
        else
            return Work();
    }

private:
    // Guards every field below; held only for moments, never while waiting for the GIL.
    std::mutex Guard;
    std::condition_variable Changed;
    std::thread::id Owner;               // the thread that has the world now; none: free
    std::thread::id Stepper;             // the thread of the call that steps; none: no call steps
    std::vector<std::thread::id> Savers; // the threads of the saves under way (a handler may save)
    // Short calls (Read, Change, a save's start) waiting for the world, and how many of each kind
    // have had it: a pause waits for the ones that waited when it began.
    int32_t WaitingReads = 0;
    int32_t WaitingChanges = 0;
    uint64_t AdmittedReads = 0;
    uint64_t AdmittedChanges = 0;
    std::atomic<int32_t> Waiting{0}; // WaitingReads + WaitingChanges, for CallsWaiting

    void RefuseReentry(EWorldUse Use);
    void Enter(EWorldUse Use);
    void Leave(EWorldUse Use);
    bool Saving() const { return !Savers.empty(); }
};

} // namespace ambrevil::python
