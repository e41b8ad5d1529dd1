#include "RenameNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to, bool* linkFailed)
{
    if (linkFailed)
        *linkFailed = false;
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) {
        if (linkFailed)
            *linkFailed = true;
        return errno;
    }
    if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
        // Both names would lead to the file: a move must not look done while the old one stays.
        const int unlinkErr = errno;
        ::unlinkat(toDir, to.c_str(), 0);
        return unlinkErr;
    }
    return 0;
}
