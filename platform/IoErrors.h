#pragma once
#include <cstdint>
#include <string>

// Error codes carried in "ERROR_IO:" status lines. The numbers are the ones the reason texts
// are keyed on; errno values without a counterpart travel as kAppErrorBit | errno.
enum : uint32_t {
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrAccessDenied = 5,
    kErrNotReady = 21,
    kErrSharingViolation = 32,
    kErrDeviceNotConnected = 1167,
    kAppErrorBit = 0x20000000u,
};

// Maps an errno from opening `path` to the code above. Looks at the parent folder to tell a
// vanished file (2) from a vanished folder (3) and a bad sector (EIO) from a lost device.
// On Windows `err` is the system's own error code, which these numbers are: it passes as it is.
uint32_t IoErrorCode(int err, const std::string& path);

// Codes that mean the whole source is gone: a scan stops on them.
inline bool IsScanCancellingCode(uint32_t code)
{
    return code == kErrPathNotFound || code == kErrNotReady || code == kErrDeviceNotConnected;
}

// The reason text shown for a code in the panel, the error log and the terminal.
std::string WinErrorText(uint32_t code);

// Splits a status line "ERROR_IO:<code>|<path>". False when the line is not one. The code is
// a signed decimal number ("-5" gives the bits of -5); anything else, or a number outside
// 32 bits, reads as 0.
bool ParseIoErrorStatus(const std::string& line, uint32_t& code, std::string& path);
