// twinsift-cli acting on the copies it finds or on a saved session: real processes on real files.
#include "CliRun.h"
#include "SessionFile.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Uses lstat, so a symbolic link counts as present even when its target is gone, and a link is
// checked as itself, never through its target.
bool Exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

// Sets the access and the modification time to the same second and nanosecond; AT_SYMLINK_NOFOLLOW
// makes a link get the times itself rather than its target.
void SetModTime(const std::string& path, time_t sec, long nsec = 0)
{
    const struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    // A failed ASSERT here returns only from this helper, so the calling test carries on after the
    // failure is recorded.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Overwrites the start of a file without truncating it: same size, same inode, new bytes.
void ChangeInPlace(const std::string& path)
{
    // Opened without O_TRUNC and written with pwrite at offset 0, so a file of at least seven
    // bytes keeps its length and inode while its first seven bytes change.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, "CHANGED", 7, 0), 7);
    ::close(fd);
}

// Cuts text at each `end`; a trailing separator adds no empty last piece, but two adjacent
// separators keep an empty piece between them: "a\n\nb\n" gives {"a", "", "b"}, and empty text
// gives no pieces at all.
std::vector<std::string> Split(const std::string& text, char end = '\n')
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    if (from < text.size())
        parts.push_back(text.substr(from));
    return parts;
}

// Tables write the temporary folder as "@".
std::string Expand(std::string text, const TempDir& tmp)
{
    // Only the first '@' is replaced, so "@/srv" with a temporary folder /tmp/t becomes
    // "/tmp/t/srv"; text with no '@' comes back unchanged.
    const size_t at = text.find('@');
    if (at != std::string::npos)
        text.replace(at, 1, tmp.Path());
    return text;
}

// `a` is taken by value and `b` is appended to it, so argument lists are built in order: the
// option words first, then the roots.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// CRC-32 as the engine computes it (reflected 0xEDB88320, check value CBF43926).
uint32_t CrcTable(uint32_t i)
{
    // One table entry worked out on demand: eight shift-and-xor steps on the byte value instead of
    // a stored 256-entry table.
    for (int k = 0; k < 8; ++k)
        i = (i & 1) ? (i >> 1) ^ 0xEDB88320u : i >> 1;
    return i;
}
// Runs the register over `data` from `reg` without the final inversion; since that inversion maps
// equal registers to equal CRCs and different ones to different CRCs, comparing registers is the
// same as comparing CRC-32 values.
uint32_t CrcRegister(const std::string& data, uint32_t reg = 0xFFFFFFFFu)
{
    for (unsigned char c : data)
        reg = CrcTable((reg ^ c) & 0xFF) ^ (reg >> 8);
    return reg;
}
// Four bytes that, appended to `prefix`, give the CRC-32 of `target`: a different file of the
// same size and the same hash.
std::string ForgeTail(const std::string& prefix, const std::string& target)
{
    // byTop maps the top byte of each table entry back to that entry's index; the forging relies
    // on the 256 entries having 256 different top bytes.
    uint32_t byTop[256];
    for (uint32_t i = 0; i < 256; ++i)
        byTop[CrcTable(i) >> 24] = i;
    // Walks backwards four bytes from the register `target` ends with: each step picks the index
    // whose entry supplies the register's top byte, then xors that entry away and shifts left to
    // undo one forward step; index[3] belongs to the last appended byte.
    uint32_t reg = CrcRegister(target);
    uint32_t index[4];
    for (int k = 3; k >= 0; --k) {
        index[k] = byTop[reg >> 24];
        reg = (reg ^ CrcTable(index[k])) << 8;
    }
    // Walks forwards from the register `prefix` leaves: each byte is chosen so that (register ^
    // byte) & 0xFF hits index[k], which forces the register through the same entries, so after
    // four bytes it equals that of `target`.
    uint32_t c = CrcRegister(prefix);
    std::string tail;
    for (int k = 0; k < 4; ++k) {
        const auto b = static_cast<unsigned char>((c ^ index[k]) & 0xFF);
        tail += static_cast<char>(b);
        c = CrcTable((c ^ b) & 0xFF) ^ (c >> 8);
    }
    return tail;
}

class CliAction : public ::testing::Test {
protected:
    // Before each test the temporary folder is set to 0755: the owner may write, and everyone may
    // read and enter it.
    void SetUp() override { ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0); }
    // The trash goes below the temporary folder, and sizes are printed the same everywhere.
    Outcome Run(const std::vector<std::string>& args)
    {
        // With XDG_DATA_HOME under Tmp the trash lands in Tmp/data/Trash; the trash test reads it
        // there, and the usage test checks that no data folder appears.
        return RunCli(args, nullptr, {"env", "LC_ALL=C", "XDG_DATA_HOME=" + (Tmp / "data")});
    }
    // A fresh temporary folder for each test; every path is built from it with operator/.
    TempDir Tmp;
};

