// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <cstdio>
#include <unistd.h>

namespace ambrevil::cli {
namespace {

// Rounds to the nearest second before choosing the form, so 3599.6 becomes 3600 and reads
// "1:00:00", while 75.2 reads "1:15".
std::string Duration(double Seconds) {
    const auto s = static_cast<long long>(Seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

} // namespace

std::string ProgressLine(int64_t Done, int64_t Total, double Seconds, int32_t RunsDone,
                         int32_t Runs, const char* Unit) {
    constexpr int kWidth = 24;
    // A Total of zero counts as finished, which also avoids dividing by zero.
    const double fraction = Total > 0 ? static_cast<double>(Done) / static_cast<double>(Total) : 1;
    // The cast rounds down, so 599 of 600 steps fill 23 of the 24 places. Done must stay within 0
    // and Total, because kWidth - filled becomes an unsigned length below.
    const int filled = static_cast<int>(fraction * kWidth);
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kWidth - filled), '.');
    line += "] ";
    char text[160];
    const double rate = Seconds > 0 ? static_cast<double>(Done) / Seconds : 0;
    std::snprintf(text, sizeof text, "%3d%% %lld/%lld steps, %.0f steps/s",
                  static_cast<int>(fraction * 100), static_cast<long long>(Done),
                  static_cast<long long>(Total), rate);
    line += text;
    line += ", ";
    // With 300 of 1200 steps done in 10 seconds the rate is 30, so the 900 left read "0:30".
    // Before the first step there is no rate to divide by.
    line += rate > 0 ? Duration(static_cast<double>(Total - Done) / rate) : "?:??";
    line += " left";
    if (Runs > 1)
        line +=
            std::string(", ") + Unit + " " + std::to_string(RunsDone) + "/" + std::to_string(Runs);
    return line;
}

TProgressBar::TProgressBar(bool Enabled, const app::TRunControl& AControl, int64_t ATotalSteps,
                           int32_t ARuns, const char* AUnit)
    : Control(AControl), TotalSteps(ATotalSteps), Runs(ARuns), Unit(AUnit),
      Start(std::chrono::steady_clock::now()) {
    // Started last, once the fields Loop reads are set. When not Enabled, Thread stays unjoinable
    // and Finish returns at once.
    if (Enabled)
        Thread = std::thread([this] { Loop(); });
}

// Holds Mutex except while waiting, so Done is tested under the lock. A spurious wake only redraws
// early.
void TProgressBar::Loop() {
    std::unique_lock lock(Mutex);
    while (!Done) {
        Draw();
        Wake.wait_for(lock, std::chrono::milliseconds(250));
    }
}

void TProgressBar::Draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::string line = "\r";
    line += ProgressLine(Control.StepsDone.load(), TotalSteps, seconds, Control.RunsDone.load(),
                         Runs, Unit);
    // Erases what a longer previous line left to the right.
    line += "\033[K";
    // write(2) rather than stdio: the main thread may print on stderr too.
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, line.data(), line.size());
}

// May be called again, as the destructor does: after the join Thread is no longer joinable.
void TProgressBar::Finish() {
    if (!Thread.joinable())
        return;
    {
        // Setting Done under Mutex keeps the wake-up from falling between Loop's test and its
        // wait. The lock must be released before the join, since Loop needs it to leave the wait.
        std::lock_guard lock(Mutex);
        Done = true;
    }
    Wake.notify_all();
    Thread.join();
    const char clear[] = "\r\033[K";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, clear, sizeof clear - 1);
}

} // namespace ambrevil::cli
