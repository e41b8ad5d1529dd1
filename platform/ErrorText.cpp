#include "IoErrors.h"

#include "LongPath.h"
#include "PathText.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

bool ParseIoErrorStatus(const std::string& line, uint32_t& code, std::string& path)
{
    static constexpr std::string_view kPrefix = "ERROR_IO:";
    if (line.compare(0, kPrefix.size(), kPrefix) != 0)
        return false;
    const size_t bar = line.find('|', kPrefix.size());
    const std::string_view digits = std::string_view(line).substr(
        kPrefix.size(), bar == std::string::npos ? std::string::npos : bar - kPrefix.size());
    // A signed decimal number, as the reader has always taken it; anything else is 0.
    std::string_view text = digits;
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    code = ec == std::errc() && end == text.data() + text.size() && !text.empty() ? static_cast<uint32_t>(value) : 0;
    path = bar == std::string::npos ? std::string() : line.substr(bar + 1);
    return true;
}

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

std::string WinErrorText(uint32_t code)
{
    switch (code) {
    case kErrFileNotFound:
        return "File no longer exists.";
    case kErrPathNotFound:
        return "Path no longer exists (Drive disconnected?).";
    case kErrAccessDenied:
        return "Access Denied / Locked by another process.";
    case kErrNotReady:
        return "Storage media is not ready.";
    case kErrSharingViolation:
        return "File in use by another application.";
    case kErrDeviceNotConnected:
        return "Storage media is offline or disconnected.";
    default:
        break;
    }
    if ((code & kAppErrorBit) && (code & ~kAppErrorBit) != 0 && (code & ~kAppErrorBit) < 4096) {
        const int err = static_cast<int>(code & ~kAppErrorBit);
        char buf[256];
        const char* msg = strerror_r(err, buf, sizeof buf);
        return std::string("System error: ") + msg + " (errno " + std::to_string(err) + ").";
    }
    // Shown as the signed number the line carried.
    return "Windows System Error Code: " + std::to_string(static_cast<int32_t>(code));
}