// --- which file each group keeps -------------------------------------------------------------

struct KeepCase {
    // Printed by PrintTo, so a failing case is named by this label instead of a byte dump of the
    // struct.
    const char* Label;
    std::vector<std::string> Args;
    long Times[3]; // modification times of a/f, b/f and c/f, in nanoseconds after a fixed second
    int Kept; // index of the file that must stay
};
// GoogleTest calls this overload to show a parameter, so failure output names the case.
void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.Label; }

// Runs the fixture once per KeepCase row of the table below.
class CliKeep : public CliAction, public ::testing::WithParamInterface<KeepCase> { };

// Three identical 3000-byte files, one per root, with the case's nanosecond times; the roots are
// passed as a, b, c, so output and ties follow that order.
TEST_P(CliKeep, KeepsTheChosenFileAndDeletesTheOthersInGroupOrder)
{
    const KeepCase& c = GetParam();
    const char* roots[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        WriteFile(Tmp / (std::string(roots[i]) + "/f"), PatternBytes(3000, 7));
        SetModTime(Tmp / (std::string(roots[i]) + "/f"), 1600000000, c.Times[i]);
    }
    const Outcome o = Run(Concat(c.Args, {"--delete", Tmp / "a", Tmp / "b", Tmp / "c"}));
    EXPECT_EQ(o.Status, 0) << o.Err;
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        const std::string path = Tmp / (std::string(roots[i]) + "/f");
        // Exactly one file survives: the one at index Kept.
        EXPECT_EQ(Exists(path), i == c.Kept) << path;
        if (i != c.Kept)
            expected += "deleted " + path + "\n";
    }
    // The deleted files are printed in root order with the kept one skipped, e.g. Kept 1 gives
    // "deleted …/a/f" then "deleted …/c/f".
    EXPECT_EQ(o.Out, expected);
    // Two 3000-byte files are 6000 bytes, and 6000 / 1024 ≈ 5.86, so the summary counts kilobytes
    // of 1024 bytes.
    EXPECT_NE(o.Err.find("twinsift-cli: 2 files deleted (5.86 KB freed).\n"), std::string::npos) << o.Err;
}

// With times {20, 30, 10}, newest is b (index 1) and oldest c (index 2); in {10, 30, 30} b and c
// tie for newest and b, the earlier root, wins.
INSTANTIATE_TEST_SUITE_P(Table, CliKeep,
    ::testing::Values(KeepCase {"default is first", {}, {20, 30, 10}, 0},
        KeepCase {"first", {"--keep", "first"}, {20, 30, 10}, 0},
        KeepCase {"newest", {"--keep", "newest"}, {20, 30, 10}, 1},
        KeepCase {"oldest", {"--keep=oldest"}, {20, 30, 10}, 2},
        KeepCase {"newest tie goes to root order", {"--keep", "newest"}, {10, 30, 30}, 1},
        KeepCase {"oldest tie goes to root order", {"--keep", "oldest"}, {10, 10, 30}, 0},
        KeepCase {"all equal: first", {"--keep", "oldest"}, {10, 10, 10}, 0}));

// --- locked folders ------------------------------------------------------------------------------

// One pair: srv/photos/x and other/x. home/photos is a link to srv/photos, srvlink a link to srv,
// and srvx/x a third copy in a folder whose name only begins like the locked one.
struct LockCase {
    const char* Label;
    std::vector<std::string> Roots; // below the temporary folder
    std::vector<std::string> Args; // "@" stands for the temporary folder
    // Is given a later second than the other files, so --keep newest would pick it if the lock did
    // not come first.
    const char* Newer; // the file made newest, or nullptr
    // Files expected gone, in the order their "deleted" lines must be printed.
    std::vector<std::string> Deleted;
    // Files that must still exist after the run.
    std::vector<std::string> Stay;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.Label; }

// Runs the fixture once per LockCase row of the table below.
class CliLock : public CliAction, public ::testing::WithParamInterface<LockCase> { };

