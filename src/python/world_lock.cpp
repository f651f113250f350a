// SPDX-License-Identifier: MIT
#include "python/world_lock.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ambrevil::python {
namespace {

// A default-constructed id equals no running thread's id, so a free Owner or Stepper never matches
// the caller.
const std::thread::id kNobody{};

} // namespace

bool SignalHandlerRaised() {
    pybind11::gil_scoped_acquire acquire;
    // Python runs handlers in its main thread only; from another thread this does nothing and
    // returns 0.
    return PyErr_CheckSignals() != 0; // leaves its exception set
}

// The answer still holds once Guard is let go, because only the calling thread enters or removes
// its own id. With calls this before it releases the GIL, so the throw needs no lock.
void TWorldLock::RefuseReentry(EWorldUse Use) {
    const std::thread::id self = std::this_thread::get_id();
    const char* busy = nullptr;
    {
        std::lock_guard<std::mutex> lock(Guard);
        const bool saving = std::find(Savers.begin(), Savers.end(), self) != Savers.end();
        if (Owner == self)
            busy = "in a call of this thread";
        else if (Use == EWorldUse::Step && Stepper == self)
            busy = "in this thread's step() or run(): a signal handler or callback can read the "
                   "world meanwhile, not step it";
        else if ((Use == EWorldUse::Step || Use == EWorldUse::Change) && saving)
            busy = "in this thread's save(): a signal handler or callback can read the world "
                   "meanwhile, not change it";
    }
    if (busy != nullptr)
        throw std::runtime_error(std::string("World: busy ") + busy);
}

void TWorldLock::Enter(EWorldUse Use) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(Guard);
    if (Use == EWorldUse::Step) {
        // The step slot is claimed first and kept through pauses, so a second step waits here
        // while reads and changes still get their turn at Owner.
        Changed.wait(lock, [&] { return Stepper == kNobody; });
        Stepper = self;
        Changed.wait(lock, [&] { return Owner == kNobody && !Saving(); });
    } else if (Use == EWorldUse::Change) {
        ++WaitingChanges;
        ++Waiting;
        Changed.wait(lock, [&] { return Owner == kNobody && !Saving(); });
        --WaitingChanges;
        --Waiting;
        ++AdmittedChanges;
    } else {
        ++WaitingReads;
        ++Waiting;
        Changed.wait(lock, [&] { return Owner == kNobody; });
        --WaitingReads;
        --Waiting;
        ++AdmittedReads;
        if (Use == EWorldUse::Save)
            Savers.push_back(self);
    }
    Owner = self;
}

void TWorldLock::Leave(EWorldUse Use) {
    {
        std::lock_guard<std::mutex> lock(Guard);
        Owner = kNobody;
        if (Use == EWorldUse::Step)
            Stepper = kNobody;
        // Removes one entry only: a handler that saves during its own thread's save puts the same
        // id in twice, and the outer save must still count.
        if (Use == EWorldUse::Save)
            Savers.erase(std::find(Savers.begin(), Savers.end(), std::this_thread::get_id()));
    }
    // Waiters have different conditions, so waking just one could pick a call that still cannot
    // go.
    Changed.notify_all();
}

TWorldLock::THold::THold(TWorldLock& ALock, EWorldUse AUse) : Lock(ALock), Use(AUse) {
    Lock.Enter(Use);
}

// With declares the hold after the GIL release, so this runs first, even when Work throws: the
// world is free before the thread waits for the GIL.
TWorldLock::THold::~THold() {
    Lock.Leave(Use);
}

void TWorldLock::THold::LetWaitingCallsIn() {
    if (CallsWaiting())
        Pause(false);
}

bool TWorldLock::THold::CheckSignals() {
    return Pause(true);
}

bool TWorldLock::THold::Pause(bool RunHandlers) {
    std::unique_lock<std::mutex> lock(Lock.Guard);
    Lock.Owner = kNobody;
    // The calls waiting now; those that come meanwhile may go first too, but are not waited for.
    const uint64_t reads = Lock.AdmittedReads + static_cast<uint64_t>(Lock.WaitingReads);
    // With 5 changes admitted and 2 waiting, the pause lasts until the count reaches 7.
    const uint64_t changes = Lock.AdmittedChanges + static_cast<uint64_t>(Lock.WaitingChanges);
    lock.unlock();
    Lock.Changed.notify_all();
    // Guard must be free here: a thread holding the GIL may want it in RefuseReentry, and each
    // would wait for the other.
    const bool raised = RunHandlers && SignalHandlerRaised();
    lock.lock();
    Lock.Changed.wait(lock, [&] {
        const bool readsIn = Lock.AdmittedReads >= reads || Lock.WaitingReads == 0;
        // During a save no change may have the world, so none is waited for.
        const bool changesIn =
            Lock.AdmittedChanges >= changes || Lock.WaitingChanges == 0 || Lock.Saving();
        // A step also waits out a save that began during the pause. A save does not check this, as
        // its own entry would block it for ever.
        return readsIn && changesIn && Lock.Owner == kNobody &&
               (Use != EWorldUse::Step || !Lock.Saving());
    });
    Lock.Owner = std::this_thread::get_id();
    return raised;
}

} // namespace ambrevil::python
