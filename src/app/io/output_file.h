// SPDX-License-Identifier: MIT
// Where the runner's files go, and writing them so that a reader sees a file complete or not at
// all. A regular file (or a new name) is written under a temporary name beside it and renamed
// over it when complete; a symbolic link is followed and the file it leads to is replaced the
// same way, so the link stays. Devices, pipes and standard output ("-") cannot be replaced: their
// bytes are written straight to them as they are produced.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ambrevil::app {

// The name that stands for standard output.
inline constexpr const char* kStandardOutputName = "-";

enum class EOutputKind {
    Replace,  // a regular file or a new name: temporary and rename
    Stream,   // a device or a pipe (FIFO), opened by its name
    Standard, // standard output or standard error, written through the open descriptor
};

struct TOutputTarget {
    EOutputKind Kind = EOutputKind::Replace;
    std::string Path;    // Replace: the file the name leads to after its links; Stream: the name
    int Descriptor = -1; // Standard: STDOUT_FILENO or STDERR_FILENO
    bool Fifo = false;   // Stream: a FIFO, which waits for its reader
    std::string Error;   // why nothing can be written there ("it is a folder", ...); else ""
};

// What Path names: "-" is standard output, and so is any name of the same file (/dev/stdout, or
// the file standard output was redirected to), which is then written through the descriptor
// rather than reopened or replaced.
TOutputTarget FindOutputTarget(const std::string& Path);

// Whether what is written to Path lands on standard output.
bool GoesToStandardOutput(const std::string& Path);

// Asked while waiting for a pipe's reader, to come or to read; true gives up the wait.
using TStopCheck = std::function<bool()>;

// One output, written piece by piece. A replaced file is a hidden temporary until Commit renames
// it over its target; anything that ends it otherwise (an error, a stop, the destructor) removes
// the temporary, and while it is written it is locked, so that it is told from one a killed run
// left (RemoveLeftoverTemporaries). A stream receives each piece when it is written.
class TOutputFile {
public:
    TOutputFile() = default;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;
    ~TOutputFile() { Abandon(); }

    // Opens Path as FindOutputTarget describes it; on failure returns why, else "". Opening a
    // FIFO waits for its reader, as long as ShouldStop (when given) says false.
    std::string Open(const std::string& Path, const TStopCheck& ShouldStop = {});
    bool IsOpen() const { return Descriptor >= 0; }
    // The first failure is kept, and later writes skipped; Commit reports it. Writing to a FIFO
    // waits for its reader, as long as the ShouldStop given to Open says false.
    void Write(const char* Data, std::size_t Size);
    void Write(const std::string& Text) { Write(Text.data(), Text.size()); }
    // Whether a write has failed (a full device, a pipe whose reader left).
    bool Failed() const { return Error != 0; }
    // Completes the output: a temporary is synced to the disk, renamed over its target, and the
    // folder synced, so that after a crash or a power cut the name holds the old file or the
    // whole new one; a stream is closed. On failure removes the temporary and returns why, else
    // "".
    std::string Commit();
    // Closes and removes the temporary, if any. What a stream received stays there.
    void Abandon();
    // Abandons the output for a reason of the writer's (Why), and returns the message naming it.
    std::string Fail(const std::string& Why);

private:
    std::string Named;     // as given, for messages
    std::string Target;    // Replace: the file renamed over
    std::string Temporary; // Replace: the hidden file written until Commit
    int Descriptor = -1;
    bool OwnsDescriptor = false;
    int Error = 0;
    TStopCheck StopCheck; // a FIFO: asked while its reader is behind; true gives up the write
    bool Stopped = false; // the write was given up so
};

// Writes Content to Path as TOutputFile does; on failure returns why, else "".
std::string WriteOutputFile(const std::string& Path, const std::string& Content,
                            const TStopCheck& ShouldStop = {});

// Whether Path can be written, without writing to it: for a file (or a new name), a temporary is
// created beside where it will be and removed; a device or a FIFO is only checked for permission
// (a probe beside a device node would be litter in /dev, and opening a FIFO would wait for a
// reader). Returns why not (the folder is missing or not writable, Path names a folder or a
// socket, standard output is closed), else "".
std::string CheckWritable(const std::string& Path);

// Removes the temporaries that runs which were killed left beside their files in Folder ("" for
// the current one): those of the files whose names Ours accepts (a name in the folder), whose
// process is gone and which no open file still locks, as a writer does its temporary. A temporary
// whose name was cut to fit the file system's limit names its file only in part, and is left.
// Returns how many were removed.
int RemoveLeftoverTemporaries(const std::string& Folder,
                              const std::function<bool(const std::string& Name)>& Ours);

// Whether two names lead to one file that both would write, so that one output would replace or
// run into the other: the same regular file (or new name) after every link and folder link, the
// same FIFO, or standard output twice. A device such as /dev/null takes any number of outputs.
bool SameOutputFile(const std::string& A, const std::string& B);

} // namespace ambrevil::app
