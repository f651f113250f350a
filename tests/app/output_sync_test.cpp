// SPDX-License-Identifier: MIT
// A replaced file must survive a power cut whole: its data synced before the rename that gives it
// its name, and the folder that holds the name synced after. The C library's fsync and rename
// are wrapped at link time (-Wl,--wrap) to record the calls in order.
#include "app/io/output_file.h"
#include "app/run.h"
#include "app/state/state_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Calls;

std::string NameOf(const char* Path) {
    const std::string path = Path;
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

extern "C" {
int __real_fsync(int Descriptor);
int __real_rename(const char* From, const char* To);

int __wrap_fsync(int Descriptor) {
    char path[PATH_MAX] = "";
    const ssize_t size =
        readlink(("/proc/self/fd/" + std::to_string(Descriptor)).c_str(), path, sizeof path - 1);
    path[size > 0 ? size : 0] = 0;
    struct stat info {};
    fstat(Descriptor, &info);
    Calls.push_back(S_ISDIR(info.st_mode) ? std::string("fsync folder ") + path
                                          : "fsync " + NameOf(path));
    return __real_fsync(Descriptor);
}

int __wrap_rename(const char* From, const char* To) {
    Calls.push_back("rename " + NameOf(From) + " " + NameOf(To));
    return __real_rename(From, To);
}
}

namespace ambrevil::app {
namespace {

class OutputSync : public TTempFolderTest {
protected:
    // The calls that make Name durable, once written under the temporary Temporary.
    std::vector<std::string> Durable(const std::string& Temporary, const std::string& Name) const {
        return {"fsync " + Temporary, "rename " + Temporary + " " + Name,
                "fsync folder " + Dir.string()};
    }
    // The temporary the first recorded call synced.
    static std::string FirstSynced() {
        return Calls.empty() ? "" : Calls.front().substr(std::string("fsync ").size());
    }
};

TEST_F(OutputSync, AFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
    Calls.clear();
    ASSERT_EQ(WriteOutputFile(Path("counts.csv"), "step\n"), "");
    const std::string temporary = FirstSynced();
    EXPECT_TRUE(temporary.starts_with(".counts.csv.") && temporary.ends_with(".tmp")) << temporary;
    EXPECT_EQ(Calls, Durable(temporary, "counts.csv"));

    // A device is not replaced, and not synced.
    Calls.clear();
    ASSERT_EQ(WriteOutputFile("/dev/null", "x"), "");
    EXPECT_TRUE(Calls.empty());
}

// Every checkpoint of a run and its last state, each made durable before the run goes on.
TEST_F(OutputSync, EveryCheckpointIsDurable) {
    TRunOptions options;
    options.Setup.NumberOfAgents = 20;
    options.Steps = 5;
    options.CheckpointEvery = 2;
    options.RandomizeSeed = 1;
    options.DumpPath = Path("state.json.gz");
    Calls.clear();
    TRunControl control;
    ASSERT_TRUE(RunOne(options, 0, 1, control).Completed);
    ASSERT_EQ(Calls.size(), 9u); // steps 2 and 4, and the end
    for (std::size_t k = 0; k < 3; ++k) {
        const std::vector<std::string> calls(Calls.begin() + 3 * k, Calls.begin() + 3 * k + 3);
        const std::string temporary = calls.front().substr(std::string("fsync ").size());
        EXPECT_EQ(calls, Durable(temporary, "state.json.gz")) << k;
    }
}

} // namespace
} // namespace ambrevil::app
