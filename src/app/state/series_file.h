// SPDX-License-Identifier: MIT
// The per-step series (--csv) of a run that saves checkpoints, or that continues the series of
// the run it resumes. The file itself grows as the run goes, and before each state is saved it is
// synced to disk, so that a run stopped at any moment leaves a series holding every row up to its
// last saved state. A run resumed from that state continues the series: the rows up to the
// state's step are kept, any beyond it (written after the last save) dropped, and the series ends
// byte for byte as the uninterrupted run's would. While open, the file is locked: a second run that
// would grow it too is refused, and nothing of the first one's is cut.
#pragma once

#include "simulation/world.h"

#include <string>

namespace ambrevil::app {

// Why the series in Path cannot be continued by World, a world resumed at its step: it is not a
// series, its rows do not reach that step, or their counts there are not World's. "" when it can,
// or when Path holds no series yet (one is begun). Every: the series holds every Every-th step's
// row (and the last of the run that wrote it).
std::string CheckSeriesToContinue(const std::string& Path, const TWorld& World, int32_t Every = 1);

class TSeriesFile {
public:
    TSeriesFile() = default;
    TSeriesFile(const TSeriesFile&) = delete;
    TSeriesFile& operator=(const TSeriesFile&) = delete;
    ~TSeriesFile();

    // Opens the file Path leads to (after its links). Continue: the series that World's run
    // resumes, checked as CheckSeriesToContinue does and cut after the row of World's step (a new
    // series if there is none yet); else a new series, its header written over any file. On
    // failure returns why, else "".
    std::string Open(const std::string& Path, const TWorld& World, bool Continue,
                     int32_t Every = 1);
    bool IsOpen() const { return Descriptor >= 0; }
    // Whether the last Open failed because another run holds the file.
    bool Held() const { return HeldElsewhere; }
    // Adds rows at the end. The first failure is kept, later writes skipped; Sync reports it.
    void Write(const std::string& Rows);
    bool Failed() const { return Error != 0; }
    // Puts what was written on disk; on failure returns why, else "".
    std::string Sync();
    // Syncs and closes; on failure returns why, else "".
    std::string Close();

private:
    std::string Named;
    int Descriptor = -1;
    int Error = 0;
    bool HeldElsewhere = false;
};

} // namespace ambrevil::app
