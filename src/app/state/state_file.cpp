// SPDX-License-Identifier: MIT
#include "app/state/state_file.h"

#include "app/io/gzip_stream.h"
#include "app/state/state_read.h"
#include "app/state/state_write.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ambrevil::app {
namespace {

// Moves a world's state to and from a file as a stream. Writing runs from WriteState through an
// optional gzip sink and TFileSink into a TOutputFile, which Commit or Fail then ends; reading
// runs from a descriptor through TFileSource and an optional gzip source into LoadState. The
// layers inside report trouble by throwing, and WriteStateFile and LoadStateFile turn that into a
// one-line message.
constexpr std::size_t kBufferBytes = 1 << 18;

// Hands what it takes to an open output file.
class TFileSink final : public TByteSink {
public:
    explicit TFileSink(TOutputFile& AFile) : File(AFile) {}

private:
    // TOutputFile keeps its failure to itself, so the throw is what stops WriteState from
    // producing the rest of the text.
    void Take(const char* Data, std::size_t Size) override {
        File.Write(Data, Size);
        if (File.Failed())
            throw TSinkStopped("the write failed");
    }
    TOutputFile& File;
};

// Whether a call that a signal interrupted should be given up: ShouldStop says so.
bool GivesUp(const TStopCheck& ShouldStop) {
    // An empty ShouldStop never gives up, so the interrupted call is made again.
    return ShouldStop && ShouldStop();
}

// A buffer refilled from a file descriptor (closed with the source when Owns).
class TFileSource final : public TByteSource {
public:
    TFileSource(int ADescriptor, bool AOwns, const TStopCheck& AShouldStop);
    ~TFileSource() override;
    bool Refill() override;

private:
    std::unique_ptr<char[]> Buffer;
    int Descriptor;
    bool Owns;
    // Held by reference: the caller's check has to outlive the source.
    const TStopCheck& ShouldStop;
};

TFileSource::TFileSource(int ADescriptor, bool AOwns, const TStopCheck& AShouldStop)
    : Buffer(std::make_unique<char[]>(kBufferBytes)), Descriptor(ADescriptor), Owns(AOwns),
      ShouldStop(AShouldStop) {}

TFileSource::~TFileSource() {
    if (Owns)
        close(Descriptor);
}

bool TFileSource::Refill() {
    // Bytes not yet consumed stay in the buffer, and read fills only the room after them.
    char* at = KeepUnread(Buffer.get());
    const std::size_t room = kBufferBytes - static_cast<std::size_t>(at - Buffer.get());
    for (;;) {
        const ssize_t got = read(Descriptor, at, room);
        if (got < 0) {
            const int error = errno; // before ShouldStop, which may change it
            if (error == EINTR && !GivesUp(ShouldStop))
                continue;
            throw TSourceError(std::strerror(error), error);
        }
        // A read of 0 bytes is the end of the input and gives false.
        Limit = at + got;
        return got > 0;
    }
}

} // namespace

std::string WriteStateFile(const TWorld& World, const std::string& Path,
                           const TStopCheck& ShouldStop, const TStepValues* StepValues) {
    TOutputFile file;
    if (std::string why = file.Open(Path, ShouldStop); !why.empty())
        return why;
    try {
        TFileSink sink(file);
        // The stop check goes to the sink that WriteState writes to, and Finish comes before
        // Commit so that the sink has handed on its last bytes when the file is completed.
        if (IsGzipName(Path)) {
            TGzipSink gzip(sink);
            gzip.StopWhen(ShouldStop);
            WriteState(World, gzip, StepValues);
            gzip.Finish();
        } else {
            sink.StopWhen(ShouldStop);
            WriteState(World, sink, StepValues);
            sink.Finish();
        }
    } catch (const TSinkStopped& stopped) {
        // A failed write is the file's to report; anything else ends it with its own reason.
        return file.Failed() ? file.Commit() : file.Fail(stopped.what());
    } catch (const std::bad_alloc&) {
        return file.Fail("out of memory");
    } catch (const std::runtime_error& error) {
        return file.Fail(error.what());
    }
    return file.Commit();
}

std::string LoadStateData(TByteSource& Source, TWorld& World, const TStateLimits& Limits,
                          TStepValues* StepValues) {
    if (TGzipSource::Starts(Source)) {
        TGzipSource gzip(Source);
        return LoadState(gzip, World, Limits, StepValues);
    }
    return LoadState(Source, World, Limits, StepValues);
}

std::string LoadStateFile(const std::string& Path, TWorld& World, const TStateLimits& Limits,
                          int* SystemError, const TStopCheck& ShouldStop, TStepValues* StepValues) {
    if (SystemError != nullptr)
        *SystemError = 0;
    const bool standard = Path == "-";
    const std::string named = standard ? "standard input" : "'" + Path + "'";
    int descriptor = STDIN_FILENO;
    int openError = 0;
    // Opening a FIFO waits for its writer.
    while (!standard) {
        descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        openError = descriptor < 0 ? errno : 0;
        // Only an open broken off by a signal is tried again; success and every other error leave
        // the loop.
        if (openError != EINTR || GivesUp(ShouldStop))
            break;
    }
    if (descriptor < 0) {
        if (SystemError != nullptr)
            *SystemError = openError;
        return "cannot read " + named + ": " + std::strerror(openError);
    }
    try {
        // Standard input is not owned, so it stays open after the load.
        TFileSource file(descriptor, !standard, ShouldStop);
        const std::string why = LoadStateData(file, World, Limits, StepValues);
        // A state that was read but refused leaves SystemError at 0, which tells a caller it apart
        // from a file that could not be read.
        return why.empty() ? why : named + ": " + why;
    } catch (const TSourceError& error) {
        if (SystemError != nullptr)
            *SystemError = error.SystemError;
        return "cannot read " + named + ": " + error.what();
    }
}

} // namespace ambrevil::app
