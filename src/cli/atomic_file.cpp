/*
 * Builds a file's content under a temporary name in the target's own folder, so that a single
 * rename can put it in place. Open sets the stream and both names, Write appends and remembers a
 * failure, and Commit renames or unlinks. Results are messages, an empty one meaning success. Open
 * must come first, and after Commit the object can be opened again.
 */
#include "cli/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambrevil::cli {
namespace {

std::string CannotWrite(const std::string& Path, int Error) {
    return "cannot write '" + Path + "': " + std::strerror(Error);
}

} // namespace

std::string TAtomicFile::Open(const std::string& Path) {
    // A second Open drops the unfinished temporary before its stream and name are overwritten.
    Abandon();
    // "out/a.csv" splits into "out/" and "a.csv"; without a slash the folder stays empty and the
    // temporary lands in the current directory.
    const std::size_t slash = Path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : Path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? Path : Path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return "cannot write '" + Path + "': it names a folder, not a file";
    struct stat info {};
    if (stat(Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "cannot write '" + Path + "': it is a folder";
    // A hidden name beside the target, unique to this process and call; opened exclusively with
    // the usual permissions (the umask applies, as for any new file).
    static std::atomic<unsigned> counter{0};
    const std::string name = folder + "." + base + "." + std::to_string(getpid()) + "." +
                             std::to_string(counter++) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return "cannot write '" + Path + "': the folder '" + (folder.empty() ? "." : folder) +
                   "' does not exist";
        return CannotWrite(Path, error);
    }
    File = fdopen(fd, "wb");
    if (File == nullptr) {
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        return CannotWrite(Path, error);
    }
    // Set once the stream exists, so a failed Open leaves nothing for Abandon to remove.
    Target = Path;
    Temporary = name;
    Error = 0;
    return {};
}

void TAtomicFile::Write(const char* Data, std::size_t Size) {
    if (File == nullptr || Error != 0 || Size == 0)
        return;
    // EIO stands in for an errno of 0, since an Error of 0 means no failure.
    if (std::fwrite(Data, 1, Size, File) != Size)
        Error = errno != 0 ? errno : EIO;
}

std::string TAtomicFile::Commit() {
    if (File == nullptr)
        return "cannot write '" + Target + "': not open";
    int error = Error;
    if (error == 0 && std::fflush(File) != 0)
        error = errno;
    // Closing can report a late write error, so it precedes the rename; it happens even after an
    // earlier error, which stays the one reported.
    if (std::fclose(File) != 0 && error == 0)
        error = errno;
    File = nullptr;
    if (error == 0 && std::rename(Temporary.c_str(), Target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(Temporary.c_str());
        Temporary.clear();
        return CannotWrite(Target, error);
    }
    // The temporary's name is gone after the rename; clearing it keeps the destructor from
    // unlinking it.
    Temporary.clear();
    return {};
}

void TAtomicFile::Abandon() {
    if (File != nullptr) {
        std::fclose(File);
        File = nullptr;
    }
    if (!Temporary.empty()) {
        unlink(Temporary.c_str());
        Temporary.clear();
    }
}

std::string WriteFileAtomically(const std::string& Path, const std::string& Content) {
    TAtomicFile file;
    if (std::string why = file.Open(Path); !why.empty())
        return why;
    file.Write(Content);
    return file.Commit();
}

std::string CheckWritable(const std::string& Path) {
    TAtomicFile probe;
    return probe.Open(Path); // the destructor removes the probe
}

} // namespace ambrevil::cli