// Three identical 5000-byte files, all with the same time unless Newer is set, so only the lock
// and the root order decide which one is kept.
TEST_P(CliLock, NoFileBelowALockedFolderIsTouched)
{
    const LockCase& c = GetParam();
    WriteFile(Tmp / "srv/photos/x", PatternBytes(5000, 3));
    WriteFile(Tmp / "other/x", PatternBytes(5000, 3));
    WriteFile(Tmp / "srvx/x", PatternBytes(5000, 3));
    MakeDirs(Tmp / "home");
    // A relative link target is resolved from the link's own folder, so "../srv/photos" from
    // Tmp/home reaches Tmp/srv/photos.
    ASSERT_EQ(symlink("../srv/photos", (Tmp / "home/photos").c_str()), 0);
    ASSERT_EQ(symlink("srv", (Tmp / "srvlink").c_str()), 0);
    for (const char* f : {"srv/photos/x", "other/x", "srvx/x"})
        SetModTime(Tmp / f, 1600000000);
    if (c.Newer)
        SetModTime(Tmp / c.Newer, 1700000000);
    std::vector<std::string> args;
    for (const std::string& a : c.Args)
        args.push_back(Expand(a, Tmp));
    // --delete comes after the case's options, and the roots follow in the case's order, since
    // root order breaks ties.
    args.push_back("--delete");
    for (const std::string& r : c.Roots)
        args.push_back(Tmp / r);
    const Outcome o = Run(args);
    EXPECT_EQ(o.Status, 0) << o.Err;
    std::string expected;
    for (const std::string& d : c.Deleted) {
        expected += "deleted " + (Tmp / d) + "\n";
        EXPECT_FALSE(Exists(Tmp / d)) << d;
    }
    // Only deleted files produce lines on stdout; kept and locked files print nothing there.
    EXPECT_EQ(o.Out, expected);
    for (const std::string& s : c.Stay)
        EXPECT_TRUE(Exists(Tmp / s)) << s;
}

// In "lock beats --keep newest", other/x is the newest yet is deleted, because srv is locked; in
// the srvx case srvx/x is deleted and other/x, the first root, stays.
INSTANTIATE_TEST_SUITE_P(Table, CliLock,
    ::testing::Values(LockCase {"locked root listed second", {"other", "srv"}, {"--lock", "@/srv"}, nullptr,
                          {"other/x"}, {"srv/photos/x"}},
        LockCase {"lock beats --keep newest", {"srv", "other"}, {"--lock", "@/srv", "--keep", "newest"}, "other/x",
            {"other/x"}, {"srv/photos/x"}},
        LockCase {"locked folder reached through a link root listed first", {"home/photos", "other"},
            {"--lock", "@/srv", "--keep", "newest"}, "other/x", {"other/x"}, {"srv/photos/x"}},
        LockCase {"locked folder reached through a link root listed second", {"other", "home/photos"},
            {"--lock", "@/srv"}, nullptr, {"other/x"}, {"srv/photos/x"}},
        LockCase {"lock given through a link", {"other", "srv"}, {"--lock", "@/srvlink/"}, nullptr, {"other/x"},
            {"srv/photos/x"}},
        LockCase {"every file locked", {"srv", "other"}, {"--lock", "@/srv", "--lock=@/other"}, nullptr, {},
            {"srv/photos/x", "other/x"}},
        LockCase {"a lock on srv does not cover srvx", {"other", "srvx"}, {"--lock", "@/srv"}, nullptr, {"srvx/x"},
            {"other/x"}}));

// --- the three actions, done and dry ---------------------------------------------------------------

enum class Kind { Delete, Trash, Move };
struct KindCase {
    const char* Label;
    // Chooses the action flag that ActionArgs passes.
    Kind K;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.Label; }

// Two pairs whose marked files share the name f, so trash and destination must not clash:
// a/g and b/sub/f (4,000 bytes, listed first), a/f and b/f (3,000 bytes).
class CliActionKind : public CliAction, public ::testing::WithParamInterface<KindCase> {
protected:
    // The base SetUp runs first, so the folder mode is set before any file is written.
    void SetUp() override
    {
        CliAction::SetUp();
        WriteFile(Tmp / "a/g", PatternBytes(4000, 2));
        WriteFile(Tmp / "b/sub/f", PatternBytes(4000, 2));
        WriteFile(Tmp / "a/f", PatternBytes(3000, 1));
        WriteFile(Tmp / "b/f", PatternBytes(3000, 1));
        // The empty destination serves the move case and the dry-run check that nothing was
        // written into it.
        MakeDirs(Tmp / "dest");
    }
    // Delete breaks out of the switch to the final return, so every Kind yields arguments;
    // --move-to takes the destination as the next word.
    std::vector<std::string> ActionArgs() const
    {
        switch (GetParam().K) {
        case Kind::Trash:
            return {"--trash"};
        case Kind::Move:
            return {"--move-to", Tmp / "dest"};
        case Kind::Delete:
            break;
        }
        return {"--delete"};
    }
    std::vector<std::string> Roots() const { return {Tmp / "a", Tmp / "b"}; }
};

