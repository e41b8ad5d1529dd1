/*
 * Tests InputFile reading, failed opens and FileIdentity against real files in a TempDir. ReadAll
 * relies on Read returning fewer bytes than asked only at end of file. A failed open reports its
 * reason through a uint32_t out-parameter, which is compared against the kErr constants from
 * IoErrors.h. QueryFileIdentity must tell hard links from copies and from symbolic links by volume
 * serial and both file index halves.
 */
#include "FileIo.h"
#include "IoErrors.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads chunk bytes at a time until a read comes back short. With 70000 bytes and chunk 7000, ten
// full reads are followed by an eleventh that returns 0; with chunk 69999, one full read is
// followed by a 1-byte one.
std::string ReadAll(InputFile& f, size_t chunk)
{
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
        const size_t n = f.Read(buf.data(), buf.size());
        out.append(buf.data(), n);
        // A read that exactly fills the buffer keeps the loop going, so a file whose size is a
        // multiple of the chunk needs one more read that returns 0.
        if (n < buf.size())
            return out;
    }
}
} // namespace

// Chunk sizes around the file's size: an exact multiple, one short, one over, and a read past
// the end that must give nothing.
TEST(InputFileTest, ReadsEveryByteInAnyChunkSize)
{
    TempDir tmp;
    const std::string data = PatternBytes(70000, 7);
    WriteFile(tmp / "f", data);
    for (size_t chunk : {size_t {1}, size_t {4096}, size_t {7000}, size_t {69999}, size_t {70000}, size_t {1} << 20}) {
        InputFile f;
        uint32_t code = 99;
        ASSERT_TRUE(f.Open(tmp / "f", code)) << chunk;
        EXPECT_EQ(f.Size(), 70000);
        EXPECT_EQ(ReadAll(f, chunk), data) << chunk;
        char c;
        // Once the end is reached, further reads keep returning 0.
        EXPECT_EQ(f.Read(&c, 1), 0u);
    }
    InputFile empty;
    uint32_t code = 0;
    WriteFile(tmp / "empty", "");
    ASSERT_TRUE(empty.Open(tmp / "empty", code, false));
    EXPECT_EQ(empty.Size(), 0);
    char c;
    EXPECT_EQ(empty.Read(&c, 1), 0u);
}

// What an open that fails reports, for each reason a file the scan listed can be out of reach.
TEST(InputFileTest, FailedOpensCarryTheirCode)
{
    TempDir tmp;
    MakeDirs(tmp / "folder");
    WriteFile(tmp / "plain", "x");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    const struct {
        std::string Path;
        uint32_t Code;
    } cases[] = {
        {tmp / "gone", kErrFileNotFound},
        {tmp / "gone-folder/file", kErrPathNotFound},
        {tmp / "plain/file", kErrPathNotFound},
        {tmp / "folder", kErrAccessDenied},
        // A FIFO put where a file was must not block the reader.
        {tmp / "fifo", kErrAccessDenied},
    };
    for (const auto& c : cases) {
        InputFile f;
        uint32_t code = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(f.Open(c.Path, code)) << c.Path;
        // Every failing open must return within two seconds; an open that waited for a FIFO writer
        // would exceed this, because none exists.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.Path;
        EXPECT_EQ(code, c.Code) << c.Path;
        EXPECT_FALSE(f.IsOpen());
    }
}

TEST(InputFileTest, UnreadableFileIsAccessDenied)
{
    TempDir tmp;
    WriteFile(tmp / "secret", "x");
    // The file has mode 0 while its folder stays 0755, so another user can reach the name but
    // cannot read it.
    ASSERT_EQ(::chmod((tmp / "secret").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0755), 0);
    std::string out;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            InputFile f;
            uint32_t code = 0;
            // Returns "opened" or the code as text, so a mismatch shows which of the two happened.
            return f.Open(tmp / "secret", code) ? std::string("opened") : std::to_string(code);
        },
        out));
    EXPECT_EQ(out, std::to_string(kErrAccessDenied));
}

TEST(InputFileTest, CloseEndsReadingAndReopenWorks)
{
    TempDir tmp;
    WriteFile(tmp / "a", "first");
    WriteFile(tmp / "b", "second!");
    InputFile f;
    uint32_t code = 0;
    ASSERT_TRUE(f.Open(tmp / "a", code));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    char buf[16];
    // Read on a closed file gives 0.
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    ASSERT_TRUE(f.Open(tmp / "b", code));
    // Size follows the newly opened file, which is 7 bytes, not the 5 of the first file.
    EXPECT_EQ(f.Size(), 7);
    // Chunk 3 reads "second!" as 3, 3 and then a short 1.
    EXPECT_EQ(ReadAll(f, 3), "second!");
}

// Hard links are one file; a copy and a symbolic link (not followed) are not.
TEST(FileIdentityTest, TellsPhysicalFilesApart)
{
    TempDir tmp;
    WriteFile(tmp / "a", "same");
    WriteFile(tmp / "copy", "same");
    ASSERT_EQ(::link((tmp / "a").c_str(), (tmp / "hard").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "a").c_str(), (tmp / "soft").c_str()), 0);
    FileIdentity a, hard, copy, soft;
    ASSERT_TRUE(QueryFileIdentity(tmp / "a", a));
    ASSERT_TRUE(QueryFileIdentity(tmp / "hard", hard));
    ASSERT_TRUE(QueryFileIdentity(tmp / "copy", copy));
    ASSERT_TRUE(QueryFileIdentity(tmp / "soft", soft));
    // Two identities are the same file only when volume serial and both index halves all match.
    const auto same = [](const FileIdentity& x, const FileIdentity& y) {
        return x.VolumeSerial == y.VolumeSerial && x.FileIndexHigh == y.FileIndexHigh &&
            x.FileIndexLow == y.FileIndexLow;
    };
    EXPECT_TRUE(same(a, hard));
    EXPECT_FALSE(same(a, copy));
    EXPECT_FALSE(same(a, soft));
    FileIdentity none;
    EXPECT_FALSE(QueryFileIdentity(tmp / "missing", none));
}
