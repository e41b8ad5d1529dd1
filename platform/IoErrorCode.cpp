#include "IoErrors.h"
#include "LongPath.h"
#include "PathText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

uint32_t IoErrorCode(int err, const std::string& path)
{
    switch (err) {
    case ENOENT: {
        struct stat st { };
        const std::string parent = ParentFolder(path);
        if (StatLongPath(parent, st, true) != 0 || !S_ISDIR(st.st_mode))
            return kErrPathNotFound;
        return kErrFileNotFound;
    }
    case ENOTDIR:
        return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kErrAccessDenied;
    case ETXTBSY:
    case EBUSY:
        return kErrSharingViolation;
    case ENOMEDIUM:
        return kErrNotReady;
    case ENOTCONN:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case EHOSTDOWN:
        return kErrDeviceNotConnected;
    case EIO: {
        // One bad file on a healthy device is not a lost device: only when the folder cannot be
        // listed either do we treat it as gone.
        const int dir = OpenLongPath(ParentFolder(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return kErrDeviceNotConnected;
        ::close(dir);
        return kAppErrorBit | static_cast<uint32_t>(err);
    }
    default:
        return kAppErrorBit | static_cast<uint32_t>(err);
    }
}
