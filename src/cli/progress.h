// SPDX-License-Identifier: MIT
// A progress line on stderr, redrawn a few times a second from its own thread: steps done,
// steps per second, time left and, for batches, runs done.
#pragma once

#include "app/run.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ambrevil::cli {

// The line for Done of Total steps after Seconds, with RunsDone of Runs when Runs > 1.
std::string ProgressLine(int64_t Done, int64_t Total, double Seconds, int32_t RunsDone,
                         int32_t Runs, const char* Unit = "runs");

class TProgressBar {
public:
    // Draws only when Enabled (stderr is a terminal and --quiet was not given).
    // Unit names what is counted ("runs", "worlds").
    TProgressBar(bool Enabled, const app::TRunControl& Control, int64_t TotalSteps, int32_t Runs,
                 const char* Unit = "runs");
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;
    ~TProgressBar() { Finish(); }

    // Stops redrawing and clears the line.
    void Finish();

private:
    void Loop();
    void Draw();

    const app::TRunControl& Control;
    int64_t TotalSteps;
    int32_t Runs;
    const char* Unit;
    std::chrono::steady_clock::time_point Start;
    std::mutex Mutex;
    std::condition_variable Wake;
    bool Done = false;
    std::thread Thread;
};

} // namespace ambrevil::cli
