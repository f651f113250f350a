// SPDX-License-Identifier: MIT
#include "app/sweep_record.h"

#include "app/io/checksum.h"
#include "app/io/file_lock.h"
#include "app/settings.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrevil::app {
namespace {

// Each constant that ends in a line feed is compared with a whole line as TLineReader returns it,
// end included, so a longer first line that merely starts the same is not accepted. Begin writes
// kFirstLine and kIdentityLine; kEarlierFirstLine is only recognised, to give a clearer refusal.
constexpr std::string_view kFirstLine = "ambrevil-sim sweep record 2\n";
constexpr std::string_view kEarlierFirstLine = "ambrevil-sim sweep record\n";
constexpr std::string_view kIdentityLine = "identity ";

// The reason comes from errno, so this has to be called before another system call can overwrite
// it.
std::string Failure(const std::string& Path, const char* What) {
    return "cannot " + std::string(What) + " " + Quoted(Path) + ": " + std::strerror(errno);
}

// A write may take only part of the text, so the loop goes on from the bytes already taken; a call
// interrupted by a signal before writing anything is repeated.
bool WriteAll(int Descriptor, std::string_view Text) {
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

// Text with its check: " " and the CRC-32 of Text continued from Crc, and the line's end.
std::string Checked(std::string_view Text, uint32_t Crc) {
    // The check covers Text alone, not the space before the digits, which is also how SplitCheck
    // hands the text back.
    return std::string(Text) + " " + HexDigits(Crc32(Text, Crc), 8) + "\n";
}

// Reads the whole lines of a file, in pieces, so that a record long with checkpoints is never
// held whole.
class TLineReader {
public:
    explicit TLineReader(int ADescriptor) : Descriptor(ADescriptor) {}
    // The next whole line, with its end; false at the end (a last line without an end is left).
    bool Next(std::string& Line) {
        for (;;) {
            if (const std::size_t end = Buffer.find('\n', From); end != std::string::npos) {
                Line.assign(Buffer, From, end + 1 - From);
                From = end + 1;
                Offset += Line.size();
                return true;
            }
            // No line end is left in the buffer, so the lines handed out are dropped and the
            // unfinished piece moves to the front, where the next read extends it.
            Buffer.erase(0, From);
            From = 0;
            char piece[1 << 16];
            // pread takes its own offset and leaves the descriptor's file position alone, which is
            // why Begin and Continue set the position before anything is written.
            const ssize_t n = pread(Descriptor, piece, sizeof piece, static_cast<off_t>(Read));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                Error = errno;
                return false;
            }
            if (n == 0)
                return false;
            Read += static_cast<uint64_t>(n);
            Buffer.append(piece, static_cast<std::size_t>(n));
        }
    }
    // Counts only lines handed out, not all bytes read: for a file holding "ab\ncd" it ends at 3,
    // although 5 bytes were read.
    uint64_t WholeLinesEnd() const { return Offset; }
    int Error = 0;

private:
    int Descriptor;
    std::string Buffer;
    std::size_t From = 0;
    uint64_t Read = 0;
    uint64_t Offset = 0;
};

// The text and check of a checked line (with its end); false when it has no check.
bool SplitCheck(const std::string& Line, std::string_view& Text, uint32_t& Crc) {
    const std::size_t space = Line.rfind(' ');
    // The last space, 8 digits and the line end make exactly 10 characters. The parse below must
    // also use up all 8 digits, so a stray character among them fails.
    if (space == std::string::npos || Line.size() - space != 10)
        return false;
    const auto [end, error] =
        std::from_chars(Line.data() + space + 1, Line.data() + space + 9, Crc, 16);
    Text = std::string_view(Line).substr(0, space);
    return error == std::errc{} && end == Line.data() + space + 9;
}

} // namespace

std::string SweepRecordPath(const std::string& SummaryPath) {
    return SummaryPath + ".progress";
}

TSweepRecord::~TSweepRecord() {
    Release();
}

