// SPDX-License-Identifier: MIT
// Locks on a whole file that belong to one open file (an open file description), so that the
// kernel drops them when their process ends, however it ends: a killed run holds nothing, and
// another process that asks is told at once rather than made to wait.
#pragma once

#include <string>

namespace ambrevil::app {

enum class ELock {
    Taken,      // this open file holds the lock now
    Held,       // another open file holds it
    Unsupported // the file system keeps no locks: nothing is held
};

// Takes a write lock on all of the file open as Descriptor (open for writing), without waiting.
ELock LockFile(int Descriptor);

// The words of a refusal of the file Path, which another run holds.
std::string HeldByAnotherRun(const std::string& Path);

} // namespace ambrevil::app