// In both pairs the file under a is kept and the one under b is acted on; the 4000-byte pair is
// listed first, and 7000 bytes / 1024 ≈ 6.84 KB.
TEST_P(CliActionKind, ActsOnTheMarkedFilesAndPrintsOneLineEach)
{
    const Outcome o = Run(Concat(ActionArgs(), Roots()));
    EXPECT_EQ(o.Status, 0) << o.Err;
    for (const char* kept : {"a/g", "a/f"})
        EXPECT_TRUE(Exists(Tmp / kept)) << kept;
    for (const char* gone : {"b/sub/f", "b/f"})
        EXPECT_FALSE(Exists(Tmp / gone)) << gone;
    const std::vector<std::string> lines = Split(o.Out);
    ASSERT_EQ(lines.size(), 2u) << o.Out;
    const std::string moved[] = {Tmp / "b/sub/f", Tmp / "b/f"};
    const std::string bytes[] = {PatternBytes(4000, 2), PatternBytes(3000, 1)};
    switch (GetParam().K) {
    case Kind::Delete:
        EXPECT_EQ(o.Out, "deleted " + moved[0] + "\ndeleted " + moved[1] + "\n");
        EXPECT_NE(o.Err.find("twinsift-cli: 2 files deleted (6.84 KB freed).\n"), std::string::npos) << o.Err;
        break;
    case Kind::Trash: {
        EXPECT_EQ(o.Out, "trashed " + moved[0] + "\ntrashed " + moved[1] + "\n");
        EXPECT_NE(o.Err.find("twinsift-cli: 2 files moved to the trash (6.84 KB).\n"), std::string::npos) << o.Err;
        // Both files are in the trash under distinct names, each with an entry naming where it was.
        std::multiset<std::string> contents, origins;
        const std::string listing = Tmp / "listing";
        // ls -A also lists names that begin with a dot; each trashed name has a matching
        // .trashinfo in Trash/info whose Path= line gives the original location.
        ASSERT_EQ(RunShell("ls -A '" + (Tmp / "data/Trash/files") + "' > '" + listing + "'"), 0);
        for (const std::string& name : Split(ReadWholeFile(listing))) {
            contents.insert(ReadWholeFile(Tmp / ("data/Trash/files/" + name)));
            const std::string info = ReadWholeFile(Tmp / ("data/Trash/info/" + name + ".trashinfo"));
            for (const std::string& line : Split(info))
                if (line.rfind("Path=", 0) == 0)
                    origins.insert(line.substr(5));
        }
        // Multisets, because the names given in the trash are not fixed and the two files both
        // began as f.
        EXPECT_EQ(contents, (std::multiset<std::string> {bytes[0], bytes[1]}));
        EXPECT_EQ(origins, (std::multiset<std::string> {moved[0], moved[1]}));
        break;
    }
    case Kind::Move:
        EXPECT_NE(o.Err.find("twinsift-cli: 2 files moved (6.84 KB).\n"), std::string::npos) << o.Err;
        // Only the "moved X -> dest/" prefix is fixed; the rest of the line is read back as the
        // new path, which must hold the original bytes.
        for (size_t i = 0; i < 2; ++i) {
            const std::string prefix = "moved " + moved[i] + " -> " + (Tmp / "dest/");
            ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
            const std::string now = lines[i].substr(std::string("moved " + moved[i] + " -> ").size());
            EXPECT_EQ(ReadWholeFile(now), bytes[i]) << now;
        }
        // The two moved files, both named f, must end up under different names in dest.
        EXPECT_NE(lines[0].substr(lines[0].find(" -> ")), lines[1].substr(lines[1].find(" -> ")));
        break;
    }
}

