// SPDX-License-Identifier: MIT
#include "app/state/series_file.h"

#include "app/io/file_lock.h"
#include "app/io/output_file.h"
#include "app/state/step_record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace ambrevil::app {
namespace {

// Keeps a CSV series in step with a run's states: opening locks the file, then either begins it
// with a header or cuts an old one after the row of the world's step, and rows are then appended
// through a bare descriptor. KeptLength decides both for the check that changes nothing and for
// the real opening, so both refuse for the same reasons. A TSeriesFile shares one descriptor and
// one errno among its methods: Open has to succeed before Write, Sync or Close is called.
std::string Quoted(const std::string& Path) {
    return "'" + Path + "'";
}

// The values of a row of the series, or none when Line is not one.
std::optional<std::vector<int64_t>> RowValues(std::string_view Line) {
    std::vector<int64_t> values;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = Line.find(',', from);
        const std::string_view field = Line.substr(
            from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        int64_t value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        // from_chars stops at the first byte it cannot use, so the test of its end refuses "12x".
        // The test for an empty field refuses "1,,2" and a comma at the end.
        if (field.empty() || error != std::errc{} || end != field.data() + field.size())
            return std::nullopt;
        values.push_back(value);
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    return values;
}

// Where the rows of Path that World's run keeps end (the byte after the row of World's step, or
// after the header at step 0); 0 and why not when it cannot be continued; -1 when there is no
// series to continue (no file, or an empty one). A series of every Every-th step holds the rows
// of steps Every, 2 Every, ... and of the step its run ended at.
std::pair<int64_t, std::string> KeptLength(const std::string& Path, const TWorld& World,
                                           int32_t Every) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return {-1, ""};
        return {0, "cannot read " + Quoted(Path) + ": " + std::strerror(errno)};
    }
    // The header's last byte, its newline, is left out because getline gives lines without theirs.
    const std::string header(kCsvHeader, std::strlen(kCsvHeader) - 1);
    std::string line;
    if (!std::getline(in, line)) {
        if (in.bad())
            return {0, "cannot read " + Quoted(Path)};
        return {-1, ""}; // empty: nothing to keep
    }
    const std::string notOurs = Quoted(Path) + " is not the series of the state resumed: ";
    if (line != header)
        return {0, notOurs + "its first line is not the header '" + header + "'"};
    int64_t length = static_cast<int64_t>(line.size()) + 1;
    const int32_t last = World.StepCount;
    int32_t row = 0;
    // With Every 10 and last 25 the loop looks for steps 10, 20 and 25. At step 0 it does not run
    // and the header alone is kept. The sum is taken in 64 bits so that it cannot overflow before
    // it is held to last.
    for (int32_t step = std::min(Every, last), before = 0; before < last; before = step,
                 step = static_cast<int32_t>(std::min<int64_t>(int64_t{step} + Every, last))) {
        ++row;
        // A line that meets the end of the file had no newline: a row perhaps cut short, counted
        // as not there.
        if (!std::getline(in, line) || in.eof())
            return {0, notOurs + "it ends at step " + std::to_string(before) +
                           ", before the state's step " + std::to_string(last)};
        const std::optional<std::vector<int64_t>> values = RowValues(line);
        if (!values || values->size() != 7 || (*values)[0] != step)
            return {0, notOurs + "row " + std::to_string(row) + " is not step " +
                           std::to_string(step) + "'s"};
        length += static_cast<int64_t>(line.size()) + 1;
        // World holds the counts of its own step alone, so earlier rows are checked by number
        // only.
        if (step == last) {
            const TStepRecord now = RecordStep(World, {});
            const std::vector<int64_t>& v = *values;
            if (v[1] != now.Searching || v[2] != now.Carrying || v[5] != now.TotalChemical ||
                v[6] != now.DarkCells)
                return {0, notOurs + "its counts at step " + std::to_string(last) +
                               " are not the state's"};
        }
    }
    return {length, ""};
}

} // namespace

// A target with an error, or one that is not replaced, passes here with "".
std::string CheckSeriesToContinue(const std::string& Path, const TWorld& World, int32_t Every) {
    const TOutputTarget target = FindOutputTarget(Path);
    if (!target.Error.empty() || target.Kind != EOutputKind::Replace)
        return {};
    return KeptLength(target.Path, World, Every).second;
}

TSeriesFile::~TSeriesFile() {
    if (Descriptor >= 0)
        close(Descriptor);
}

// The file is opened without O_TRUNC, since its old rows must survive until the lock is held and
// KeptLength has read them.
std::string TSeriesFile::Open(const std::string& Path, const TWorld& World, bool Continue,
                              int32_t Every) {
    Named = Path;
    Error = 0;
    HeldElsewhere = false;
    const TOutputTarget target = FindOutputTarget(Path);
    if (!target.Error.empty())
        return "cannot write " + Quoted(Path) + ": " + target.Error;
    // Locked before anything is read or cut: the series of a run that still grows it is its own.
    Descriptor = open(target.Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (Descriptor < 0)
        return "cannot write " + Quoted(Path) + ": " + std::strerror(errno);
    if (LockFile(Descriptor) == ELock::Held) {
        close(Descriptor);
        Descriptor = -1;
        HeldElsewhere = true;
        return HeldByAnotherRun(Path);
    }
    // -1 stands for a new series; KeptLength gives it too when there is nothing to continue.
    int64_t keep = -1;
    if (Continue) {
        const auto [length, why] = KeptLength(target.Path, World, Every);
        if (!why.empty()) {
            close(Descriptor);
            Descriptor = -1;
            return why;
        }
        keep = length;
    }
    // The descriptor starts at offset 0 and does not append by itself, so it is moved to the new
    // end.
    if (ftruncate(Descriptor, std::max<int64_t>(keep, 0)) != 0 ||
        lseek(Descriptor, std::max<int64_t>(keep, 0), SEEK_SET) < 0)
        Error = errno;
    else if (keep < 0)
        Write(kCsvHeader);
    return Error == 0 ? "" : "cannot write " + Quoted(Path) + ": " + std::strerror(Error);
}

// write may take only a part, so the loop goes on from done.
void TSeriesFile::Write(const std::string& Rows) {
    std::size_t done = 0;
    while (Error == 0 && done < Rows.size()) {
        const ssize_t n = write(Descriptor, Rows.data() + done, Rows.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Error = errno;
        else
            done += static_cast<std::size_t>(n);
    }
}

std::string TSeriesFile::Sync() {
    if (Error == 0 && fsync(Descriptor) != 0)
        Error = errno;
    return Error == 0 ? "" : "cannot write " + Quoted(Named) + ": " + std::strerror(Error);
}

// The descriptor is closed even when Sync failed, and Sync's reason wins. Setting it to -1 keeps
// the destructor from closing it again.
std::string TSeriesFile::Close() {
    std::string why = Sync();
    if (close(Descriptor) != 0 && why.empty())
        why = "cannot write " + Quoted(Named) + ": " + std::strerror(errno);
    Descriptor = -1;
    return why;
}

} // namespace ambrevil::app
