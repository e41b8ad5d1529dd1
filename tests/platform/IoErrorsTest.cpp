/*
 * Tests three functions. IoErrorCode turns an errno plus the path it occurred on into one of the
 * kErr codes. IsScanCancellingCode picks out the codes that mean the source itself is lost.
 * WinErrorText gives each code its message. An errno with no code of its own comes back as
 * kAppErrorBit ORed with the errno, and the state of the file's folder can turn ENOENT or EIO into
 * a lost-path or disconnected code.
 */
#include "IoErrors.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

// Every errno the table names, for a file whose folder is still there.
TEST(IoErrorCodeTest, MapsEachErrnoOfAFileInAnExistingFolder)
{
    TempDir tmp;
    const std::string file = tmp / "file";
    const struct {
        int Err;
        uint32_t Code;
    } cases[] = {
        {ENOENT, kErrFileNotFound},
        {ENOTDIR, kErrPathNotFound},
        {EACCES, kErrAccessDenied},
        {EPERM, kErrAccessDenied},
        {EROFS, kErrAccessDenied},
        {EISDIR, kErrAccessDenied},
        {ETXTBSY, kErrSharingViolation},
        {EBUSY, kErrSharingViolation},
        {ENOMEDIUM, kErrNotReady},
        {ENOTCONN, kErrDeviceNotConnected},
        {ENXIO, kErrDeviceNotConnected},
        {ENODEV, kErrDeviceNotConnected},
        {ESTALE, kErrDeviceNotConnected},
        {EHOSTDOWN, kErrDeviceNotConnected},
        // One bad sector on a device that still answers.
        {EIO, kAppErrorBit | EIO},
        {EMFILE, kAppErrorBit | EMFILE},
        {ENOSPC, kAppErrorBit | ENOSPC},
    };
    // Every case uses a path whose folder exists, so only the errno decides the code.
    for (const auto& c : cases)
        EXPECT_EQ(IoErrorCode(c.Err, file), c.Code) << std::strerror(c.Err);
}

// The folder of the file decides between a vanished file and a vanished source.
TEST(IoErrorCodeTest, LooksAtTheFolderOfTheFile)
{
    TempDir tmp;
    WriteFile(tmp / "plain", "x");
    // ENOENT becomes a lost path when the folder is missing or is a plain file.
    EXPECT_EQ(IoErrorCode(ENOENT, tmp / "gone/file"), kErrPathNotFound);
    EXPECT_EQ(IoErrorCode(ENOENT, tmp / "plain/file"), kErrPathNotFound);
    // EIO with the folder gone is a disconnected device; with the folder present, it stays an
    // errno under kAppErrorBit.
    EXPECT_EQ(IoErrorCode(EIO, tmp / "gone/file"), kErrDeviceNotConnected);
    EXPECT_EQ(IoErrorCode(EIO, tmp / "file"), kAppErrorBit | EIO);
}

TEST(IoErrorCodeTest, CancellingCodesAreTheLostSourceOnes)
{
    for (uint32_t code : {kErrPathNotFound, kErrNotReady, kErrDeviceNotConnected})
        EXPECT_TRUE(IsScanCancellingCode(code)) << code;
    // kAppErrorBit | kErrPathNotFound does not cancel: the bit keeps an errno apart from a code
    // with the same low bits.
    for (uint32_t code : {0u, uint32_t {kErrFileNotFound}, uint32_t {kErrAccessDenied}, uint32_t {kErrSharingViolation},
             kAppErrorBit | EIO, kAppErrorBit | kErrPathNotFound})
        EXPECT_FALSE(IsScanCancellingCode(code)) << code;
}

TEST(WinErrorTextTest, TextOfEachCode)
{
    // A bare kAppErrorBit (536870912), or the bit with 5000 below it, is printed whole as a
    // number; kAppErrorBit | 5000 is 536870912 + 5000 = 536875912. A value such as -5 cast to
    // uint32_t is printed back as signed -5.
    const struct {
        uint32_t Code;
        std::string Text;
    } cases[] = {
        {kErrFileNotFound, "File no longer exists."},
        {kErrPathNotFound, "Path no longer exists (Drive disconnected?)."},
        {kErrAccessDenied, "Access Denied / Locked by another process."},
        {kErrNotReady, "Storage media is not ready."},
        {kErrSharingViolation, "File in use by another application."},
        {kErrDeviceNotConnected, "Storage media is offline or disconnected."},
        {kAppErrorBit | ENOSPC,
            std::string("System error: ") + std::strerror(ENOSPC) + " (errno " + std::to_string(ENOSPC) + ")."},
        // Not one of ours: the number as the status line carried it, signed.
        {0, "Windows System Error Code: 0"},
        {1234, "Windows System Error Code: 1234"},
        {static_cast<uint32_t>(-5), "Windows System Error Code: -5"},
        {kAppErrorBit, "Windows System Error Code: 536870912"},
        {kAppErrorBit | 5000, "Windows System Error Code: 536875912"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinErrorText(c.Code), c.Text) << c.Code;
}