// Records each file's inode and the nanoseconds of its status-change time; a rename, link or write
// would change the latter, and a link count of 1 shows no hard link was left.
TEST_P(CliActionKind, DryRunTouchesNothingAndSaysWhatItWouldDo)
{
    std::vector<struct stat> before;
    const char* files[] = {"a/g", "b/sub/f", "a/f", "b/f"};
    for (const char* f : files) {
        struct stat st { };
        ASSERT_EQ(::lstat((Tmp / f).c_str(), &st), 0);
        before.push_back(st);
    }
    const Outcome o = Run(Concat(Concat(ActionArgs(), {"--dry-run"}), Roots()));
    EXPECT_EQ(o.Status, 0) << o.Err;
    for (size_t i = 0; i < 4; ++i) {
        struct stat st { };
        ASSERT_EQ(::lstat((Tmp / files[i]).c_str(), &st), 0) << files[i];
        EXPECT_EQ(st.st_ino, before[i].st_ino) << files[i];
        EXPECT_EQ(st.st_ctim.tv_nsec, before[i].st_ctim.tv_nsec) << files[i];
        EXPECT_EQ(st.st_nlink, 1u) << files[i];
    }
    EXPECT_FALSE(Exists(Tmp / "data/Trash"));
    // The shell test succeeds only when ls -A of dest prints nothing.
    EXPECT_EQ(RunShell("[ -z \"$(ls -A '" + (Tmp / "dest") + "')\" ]"), 0) << "the destination was written to";
    const std::string m0 = Tmp / "b/sub/f", m1 = Tmp / "b/f";
    switch (GetParam().K) {
    case Kind::Delete:
        EXPECT_EQ(o.Out, "would delete " + m0 + "\nwould delete " + m1 + "\n");
        EXPECT_NE(
            o.Err.find("2 files would be deleted (6.84 KB would be freed). Nothing was touched"), std::string::npos)
            << o.Err;
        break;
    case Kind::Trash:
        EXPECT_EQ(o.Out, "would trash " + m0 + "\nwould trash " + m1 + "\n");
        EXPECT_NE(o.Err.find("2 files would be moved to the trash (6.84 KB). Nothing was touched"), std::string::npos)
            << o.Err;
        break;
    case Kind::Move: {
        const std::string dest = Tmp / "dest";
        // A dry move names the destination folder, not the file name the move would have chosen.
        EXPECT_EQ(o.Out, "would move " + m0 + " -> " + dest + "\nwould move " + m1 + " -> " + dest + "\n");
        EXPECT_NE(o.Err.find("2 files would be moved (6.84 KB). Nothing was touched"), std::string::npos) << o.Err;
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliActionKind,
    ::testing::Values(
        KindCase {"delete", Kind::Delete}, KindCase {"trash", Kind::Trash}, KindCase {"move", Kind::Move}));

// With -0 a name holding a newline stays one record.
TEST_F(CliAction, NullEndsEveryActionLineWithNul)
{
    // Both files hold "same"; b's name contains a newline.
    WriteFile(Tmp / "a/n", "same");
    WriteFile(Tmp / "b/n\nm", "same");
    const Outcome o = Run({"-0", "--delete", Tmp / "a", Tmp / "b"});
    EXPECT_EQ(o.Status, 0) << o.Err;
    // Only b's copy is deleted, a being the first root, and the record ends with one NUL instead
    // of a newline.
    EXPECT_EQ(o.Out, "deleted " + (Tmp / "b/n\nm") + std::string(1, '\0'));
    EXPECT_TRUE(Exists(Tmp / "a/n"));
}

// --- sessions --------------------------------------------------------------------------------------

std::set<std::string> MarkedIn(const std::string& session, bool marked)
{
    // A session that fails to load gives an empty set, so the caller's comparison fails instead of
    // the test crashing.
    std::set<std::string> paths;
    const TSessionLoadResult loaded = LoadSessionFile(session, nullptr);
    if (!loaded.Finder)
        return paths;
    // Collects, across every group, the paths whose mark equals `marked`.
    for (const auto& g : loaded.Finder->Groups())
        for (const TFileRecord* f : g->Files)
            if (f->Marked == marked)
                paths.insert(f->Path());
    return paths;
}

// Saved marks load in the session reader, and acting on them later removes exactly those files.
TEST_F(CliAction, SavedSessionHoldsTheMarksAndActingOnItRemovesThem)
{
    // a/f and b/f share a second and c/f is one second later, so --keep newest keeps c/f; lock/g
    // is under --lock, so a/g is marked.
    for (const char* f : {"a/f", "b/f", "c/f"})
        WriteFile(Tmp / f, PatternBytes(3000, 1));
    WriteFile(Tmp / "a/g", PatternBytes(4000, 2));
    WriteFile(Tmp / "lock/g", PatternBytes(4000, 2));
    SetModTime(Tmp / "a/f", 1600000000);
    SetModTime(Tmp / "b/f", 1600000000);
    SetModTime(Tmp / "c/f", 1600000001);
    const std::vector<std::string> roots = {Tmp / "a", Tmp / "b", Tmp / "c", Tmp / "lock"};
    const std::string session = Tmp / "saved.session";
    const Outcome saved = Run(Concat({"--lock", Tmp / "lock", "--keep", "newest", "--save-session", session}, roots));
    EXPECT_EQ(saved.Status, 0) << saved.Err;
    // Saving the session leaves stdout as it would be after a scan with no options.
    EXPECT_EQ(saved.Out, Run(roots).Out) << "the listing is that of a plain scan";
    EXPECT_NE(saved.Err.find("session saved to '" + session + "': 2 groups, 3 files marked"), std::string::npos)
        << saved.Err;
    EXPECT_EQ(MarkedIn(session, true), (std::set<std::string> {Tmp / "a/g", Tmp / "a/f", Tmp / "b/f"}));
    EXPECT_EQ(MarkedIn(session, false), (std::set<std::string> {Tmp / "lock/g", Tmp / "c/f"}));

    // --session takes no roots: the files come from the saved session only.
    const Outcome acted = Run({"--session", session, "--delete"});
    EXPECT_EQ(acted.Status, 0) << acted.Err;
    EXPECT_EQ(
        acted.Out, "deleted " + (Tmp / "a/g") + "\ndeleted " + (Tmp / "a/f") + "\ndeleted " + (Tmp / "b/f") + "\n");
    // 3000 + 3000 + 4000 = 10000 bytes, and 10000 / 1024 ≈ 9.77 KB.
    EXPECT_NE(acted.Err.find("3 files deleted (9.77 KB freed)."), std::string::npos) << acted.Err;
    for (const char* f : {"a/g", "a/f", "b/f"})
        EXPECT_FALSE(Exists(Tmp / f)) << f;
    for (const char* f : {"lock/g", "c/f"})
        EXPECT_EQ(ReadWholeFile(Tmp / f).size(), std::string(f) == "c/f" ? 3000u : 4000u) << f;
}

// Between saving the marks and acting on them the files, or the session, change. Whatever was
// not proven a copy stays; the other pair is still acted on, and the exit status says a file was left.
struct SessionCase {
    const char* Label;
    // Runs after the session is saved and before it is acted on.
    std::function<void(const TempDir&)> Change;
    std::vector<std::string> Args; // "@" stands for the temporary folder
    std::vector<std::string> Lines; // "@" as above; a line ending in '*' is matched up to it
    std::vector<std::string> Stay;
};
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.Label; }

// Runs the fixture once per SessionCase row of the table below.
class CliSession : public CliAction, public ::testing::WithParamInterface<SessionCase> { };

// Marks every file of the session: the window's Select All.
void MarkEverything(const TempDir& tmp)
{
    // Rewrites every line of at least eight tab-separated fields with its eighth field set to "1";
    // shorter lines are kept as they were, and every line is written back ending in a newline.
    const std::string session = tmp / "saved.session";
    std::string text;
    for (std::string line : Split(ReadWholeFile(session))) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() >= 8) {
            f[7] = "1";
            line.clear();
            for (size_t i = 0; i < f.size(); ++i)
                line += (i ? "\t" : "") + f[i];
        }
        text += line + "\n";
    }
    WriteFile(session, text);
}

