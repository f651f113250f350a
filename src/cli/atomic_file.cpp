#include "cli/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ambrevil::cli {

std::string WriteFileAtomically(const std::string& Path, const std::string& Content) {
    const std::size_t slash = Path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : Path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? Path : Path.substr(slash + 1);
    if (base.empty())
        return "'" + Path + "' names a folder, not a file";
    // A hidden name beside the target, unique to this process and call; opened exclusively with
    // the usual permissions (the umask applies, as for any new file).
    static std::atomic<unsigned> counter{0};
    const std::string name = folder + (slash == std::string::npos ? "/." : ".") + base + "." +
                             std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return "cannot write '" + Path + "': " + std::strerror(errno);
    const auto fail = [&](int error) {
        close(fd);
        unlink(name.c_str());
        return "cannot write '" + Path + "': " + std::strerror(error);
    };
    std::size_t written = 0;
    while (written < Content.size()) {
        const ssize_t n = write(fd, Content.data() + written, Content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) {
        const int error = errno;
        unlink(name.c_str());
        return "cannot write '" + Path + "': " + std::strerror(error);
    }
    if (std::rename(name.c_str(), Path.c_str()) != 0) {
        const int error = errno;
        unlink(name.c_str());
        return "cannot write '" + Path + "': " + std::strerror(error);
    }
    return {};
}

} // namespace ambrevil::cli
