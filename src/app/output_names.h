// SPDX-License-Identifier: MIT
// The files a job writes, checked before any world runs: the fields of each name, that each world
// (or run) has files of its own, that no two outputs, of one world or of two, write one file, and
// that the folders can be written. The names of every world are kept as digests, so that a sweep
// of a million worlds costs megabytes, by which the temporaries that killed runs left beside those
// files are found and removed.
#pragma once

#include "app/run_options.h"
#include "app/settings.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ambrevil::app {

// "world 3 (mark 10)" of a sweep, "run 3" of a batch, "the run" alone.
std::string WorldName(const TRunOptions& Options, int64_t WorldIndex);

class TOutputNames {
public:
    // Checks the names of Options' outputs for every world of its sweep (Options.LastWorld
    // resolved, a resumed run's world as world 0), the options named as Naming calls them. ""
    // when they can all be written, each to a file of its own; else why not.
    std::string Check(const TRunOptions& Options, ENaming Naming);

    // Removes the temporaries of the job's files that killed runs left (app/io/output_file.h).
    int RemoveLeftovers() const;

private:
    // A name of one world's output, as a digest of its whole path.
    struct TName {
        uint64_t Digest = 0;
        int32_t WorldIndex = -1; // -1: an output of the whole job (a sweep has at most 10^6)
        uint8_t Output = 0;      // its place in Outputs
    };
    // Path as one name of its file: absolute, without "." and ".." parts or doubled slashes.
    std::string Normal(const std::string& Path) const;
    // The output's name of one world, with its fields filled in ({step} left for frames).
    std::string NameOf(const TName& Name) const;
    std::string CheckFields() const;
    std::string CheckOwnNames() const;
    std::string CheckFolders();
    std::string Collision(const TName& A, const TName& B, const std::string& Path) const;
    bool Holds(const std::string& Path) const;

    struct TOutput {
        const char* Option;
        const std::string* Pattern;
        bool PerWorld;
    };
    const TRunOptions* Options = nullptr;
    ENaming Naming = ENaming::Option;
    std::vector<TOutput> Outputs;
    std::vector<TName> Names; // sorted by digest
    std::set<std::string> Folders;
    std::string Cwd; // the folder relative names start from
};

} // namespace ambrevil::app
