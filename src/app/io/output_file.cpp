// SPDX-License-Identifier: MIT
#include "app/io/output_file.h"

#include "app/io/file_lock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace ambrevil::app {
namespace {

std::string FolderOf(const std::string& Path) {
    const std::size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? "" : Path.substr(0, slash + 1);
}

// "'Named'", or "'Named' (a link to 'Target')" when links lead elsewhere; "standard output" for
// "-".
std::string Shown(const std::string& Named, const std::string& Target) {
    if (Named == kStandardOutputName)
        return "to standard output";
    std::string shown = "'" + Named + "'";
    if (!Target.empty() && Target != Named)
        shown += " (a link to '" + Target + "')";
    return shown;
}

std::string CannotWrite(const std::string& Named, const std::string& Target,
                        const std::string& Why) {
    return "cannot write " + Shown(Named, Target) + ": " + Why;
}

std::string CannotWrite(const std::string& Named, const std::string& Target, int Error) {
    return CannotWrite(Named, Target, std::strerror(Error));
}

// Follows the links of Path's last part to what they lead to (which need not exist: a dangling
// link's target is where a new file goes). Relative links count from the link's own folder. On
// failure returns errno, else 0.
int ResolveLinks(const std::string& Path, std::string& Resolved) {
    std::string at = Path;
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return errno;
            Resolved = at;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            Resolved = at;
            return 0;
        }
        std::string link(4096, '\0');
        const ssize_t size = readlink(at.c_str(), link.data(), link.size());
        if (size < 0)
            return errno;
        if (static_cast<std::size_t>(size) == link.size())
            return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(size));
        at = link.front() == '/' ? link : FolderOf(at) + link;
    }
    return ELOOP;
}

bool SameFile(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

void Pause(long Nanoseconds) {
    const timespec pause{0, Nanoseconds};
    nanosleep(&pause, nullptr);
}

} // namespace

TOutputTarget FindOutputTarget(const std::string& Path) {
    TOutputTarget target;
    if (Path == kStandardOutputName) {
        target.Kind = EOutputKind::Standard;
        target.Descriptor = STDOUT_FILENO;
        return target;
    }
    // A file replaced where the links lead.
    const auto replaced = [&] {
        if (const int error = ResolveLinks(Path, target.Path); error != 0)
            target.Error = std::strerror(error);
        return target;
    };
    struct stat info {};
    if (stat(Path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            target.Error = std::strerror(errno);
            return target;
        }
        return replaced(); // a new name, or a link to one
    }
    if (S_ISDIR(info.st_mode)) {
        target.Error = "it is a folder";
        return target;
    }
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (fstat(descriptor, &open) == 0 && SameFile(open, info)) {
            target.Kind = EOutputKind::Standard;
            target.Descriptor = descriptor;
            return target;
        }
    }
    if (S_ISREG(info.st_mode))
        return replaced();
    if (S_ISSOCK(info.st_mode)) {
        target.Error = "it is a socket";
        return target;
    }
    target.Kind = EOutputKind::Stream;
    target.Path = Path;
    target.Fifo = S_ISFIFO(info.st_mode);
    return target;
}

bool GoesToStandardOutput(const std::string& Path) {
    const TOutputTarget target = FindOutputTarget(Path);
    return target.Error.empty() && target.Kind == EOutputKind::Standard &&
           target.Descriptor == STDOUT_FILENO;
}