// Two pairs saved with the default rule, so b/g and b/f, in the second root, are the marked ones.
TEST_P(CliSession, WhatIsNoLongerAProvenCopyStays)
{
    const SessionCase& c = GetParam();
    WriteFile(Tmp / "a/g", PatternBytes(4000, 2));
    WriteFile(Tmp / "b/g", PatternBytes(4000, 2));
    WriteFile(Tmp / "a/f", PatternBytes(3000, 1));
    WriteFile(Tmp / "b/f", PatternBytes(3000, 1));
    const std::string session = Tmp / "saved.session";
    const Outcome saved = Run({"--save-session", session, Tmp / "a", Tmp / "b"});
    ASSERT_EQ(saved.Status, 0) << saved.Err;
    ASSERT_EQ(MarkedIn(session, true), (std::set<std::string> {Tmp / "b/g", Tmp / "b/f"}));
    c.Change(Tmp);

    std::vector<std::string> args = {"--session", session, "--delete"};
    for (const std::string& a : c.Args)
        args.push_back(Expand(a, Tmp));
    const Outcome o = Run(args);
    // Every case leaves at least one marked file, and exit status 4 reports it.
    EXPECT_EQ(o.Status, 4) << o.Err;
    const std::vector<std::string> lines = Split(o.Out);
    ASSERT_EQ(lines.size(), c.Lines.size()) << o.Out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string want = Expand(c.Lines[i], Tmp);
        // A wanted line ending in '*' is matched only up to the '*', for cases whose reason is not
        // fixed.
        if (!want.empty() && want.back() == '*')
            EXPECT_EQ(lines[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << lines[i];
        else
            EXPECT_EQ(lines[i], want);
    }
    for (const std::string& f : c.Stay)
        EXPECT_TRUE(Exists(Tmp / f)) << f;
    EXPECT_NE(o.Err.find(" kept."), std::string::npos) << o.Err;
}

// Changing a/f in place leaves b/f without an unchanged copy; replacing a/f with a hard link to
// b/f makes b/f read as changed since the scan.
INSTANTIATE_TEST_SUITE_P(Table, CliSession,
    ::testing::Values(SessionCase {"marked file changed in place", [](const TempDir& t) { ChangeInPlace(t / "b/f"); },
                          {}, {"deleted @/b/g", "kept @/b/f: changed since the scan"}, {"a/f", "b/f"}},
        SessionCase {"kept file changed in place", [](const TempDir& t) { ChangeInPlace(t / "a/f"); }, {},
            {"deleted @/b/g", "kept @/b/f: no unchanged copy remains"}, {"a/f", "b/f"}},
        SessionCase {"kept file replaced by a link to the marked one",
            [](const TempDir& t) {
                // a/f becomes a symbolic link to the absolute path of b/f, so only one real copy
                // remains.
                ASSERT_EQ(unlink((t / "a/f").c_str()), 0);
                ASSERT_EQ(symlink((t / "b/f").c_str(), (t / "a/f").c_str()), 0);
            },
            {}, {"deleted @/b/g", "kept @/b/f: no unchanged copy remains"}, {"b/f"}},
        SessionCase {"kept file replaced by a hard link to the marked one",
            [](const TempDir& t) {
                ASSERT_EQ(unlink((t / "a/f").c_str()), 0);
                ASSERT_EQ(link((t / "b/f").c_str(), (t / "a/f").c_str()), 0);
            },
            {}, {"deleted @/b/g", "kept @/b/f: changed since the scan"}, {"a/f", "b/f"}},
        SessionCase {"folder of the marked files swapped for a link to other files of the same names",
            [](const TempDir& t) {
                // The real folder is kept aside as b.old, and b becomes a relative link to a
                // folder whose g holds the same bytes and whose f holds different ones.
                ASSERT_EQ(rename((t / "b").c_str(), (t / "b.old").c_str()), 0);
                WriteFile(t / "elsewhere/g", PatternBytes(4000, 2));
                WriteFile(t / "elsewhere/f", PatternBytes(3000, 9));
                ASSERT_EQ(symlink("elsewhere", (t / "b").c_str()), 0);
            },
            {}, {"kept @/b/g: *", "kept @/b/f: *"}, {"elsewhere/g", "elsewhere/f", "b.old/g", "b.old/f"}},
        SessionCase {"every file marked", MarkEverything, {},
            {"deleted @/a/g", "kept @/b/g: no unchanged copy remains", "deleted @/a/f",
                "kept @/b/f: no unchanged copy remains"},
            {"b/g", "b/f"}},
        SessionCase {"marked files below a --lock folder", [](const TempDir&) {}, {"--lock", "@/b"},
            {"kept @/b/g: in a locked folder", "kept @/b/f: in a locked folder"}, {"a/g", "b/g", "a/f", "b/f"}},
        SessionCase {"marked files moved into a --lock folder, a link left behind",
            [](const TempDir& t) {
                // The real b moves under the locked vault, and a relative link named b is left
                // where it was.
                MakeDirs(t / "vault");
                ASSERT_EQ(rename((t / "b").c_str(), (t / "vault/b").c_str()), 0);
                ASSERT_EQ(symlink("vault/b", (t / "b").c_str()), 0);
            },
            {"--lock", "@/vault"}, {"kept @/b/g: *", "kept @/b/f: *"}, {"vault/b/g", "vault/b/f"}}));

// Two different files of one size and one CRC-32: a trust-hash scan groups them, and no action
// may remove either, whether it acts at once or through a saved session.
TEST_F(CliAction, ATrustHashCollisionIsNeverRemoved)
{
    // A 996-byte prefix plus four forged bytes makes 1000 bytes, the size of `first`; the two
    // asserts check that the contents differ and the CRC registers match.
    const std::string first = PatternBytes(1000, 5);
    const std::string prefix = PatternBytes(996, 6);
    const std::string second = prefix + ForgeTail(prefix, first);
    ASSERT_NE(first, second);
    ASSERT_EQ(CrcRegister(first), CrcRegister(second));
    WriteFile(Tmp / "a/x", first);
    WriteFile(Tmp / "b/x", second);
    const std::vector<std::string> roots = {Tmp / "a", Tmp / "b"};
    // A trust-hash scan lists both files as one group, the proof that the collision works.
    ASSERT_EQ(Run(Concat({"--trust-hash"}, roots)).Out, (Tmp / "a/x") + "\n" + (Tmp / "b/x") + "\n\n")
        << "the trust-hash scan should take them for copies";

    const std::string session = Tmp / "s";
    ASSERT_EQ(Run(Concat({"--trust-hash", "--save-session", session}, roots)).Status, 0);
    // The same check runs for a direct --delete and for --trash through the saved session; args[1]
    // tells the two runs apart in failure messages.
    for (const std::vector<std::string>& args :
        {Concat({"--trust-hash", "--delete"}, roots), std::vector<std::string> {"--session", session, "--trash"}}) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.Status, 4) << args[1] << "\n" << o.Err;
        // The listed copy is checked against the kept one byte by byte, so b/x is kept with this
        // reason.
        EXPECT_EQ(o.Out, "kept " + (Tmp / "b/x") + ": content differs from the kept copy\n") << args[1];
        EXPECT_EQ(ReadWholeFile(Tmp / "a/x"), first);
        EXPECT_EQ(ReadWholeFile(Tmp / "b/x"), second);
    }
}

