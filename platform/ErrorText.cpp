/*
 * Turns stored I/O status lines and error codes into readable text. ParseIoErrorStatus splits an
 * "ERROR_IO:" line into its signed code and its path. WinErrorText phrases such a code, and
 * ErrnoText gives the system's words for an errno value, which WinErrorText uses for codes
 * carrying kAppErrorBit.
 */
#include "Errors.h"
#include "IoErrors.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <cstring>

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
    // from_chars rejects a leading '+', so it is dropped; "+-3" keeps it and so fails to 0 rather
    // than reading as -3.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text, overflow or no digits give 0; "-1" becomes 0xFFFFFFFF through the cast.
    code = ec == std::errc() && end == text.data() + text.size() && !text.empty() ? static_cast<uint32_t>(value) : 0;
    // Everything after the first '|' is taken, so a path may itself hold bars.
    path = bar == std::string::npos ? std::string() : line.substr(bar + 1);
    return true;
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
    // Only a nonzero low part below 4096 is read as an errno; other codes fall through to the
    // numeric text.
    if ((code & kAppErrorBit) && (code & ~kAppErrorBit) != 0 && (code & ~kAppErrorBit) < 4096) {
        const int err = static_cast<int>(code & ~kAppErrorBit);
        return "System error: " + ErrnoText(err) + " (errno " + std::to_string(err) + ").";
    }
    // Shown as the signed number the line carried.
    return "Windows System Error Code: " + std::to_string(static_cast<int32_t>(code));
}

std::string ErrnoText(int err)
{
    char buf[256];
#ifdef _WIN32
    return strerror_s(buf, sizeof buf, err) == 0 ? buf : "unknown error";
#else
    // GNU strerror_r: returns the text, which need not be in buf.
    return strerror_r(err, buf, sizeof buf);
#endif
}