// An empty result has two meanings, told apart by Found: the record is open and locked, or no file
// exists at Path. Descriptor is set only in the first case.
std::string TSweepRecord::Take(const std::string& Path, bool& Found) {
    Named = Path;
    Found = false;
    // Locked where it is: a record removed or replaced between the opening and the lock is
    // opened again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int descriptor = open(Path.c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0)
            return errno == ENOENT ? "" : Failure(Path, "open");
        if (LockFile(descriptor) == ELock::Held) {
            close(descriptor);
            return HeldByAnotherRun(Path);
        }
        struct stat open {};
        struct stat named {};
        // The lock belongs to the opened file, not to its name. Equal device and inode numbers
        // show that Path still leads to the file that was locked.
        if (fstat(descriptor, &open) == 0 && stat(Path.c_str(), &named) == 0 &&
            open.st_dev == named.st_dev && open.st_ino == named.st_ino) {
            Descriptor = descriptor;
            Found = true;
            return {};
        }
        close(descriptor);
    }
    return Failure(Path, "open");
}

std::string TSweepRecord::Read(TRecordContents& Out) {
    Out = {};
    TLineReader lines(Descriptor);
    std::string line;
    const auto at = [this](std::size_t Line) {
        return Quoted(Named) + " line " + std::to_string(Line);
    };
    if (!lines.Next(line))
        return lines.Error != 0 ? Failure(Named, "read") : ""; // begun by a run stopped at once
    if (line == kEarlierFirstLine)
        return Quoted(Named) + " is the record of an earlier ambrevil-sim, whose lines carry no "
                               "checks; remove it to run the sweep from its start";
    if (line != kFirstLine)
        return Quoted(Named) + " is not a sweep's record";
    // Gathers the same bytes over which Begin computed its CRC: first line, options and header,
    // each with its line end.
    std::string identity = line;
    std::size_t number = 1;
    // The identity, then the header, up to the check of both.
    while (lines.Next(line)) {
        ++number;
        // In "identity 0a1b2c3d" the digits are the check of the lines before it, not of the word
        // "identity", so they are compared with the gathered text.
        if (line.starts_with(kIdentityLine)) {
            std::string_view text;
            uint32_t crc = 0;
            if (!SplitCheck(line, text, crc) || text != "identity" || crc != Crc32(identity) ||
                Out.Header.empty())
                return at(number) + ": the record's identity fails its check (edited or "
                                    "damaged); remove the record to run the sweep from its start";
            IdentityCrc = crc;
            Out.Started = true;
            break;
        }
        identity += line;
        // Options come first; the first line without "--" is taken as the header, and any further
        // line before the identity is refused.
        if (line.starts_with("--") && Out.Header.empty())
            Out.Identity.push_back(line.substr(0, line.size() - 1));
        else if (Out.Header.empty())
            Out.Header = line;
        else
            return at(number) + ": not an option, a header or the identity's check";
    }
    KeptBytes = lines.WholeLinesEnd();
    if (!Out.Started) {
        Out = {}; // stopped while it was being begun: nothing was recorded
        return lines.Error != 0 ? Failure(Named, "read") : "";
    }
    while (lines.Next(line)) {
        ++number;
        std::string_view text;
        uint32_t crc = 0;
        // The CRC starts from IdentityCrc, so a line copied from a record with another identity
        // fails even when its own text is intact.
        if (!SplitCheck(line, text, crc) || Crc32(text, IdentityCrc) != crc)
            return at(number) + ": its check fails (the line was edited or damaged, or is of "
                                "another sweep); remove the line (its world then runs again) "
                                "or the record";
        // For example, "saved 3 500 12 7" is world 3 at step 500, with 12 found and 7 returned.
        if (text.starts_with("saved ")) {
            std::istringstream words{std::string(text.substr(6))};
            int64_t world = -1;
            TSavedPoint point;
            if (!(words >> world >> point.Step >> point.Totals.FoundResource >>
                  point.Totals.ReturnedHome) ||
                world < 0 || point.Step <= 0)
                return at(number) + ": not a checkpoint";
            // Lines are read in the order they were added, so a later checkpoint of the same world
            // replaces the earlier one.
            Out.Saved[world] = point;
            continue;
        }
        int64_t world = -1;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), world);
        // The end is tested before *stop is read, since a text of digits alone leaves nothing to
        // look at.
        if (error != std::errc{} || stop == text.data() + text.size() || *stop != ',' || world < 0)
            return at(number) + ": does not start with a world's number";
        if (Out.Rows.contains(world))
            return at(number) + ": world " + std::to_string(world) + " is completed twice";
        Out.Rows.emplace(world, TRecordedRow{number, std::string(text)});
    }
    // Next returns false both at the end and on a failed read; only Error tells them apart.
    if (lines.Error != 0)
        return Failure(Named, "read");
    KeptBytes = lines.WholeLinesEnd();
    return {};
}