// --- bad usage -------------------------------------------------------------------------------------

struct BadCase {
    std::vector<std::string> Args; // "@" stands for the temporary folder; its pair is always scanned
    // 2 for refused usage, which also prints the usage text; 1 for a path that cannot be used.
    int Status;
    // Text that must appear somewhere in stderr.
    const char* Says;
};
// Shows each argument in brackets, so empty and spaced arguments stay visible.
void PrintTo(const BadCase& c, std::ostream* os)
{
    for (const auto& a : c.Args)
        *os << "[" << a << "]";
}

class CliActionUsage : public CliAction, public ::testing::WithParamInterface<BadCase> { };

// A real pair in d would be acted on if the arguments were accepted, so its survival and the
// absent trash folder show nothing ran.
TEST_P(CliActionUsage, IsRefusedBeforeAnyFileIsTouched)
{
    const BadCase& c = GetParam();
    WriteFile(Tmp / "d/x", "pair");
    WriteFile(Tmp / "d/y", "pair");
    // s exists, even though it is empty, so the --session cases reach the argument checks rather
    // than a missing file.
    WriteFile(Tmp / "s", "");
    std::vector<std::string> args;
    for (const std::string& a : c.Args)
        args.push_back(Expand(a, Tmp));
    const Outcome o = Run(args);
    EXPECT_EQ(o.Status, c.Status) << o.Err;
    EXPECT_EQ(o.Out, "");
    EXPECT_NE(o.Err.find(c.Says), std::string::npos) << o.Err;
    if (c.Status == 2) {
        EXPECT_NE(o.Err.find("Usage: twinsift-cli"), std::string::npos);
    }
    EXPECT_TRUE(Exists(Tmp / "d/x") && Exists(Tmp / "d/y"));
    EXPECT_FALSE(Exists(Tmp / "data"));
}

