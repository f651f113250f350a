// SPDX-License-Identifier: MIT
#include "app/sweep_record.h"

#include "app/settings.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace ambrevil::app {
namespace {

// Keeps a text log of a sweep's progress and reads it back, so that a stopped sweep can be
// continued. A new log starts with this line, then the options and the summary's header; Add and
// AddSaved append one line at a time and sync it before they return. To continue, ReadSweepRecord
// loads the log, OptionsDiffer compares its options with the current ones, and Open with Continue
// cuts off an unfinished last line before more is appended. Finish deletes the log, while
// destroying the recorder without it leaves the log in place.
constexpr const char* kFirstLine = "ambrevil-sim sweep record\n";

// Reads errno, so it has to be called straight after the call that failed.
std::string Failure(const std::string& Path, const char* What) {
    return "cannot " + std::string(What) + " " + Quoted(Path) + ": " + std::strerror(errno);
}

// A write may take just part of the text, so the loop goes on from what was accepted, and retries
// when a signal interrupted it.
bool WriteAll(int Descriptor, const std::string& Text) {
    std::size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = write(Descriptor, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An option without a space, such as a flag, is its own name: find gives npos and substr takes the
// whole text.
std::string NameOf(const std::string& Option) {
    return Option.substr(0, Option.find(' '));
}

std::string ValueOf(const std::string& Option) {
    const std::size_t space = Option.find(' ');
    return space == std::string::npos ? "" : Option.substr(space + 1);
}

} // namespace

std::string SweepRecordPath(const std::string& SummaryPath) {
    return SummaryPath + ".progress";
}

std::string ReadSweepRecord(const std::string& Path, TSweepRecord& Out) {
    std::ifstream in(Path, std::ios::binary);
    if (!in.is_open())
        return Failure(Path, "read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.starts_with(kFirstLine))
        return Quoted(Path) + " is not a sweep's record";
    // Out is reset once the first line has been recognized; an error further down leaves it partly
    // filled.
    Out = {};
    std::size_t from = std::strlen(kFirstLine);
    std::size_t line = 1;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            break; // a row cut short by a stop: its world runs again
        const std::string row = text.substr(from, end + 1 - from);
        from = end + 1;
        ++line;
        // An empty Out.Header means the top of the record is still being read: lines with "--" are
        // options, and the first other line is the header. Options lose their newline, while the
        // header and rows keep theirs.
        if (Out.Header.empty() && row.starts_with("--")) {
            Out.Options.push_back(row.substr(0, row.size() - 1));
            continue;
        }
        if (Out.Header.empty()) {
            Out.Header = row;
            continue;
        }
        // Has to come before the number is parsed, as a checkpoint line does not start with a
        // digit.
        if (row.starts_with("saved ")) {
            std::istringstream words(row.substr(6));
            int64_t world = -1;
            TSavedPoint point;
            if (!(words >> world >> point.Step >> point.FoundTotal >> point.ReturnedTotal) ||
                world < 0 || point.Step <= 0)
                return Quoted(Path) + " line " + std::to_string(line) + ": not a checkpoint";
            // A later checkpoint of the same world replaces the earlier one, whereas emplace below
            // keeps the first row of a world.
            Out.Saved[world] = point;
            continue;
        }
        int64_t world = -1;
        const auto [stop, error] = std::from_chars(row.data(), row.data() + row.size(), world);
        if (error != std::errc{} || *stop != ',' || world < 0)
            return Quoted(Path) + " line " + std::to_string(line) +
                   ": does not start with a world's number";
        Out.Rows.emplace(world, row);
    }
    if (Out.Header.empty())
        return Quoted(Path) + " holds no summary's header";
    return {};
}

// Collects the option names of both lists in a set, so each is compared once and the differences
// come out sorted by name. The flag returned by find tells an option without a value from one that
// was not given: "--plain" against nothing reads "was '', now not given".
std::string OptionsDiffer(const std::vector<std::string>& Was,
                          const std::vector<std::string>& Now) {
    std::set<std::string> names;
    for (const auto* list : {&Was, &Now})
        for (const std::string& option : *list)
            names.insert(NameOf(option));
    const auto find = [](const std::vector<std::string>& List, const std::string& Name) {
        for (const std::string& option : List)
            if (NameOf(option) == Name)
                return std::pair{true, ValueOf(option)};
        return std::pair{false, std::string()};
    };
    std::string differences;
    for (const std::string& name : names) {
        const auto [wasGiven, was] = find(Was, name);
        const auto [nowGiven, now] = find(Now, name);
        if (wasGiven == nowGiven && was == now)
            continue;
        differences += (differences.empty() ? "" : "; ") + name + " was " +
                       (wasGiven ? Quoted(was) : std::string("not given")) + ", now " +
                       (nowGiven ? Quoted(now) : std::string("not given"));
    }
    return differences;
}

TSweepRecorder::~TSweepRecorder() {
    if (Descriptor >= 0)
        close(Descriptor);
}

std::string TSweepRecorder::Open(const std::string& Path, const std::vector<std::string>& Options,
                                 const std::string& Header, bool Continue) {
    Named = Path;
    // A continued record is opened for appending, so writes land at the new end after the cut
    // below; a new one empties what was there.
    Descriptor =
        open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (Continue ? O_APPEND : O_TRUNC), 0666);
    if (Descriptor < 0)
        return Failure(Path, "write");
    if (Continue) {
        // A row cut short by the stop is dropped, so that the rows after it stand on their own.
        std::ifstream in(Path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const std::size_t end = text.rfind('\n');
        // Keeps the text up to and including the last newline: "5,1\n6,2" is cut to "5,1\n".
        // Without a newline nothing is kept.
        if (ftruncate(Descriptor, end == std::string::npos ? 0 : static_cast<off_t>(end + 1)) != 0)
            return Failure(Path, "write");
        return {};
    }
    std::string text = kFirstLine;
    for (const std::string& option : Options)
        text += option + "\n";
    text += Header;
    if (!WriteAll(Descriptor, text) || fsync(Descriptor) != 0)
        return Failure(Path, "write");
    return {};
}

std::string TSweepRecorder::Add(const std::string& Row) {
    // Holds the lock over both the write and the sync, since WriteAll may need several writes and
    // rows of two threads could otherwise mix. Row must bring its own newline, or the next one
    // would run into it.
    const std::lock_guard lock(Mutex);
    if (!WriteAll(Descriptor, Row) || fsync(Descriptor) != 0)
        return Failure(Named, "write");
    return {};
}

// Writes the fields in the order ReadSweepRecord parses them. The lock is taken inside Add; taking
// it here as well would deadlock, as std::mutex is not recursive.
std::string TSweepRecorder::AddSaved(int64_t World, const TSavedPoint& Point) {
    return Add("saved " + std::to_string(World) + " " + std::to_string(Point.Step) + " " +
               std::to_string(Point.FoundTotal) + " " + std::to_string(Point.ReturnedTotal) + "\n");
}

std::string TSweepRecorder::Finish() {
    const std::lock_guard lock(Mutex);
    if (Descriptor >= 0 && close(Descriptor) != 0) {
        // Cleared after a failed close too, so that the destructor does not close the same number
        // again. The record then stays on disk.
        Descriptor = -1;
        return Failure(Named, "close");
    }
    Descriptor = -1;
    // A record that is already gone counts as removed.
    if (unlink(Named.c_str()) != 0 && errno != ENOENT)
        return Failure(Named, "remove");
    return {};
}

} // namespace ambrevil::app