std::string TSweepRecord::Begin(const std::string& Path, const std::vector<std::string>& Identity,
                                const std::string& Header) {
    Named = Path;
    if (Descriptor < 0) {
        Descriptor = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (Descriptor < 0)
            return Failure(Path, "write");
        // The file was opened without truncating it, so a record held by another run keeps its
        // contents when this run is refused.
        if (LockFile(Descriptor) == ELock::Held) {
            close(Descriptor);
            Descriptor = -1;
            return HeldByAnotherRun(Path);
        }
    }
    std::string text(kFirstLine);
    for (const std::string& option : Identity)
        text += option + "\n";
    // Header must bring its own line end, as the one Read returns does; the options get theirs
    // here.
    text += Header;
    IdentityCrc = Crc32(text);
    text += std::string(kIdentityLine) + HexDigits(IdentityCrc, 8) + "\n";
    // Truncating does not move the file position, so it is also set back to 0 before writing.
    if (ftruncate(Descriptor, 0) != 0 || lseek(Descriptor, 0, SEEK_SET) != 0 ||
        !WriteAll(Descriptor, text) || fsync(Descriptor) != 0)
        return Failure(Path, "write");
    return {};
}

std::string TSweepRecord::Continue() {
    // Relies on KeptBytes from a preceding Read. The position then goes to the new end, where Add
    // writes.
    if (ftruncate(Descriptor, static_cast<off_t>(KeptBytes)) != 0 ||
        lseek(Descriptor, 0, SEEK_END) < 0)
        return Failure(Named, "write");
    return {};
}

std::string TSweepRecord::Add(std::string_view Text) {
    const std::string line = Checked(Text, IdentityCrc);
    // Held over both the write and the sync, so lines from different threads cannot mix.
    const std::lock_guard lock(Mutex);
    if (!WriteAll(Descriptor, line) || fsync(Descriptor) != 0)
        return Failure(Named, "write");
    return {};
}

std::string TSweepRecord::AddRow(std::string_view Row) {
    return Add(Row);
}

std::string TSweepRecord::AddSaved(int64_t WorldIndex, const TSavedPoint& Point) {
    // The order of the fields must match the order in which Read extracts them.
    return Add("saved " + std::to_string(WorldIndex) + " " + std::to_string(Point.Step) + " " +
               std::to_string(Point.Totals.FoundResource) + " " +
               std::to_string(Point.Totals.ReturnedHome));
}

std::string TSweepRecord::Finish() {
    const std::lock_guard lock(Mutex);
    // Removed while it is still held, so that no second run takes it in between.
    if (unlink(Named.c_str()) != 0 && errno != ENOENT)
        return Failure(Named, "remove");
    const int descriptor = Descriptor;
    // Cleared before the close is checked, so that the destructor does not close the same
    // descriptor again, even after a failure.
    Descriptor = -1;
    if (descriptor >= 0 && close(descriptor) != 0)
        return Failure(Named, "close");
    return {};
}

// May be called repeatedly: once Descriptor is -1 it does nothing.
void TSweepRecord::Release() {
    if (Descriptor >= 0)
        close(Descriptor);
    Descriptor = -1;
}

} // namespace ambrevil::app