// In "--move-to @/d @/d" the first @/d is the destination and the second the root; the last three
// rows name paths that do not exist and expect status 1.
INSTANTIATE_TEST_SUITE_P(Table, CliActionUsage,
    ::testing::Values(BadCase {{"--delete", "--trash", "@/d"}, 2, "only one of --delete, --trash and --move-to"},
        BadCase {{"--trash", "--move-to", "@/d", "@/d"}, 2, "only one of"},
        BadCase {{"--delete", "--delete", "@/d"}, 2, "only one of"},
        BadCase {{"@/d", "--move-to"}, 2, "--move-to needs a value"},
        BadCase {{"--move-to=", "@/d"}, 2, "--move-to needs a folder"},
        BadCase {{"--dry-run", "@/d"}, 2, "--dry-run needs --delete, --trash or --move-to"},
        BadCase {{"--dry-run", "--save-session", "@/t", "@/d"}, 2, "--dry-run needs"},
        BadCase {{"--keep", "newest", "@/d"}, 2, "--lock and --keep choose"},
        BadCase {{"--lock", "@/d", "@/d"}, 2, "--lock and --keep choose"},
        BadCase {{"--keep", "largest", "--delete", "@/d"}, 2, "unknown --keep rule 'largest'"},
        BadCase {{"--show-hash", "--delete", "@/d"}, 2, "--show-hash"},
        BadCase {{"--save-session", "@/t", "--delete", "@/d"}, 2, "cannot be combined with --delete"},
        BadCase {{"--delete"}, 2, "no directory given"},
        BadCase {{"--session", "@/s", "--delete", "@/d"}, 2, "no DIR may be given"},
        BadCase {{"--session", "@/s"}, 2, "--session needs --delete, --trash or --move-to"},
        BadCase {{"--session", "@/s", "--delete", "--keep", "oldest"}, 2, "--keep chooses what a scan keeps"},
        BadCase {{"--session", "@/s", "--delete", "--trust-hash"}, 2, "--session does not scan"},
        BadCase {{"--session", "@/s", "--save-session", "@/t", "--delete"}, 2, "cannot be combined"},
        BadCase {{"--session", "@/s", "--session", "@/s", "--delete"}, 2, "--session given twice"},
        BadCase {{"--move-to", "@/nowhere", "@/d"}, 1, "cannot move to '"},
        BadCase {{"--save-session", "@/nowhere/s", "@/d"}, 1, "cannot save the session to '"},
        BadCase {{"--session", "@/nowhere", "--delete"}, 1, "cannot read the session '"}));
} // namespace
