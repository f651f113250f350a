// SPDX-License-Identifier: MIT
#include "app/memory_estimate.h"

#include "app/run_options.h"
#include "simulation/band_step.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace ambrevil::app {
namespace {

// The program, its libraries and the per-run bookkeeping, beside the worlds.
constexpr uint64_t kBaseBytes = 64ull << 20;
// Each run's result and summary line, kept until the batch ends.
constexpr uint64_t kRunBytes = 512;

} // namespace

// Adds to the five-argument overload what depends on the thread count. CheckMemory multiplies the
// result by the number of worlds held at once.
uint64_t WorldBytes(const TRunOptions& Options) {
    const TSetupValues& s = Options.Setup;
    const uint64_t world = WorldBytes(s.CellSize, s.PanelWidth, s.PanelHeight, s.NumberOfAgents,
                                      !Options.PngPath.empty());
    // Returns before the grid shape is asked for, so TGridShape::For sees no cell size below 1,
    // and the agent count cast to unsigned below is positive.
    if (s.CellSize < 1 || s.NumberOfAgents < 1)
        return world;
    // A step on several threads keeps the agents in its bands too.
    const auto cells =
        static_cast<int64_t>(TGridShape::For(s.CellSize, s.PanelWidth, s.PanelHeight).CellCount());
    return StepThreads(Options.Threads, s.NumberOfAgents, cells) > 1
               ? world + TBandSteps::kBytesPerAgent * static_cast<uint64_t>(s.NumberOfAgents)
               : world;
}

// A limit of 0 means "none" and is passed over, so it can't win as the smallest: {16, 0, 4, 0}
// gives 4. With no limit at all the result is 0 again.
uint64_t LowestLimit(std::initializer_list<uint64_t> Limits) {
    uint64_t lowest = 0;
    for (const uint64_t limit : Limits)
        if (limit > 0 && (lowest == 0 || limit < lowest))
            lowest = limit;
    return lowest;
}

// Returns 0 when no limit could be found, which CheckMemory and CheckSeriesMemory take as
// permission for any size.
uint64_t MachineMemoryBytes() {
#if defined(__EMSCRIPTEN__)
    // In the browser there are no such files to read; the page's own memory limit holds, and an
    // allocation past it fails as any other.
    return 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; cast unchecked, that would become an enormous size.
    const uint64_t physical = pages > 0 && pageSize > 0
                                  ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                  : 0;
    // A container's limit (control groups v2, then v1); "max" reads as none.
    const auto groupLimit = [](const char* Path) -> uint64_t {
        std::ifstream in(Path);
        unsigned long long value = 0;
        // A file that is absent fails the read just as "max" does, so both paths can be tried on
        // any system. A v1 group without a limit holds a huge number instead, which loses to the
        // physical memory in LowestLimit.
        return in >> value ? value : 0;
    };
    rlimit as{};
    // The soft limit is the one the kernel enforces. RLIM_INFINITY becomes 0 to fit LowestLimit's
    // meaning of none.
    const uint64_t addressSpace =
        getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY ? as.rlim_cur : 0;
    return LowestLimit({physical, groupLimit("/sys/fs/cgroup/memory.max"),
                        groupLimit("/sys/fs/cgroup/memory/memory.limit_in_bytes"), addressSpace});
#endif
}

uint64_t SeriesBytes(int64_t Rows) {
    // step, searching, carrying, found_resource, returned_home; total_chemical, dark_cells
    constexpr uint64_t kRowBytes = 5 * sizeof(int32_t) + 2 * sizeof(int64_t);
    // A row takes 5 * 4 + 2 * 8 = 36 bytes, so a million rows take 36,000,000. A negative count is
    // taken as 0, since the cast would wrap it to a huge one.
    return static_cast<uint64_t>(std::max<int64_t>(Rows, 0)) * kRowBytes;
}

std::string CheckSeriesMemory(int64_t Rows, uint64_t Limit) {
    const uint64_t need = SeriesBytes(Rows);
    // A need exactly equal to the limit still passes.
    if (Limit == 0 || need <= Limit)
        return {};
    return "a series of " + std::to_string(Rows) + " rows needs about " + Gibibytes(need) +
           ", more than the " + Gibibytes(Limit) + " of memory this machine has";
}

TStateLimits StateLimitsOfThisMachine() {
    // The values are matched by position, so their order must follow what TStateLimits expects.
    return {SettingNamed("cell-size").Range,
            SettingNamed("width").Range,
            SettingNamed("height").Range,
            SettingNamed("agents").Range,
            MachineMemoryBytes(),
            SettingNamed("angle").Range,
            SettingNamed("wiggle").Range,
            SettingNamed("mark").Range,
            SettingNamed("evaporation").Range};
}

std::string CheckMemory(const TRunOptions& Options, int32_t Worlds, uint64_t Limit,
                        ENaming Naming) {
    const uint64_t world = WorldBytes(Options);
    // Counts below 1 are taken as 1. Four worlds of 1 GiB and 1000 runs need 64 MiB + 4 GiB +
    // 512,000 bytes.
    const uint64_t need = kBaseBytes + world * static_cast<uint64_t>(std::max(Worlds, 1)) +
                          kRunBytes * static_cast<uint64_t>(std::max(Options.Runs, 1));
    if (Limit == 0 || need <= Limit)
        return {};
    // Jobs are named only when several worlds are held at once, as otherwise running fewer would
    // save nothing.
    const std::string what = CalledAs(Worlds > 1 ? "width, height, cell-size, agents, jobs"
                                                 : "width, height, cell-size, agents",
                                      Naming);
    std::string count = Worlds > 1 ? " (" + std::to_string(Worlds) + " worlds at once, " +
                                         Gibibytes(world) + " each)"
                                   : "";
    return what + ": the run needs about " + Gibibytes(need) + count + ", more than the " +
           Gibibytes(Limit) + " of memory this machine has; choose a smaller grid, fewer " +
           "agents" + (Worlds > 1 ? " or fewer " + CalledAs("jobs", Naming) : "");
}

} // namespace ambrevil::app
