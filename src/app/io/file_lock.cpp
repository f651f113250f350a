// SPDX-License-Identifier: MIT
#include "app/io/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace ambrevil::app {

ELock LockFile(int Descriptor) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(Descriptor, F_OFD_SETLK, &whole) == 0)
        return ELock::Taken;
    if (errno == EAGAIN || errno == EACCES)
        return ELock::Held;
    // A kernel without open file description locks has flock, which also belongs to the open
    // file.
    if (errno == EINVAL) {
        if (flock(Descriptor, LOCK_EX | LOCK_NB) == 0)
            return ELock::Taken;
        if (errno == EWOULDBLOCK)
            return ELock::Held;
    }
    return ELock::Unsupported;
}

std::string HeldByAnotherRun(const std::string& Path) {
    return "'" + Path + "' is held by another run; wait for it to end, or stop it";
}

} // namespace ambrevil::app