namespace {

// The hidden name a file is written under until it replaces its target.
std::string TemporaryName(const std::string& Folder, const std::string& Base, long Process,
                          unsigned Call) {
    std::string suffix = ".";
    suffix.append(std::to_string(Process)).append(".").append(std::to_string(Call)).append(".tmp");
    // The target's name may use the whole of the file system's limit; the hidden name must fit
    // it too, so it keeps as much of the target's name as fits (cut before a UTF-8 sequence's
    // continuation byte, so that it still reads as text). The process and call keep it unique.
    const long limit = pathconf(Folder.empty() ? "." : Folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    std::size_t keep = Base.size();
    if (1 + keep + suffix.size() > nameMax) {
        keep = nameMax > 1 + suffix.size() ? nameMax - 1 - suffix.size() : 0;
        while (keep > 0 && (static_cast<unsigned char>(Base[keep]) & 0xC0) == 0x80)
            --keep;
    }
    std::string name = ".";
    name.append(Base, 0, keep).append(suffix);
    return name;
}

} // namespace

std::string TOutputFile::Open(const std::string& Path, const TStopCheck& ShouldStop) {
    Abandon();
    Named = Path;
    Target.clear();
    Error = 0;
    StopCheck = {};
    Stopped = false;
    const TOutputTarget target = FindOutputTarget(Path);
    if (!target.Error.empty())
        return CannotWrite(Path, target.Path, target.Error);

    if (target.Kind == EOutputKind::Standard) {
        Descriptor = target.Descriptor;
        OwnsDescriptor = false;
        return {};
    }

    if (target.Kind == EOutputKind::Stream) {
        // A FIFO is opened without blocking and retried until a reader comes, so that a stop is
        // noticed while waiting; a device opens at once.
        const bool fifo = target.Fifo;
        int descriptor = -1;
        for (;;) {
            descriptor =
                open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
            if (descriptor >= 0 || !fifo || errno != ENXIO)
                break;
            if (ShouldStop && ShouldStop())
                return CannotWrite(Path, "", "stopped while waiting for a reader");
            Pause(20'000'000);
        }
        if (descriptor < 0)
            return CannotWrite(Path, "", errno);
        // The FIFO stays without blocking: a reader that reads nothing makes Write wait in
        // slices, asking ShouldStop between them. (The descriptor is this file's alone.)
        if (fifo)
            StopCheck = ShouldStop;
        Descriptor = descriptor;
        OwnsDescriptor = true;
        return {};
    }

    // A file: a hidden name beside where the links lead, unique to this process and call, opened
    // exclusively with the usual permissions (the umask applies, as for any new file). A file
    // replaced keeps its read, write and execute bits.
    const std::string& file = target.Path;
    const std::string folder = FolderOf(file);
    const std::string base = file.substr(folder.size());
    if (base.empty() || base == "." || base == "..")
        return CannotWrite(Path, file, "it names a folder, not a file");
    static std::atomic<unsigned> counter{0};
    const std::string name = folder + TemporaryName(folder, base, getpid(), counter++);
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT)
            return CannotWrite(
                Path, file, "the folder '" + (folder.empty() ? "." : folder) + "' does not exist");
        return CannotWrite(Path, file, error);
    }
    LockFile(descriptor); // where the file system keeps no locks, the process's number tells
    if (struct stat old{}; stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(descriptor, old.st_mode & 0777);
    Descriptor = descriptor;
    OwnsDescriptor = true;
    Target = file;
    Temporary = name;
    return {};
}

void TOutputFile::Write(const char* Data, std::size_t Size) {
    while (Descriptor >= 0 && Error == 0 && Size > 0) {
        const ssize_t written = write(Descriptor, Data, Size);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) { // a FIFO whose reader is behind
                if (StopCheck && StopCheck()) {
                    Error = EINTR;
                    Stopped = true;
                    continue;
                }
                pollfd ready{Descriptor, POLLOUT, 0};
                poll(&ready, 1, 20);
            } else if (errno != EINTR) {
                Error = errno;
            }
            continue;
        }
        Data += written;
        Size -= static_cast<std::size_t>(written);
    }
}

std::string TOutputFile::Commit() {
    if (Descriptor < 0)
        return CannotWrite(Named, Target, "not open");
    int error = Error;
    // The data reaches the disk before the name does: a rename is often written out first, and
    // would otherwise leave an empty file under the name after a power cut.
    if (error == 0 && !Temporary.empty() && fsync(Descriptor) != 0)
        error = errno;
    if (OwnsDescriptor && close(Descriptor) != 0 && error == 0)
        error = errno;
    Descriptor = -1;
    if (error == 0 && !Temporary.empty() && std::rename(Temporary.c_str(), Target.c_str()) != 0)
        error = errno;
    if (!Temporary.empty() && error != 0)
        unlink(Temporary.c_str());
    const bool renamed = error == 0 && !Temporary.empty();
    Temporary.clear();
    if (Stopped)
        return CannotWrite(Named, Target, "stopped while waiting for the reader");
    if (error != 0)
        return CannotWrite(Named, Target, error);
    // And the new name itself, which lives in the folder.
    if (renamed) {
        const std::string folder = FolderOf(Target);
        // A folder that cannot be opened (no read permission) cannot be synced: the file is in
        // place all the same. A file system that cannot sync folders says EINVAL.
        const int descriptor =
            open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            if (fsync(descriptor) != 0 && errno != EINVAL)
                error = errno;
            close(descriptor);
        }
        if (error != 0)
            return CannotWrite(Named, Target,
                               std::string(std::strerror(error)) + " (while syncing its folder)");
    }
    return {};
}

void TOutputFile::Abandon() {
    if (Descriptor >= 0 && OwnsDescriptor)
        close(Descriptor);
    Descriptor = -1;
    if (!Temporary.empty()) {
        unlink(Temporary.c_str());
        Temporary.clear();
    }
}

std::string TOutputFile::Fail(const std::string& Why) {
    Abandon();
    return CannotWrite(Named, Target, Why);
}

std::string WriteOutputFile(const std::string& Path, const std::string& Content,
                            const TStopCheck& ShouldStop) {
    TOutputFile file;
    if (std::string why = file.Open(Path, ShouldStop); !why.empty())
        return why;
    file.Write(Content);
    return file.Commit();
}

std::string CheckWritable(const std::string& Path) {
    const TOutputTarget target = FindOutputTarget(Path);
    if (!target.Error.empty())
        return CannotWrite(Path, target.Path, target.Error);
    switch (target.Kind) {
    case EOutputKind::Standard: {
        const int flags = fcntl(target.Descriptor, F_GETFL);
        const char* name =
            target.Descriptor == STDOUT_FILENO ? "standard output" : "standard error";
        if (flags < 0)
            return CannotWrite(Path, "", std::string(name) + " is closed");
        if ((flags & O_ACCMODE) == O_RDONLY)
            return CannotWrite(Path, "", std::string(name) + " is open only for reading");
        return {};
    }
    case EOutputKind::Stream:
        return access(Path.c_str(), W_OK) == 0 ? std::string() : CannotWrite(Path, "", errno);
    case EOutputKind::Replace:
        break;
    }
    TOutputFile probe;
    return probe.Open(Path); // the destructor removes the probe
}

namespace {

// The name of the file and the process of the temporary Entry ("." NAME "." PROCESS "." CALL
// ".tmp", as TemporaryName makes them); false when Entry is no such name.
bool ReadTemporaryName(const std::string& Entry, std::string& Name, long& Process) {
    constexpr std::string_view tail = ".tmp";
    if (Entry.size() < 1 + tail.size() || Entry.front() != '.' || !Entry.ends_with(tail))
        return false;
    const std::string inner = Entry.substr(1, Entry.size() - 1 - tail.size());
    const std::size_t callDot = inner.rfind('.');
    if (callDot == std::string::npos || callDot == 0)
        return false;
    const std::size_t processDot = inner.rfind('.', callDot - 1);
    if (processDot == std::string::npos || processDot == 0)
        return false;
    const std::string process = inner.substr(processDot + 1, callDot - processDot - 1);
    const std::string call = inner.substr(callDot + 1);
    const auto digits = [](const std::string& Text) {
        return !Text.empty() && Text.size() < 10 &&
               Text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(process) || !digits(call))
        return false;
    Name = inner.substr(0, processDot);
    Process = std::stol(process);
    return Process > 0;
}

} // namespace

int RemoveLeftoverTemporaries(const std::string& Folder,
                              const std::function<bool(const std::string& Name)>& Ours) {
    const std::string folder = Folder.empty() ? "." : Folder;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing)
        return 0;
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    int removed = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        std::string target;
        long process = 0;
        if (name.size() >= nameMax || !ReadTemporaryName(name, target, process) || !Ours(target))
            continue;
        if (kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH)
            continue; // its process is alive (or another user's)
        const std::string path = (Folder.empty() ? "" : folder + "/") + name;
        const int descriptor = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        // A process of that number on another machine that shares the folder holds its lock.
        if (LockFile(descriptor) != ELock::Held && unlink(path.c_str()) == 0)
            ++removed;
        close(descriptor);
    }
    return removed;
}

namespace {

// Where the bytes written to Path land, as a text that two names of one place share: the
// device and inode of what exists, else the folder's own identity and the name in it. Empty for
// what any number of outputs may share (a device other than standard output) or cannot be told.
std::string Destination(const std::string& Path) {
    struct stat info {};
    if (stat(Path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)))
        return {};
    const TOutputTarget target = FindOutputTarget(Path);
    if (!target.Error.empty())
        return {};
    if (target.Kind == EOutputKind::Standard)
        return "standard output " + std::to_string(target.Descriptor);
    if (stat(target.Path.c_str(), &info) == 0)
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    const std::string folder = FolderOf(target.Path);
    struct stat folderInfo {};
    if (stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0)
        return {};
    return std::to_string(folderInfo.st_dev) + ":" + std::to_string(folderInfo.st_ino) + "/" +
           target.Path.substr(folder.size());
}

} // namespace

bool SameOutputFile(const std::string& A, const std::string& B) {
    const std::string a = Destination(A);
    return !a.empty() && a == Destination(B);
}

} // namespace ambrevil::app
