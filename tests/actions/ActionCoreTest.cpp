#include "ActionFixture.h"
#include "SessionFile.h"

#include <cerrno>
#include <fcntl.h>

namespace {
using S = TActionStatus;

// The plain paths first: a byte-confirmed group loses its marked copies, and the last file of a
// group is never removed even when every file is marked.
TEST_F(ActionTest, DeleteTrashAndMoveKeepTheLastCopy)
{
    for (TActionKind kind : {TActionKind::Delete, TActionKind::Trash, TActionKind::Move}) {
        RemoveTree(P("d"));
        RemoveTree(P("dest"));
        MakeDirs(P("dest"));
        Put("d/a", "same bytes");
        Put("d/b", "same bytes");
        Put("d/c", "same bytes");
        ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
        Scan({"d"});
        ASSERT_EQ(Result->Groups().size(), 1u);
        const auto out = Act({"d/a", "d/b", "d/c"}, kind, {}, P("dest"));
        EXPECT_EQ(Statuses(out), (std::vector<S> {S::Done, S::Done, S::NoCopyLeft}));
        EXPECT_FALSE(Exists("d/a"));
        EXPECT_FALSE(Exists("d/b"));
        EXPECT_TRUE(Exists("d/c"));
        EXPECT_TRUE(Result->Groups().empty()) << "the group is dissolved";
        if (kind == TActionKind::Move) {
            EXPECT_EQ(out[0].NewPath, P("dest/a"));
            EXPECT_EQ(ReadWholeFile(P("dest/a")), "same bytes");
        }
        if (kind == TActionKind::Trash) {
            EXPECT_EQ(out[0].NewPath, P("data/Trash/files/a"));
        }
        ::unsetenv("XDG_DATA_HOME");
    }
}

// srv/ is locked; home/photos is a link to srv/photos and listed first, so the result shows
// the file under the link's path. Its real place is locked all the same.
TEST_F(ActionTest, ALockedFolderReachedThroughALinkProtectsItsFiles)
{
    Put("srv/photos/x.jpg", "picture");
    Put("home/docs/x.jpg", "picture");
    ASSERT_EQ(symlink(P("srv/photos").c_str(), P("home/photos").c_str()), 0);
    Scan({"home/photos", "home/docs", "srv"});
    ASSERT_EQ(Result->Groups().size(), 1u);
    ASSERT_NE(Record("home/photos/x.jpg"), nullptr);

    const TLockRule locks({P("srv")});
    EXPECT_TRUE(locks.IsLocked(P("home/photos/x.jpg")));
    EXPECT_FALSE(locks.IsLocked(P("home/docs/x.jpg")));
    EXPECT_EQ(MarkCopies(*Result, locks, TKeepRule::First), 1u);
    EXPECT_FALSE(Record("home/photos/x.jpg")->Marked);
    EXPECT_TRUE(Record("home/docs/x.jpg")->Marked);

    // Marked by hand anyway: the action refuses it.
    const auto out = Act({"home/photos/x.jpg"}, TActionKind::Delete, {"srv"});
    EXPECT_EQ(Statuses(out), std::vector<S> {S::Locked});
    EXPECT_TRUE(Exists("srv/photos/x.jpg"));
}

// After the scan, a folder is moved into the locked one and a link left in its place.
TEST_F(ActionTest, AFolderMovedIntoALockedOneAfterTheScanIsProtected)
{
    Put("data/sub/f", "content");
    Put("other/f", "content");
    MakeDirs(P("vault"));
    Scan({"data", "other"});
    ASSERT_EQ(rename(P("data/sub").c_str(), P("vault/sub").c_str()), 0);
    ASSERT_EQ(symlink(P("vault/sub").c_str(), P("data/sub").c_str()), 0);
    const auto out = Act({"data/sub/f"}, TActionKind::Delete, {"vault"});
    EXPECT_EQ(Statuses(out), std::vector<S> {S::Locked});
    EXPECT_TRUE(Exists("vault/sub/f"));
    // Moved without leaving a link: the path no longer leads to it; it stays as well.
    ASSERT_EQ(unlink(P("data/sub").c_str()), 0);
    EXPECT_EQ(Statuses(Act({"data/sub/f"}, TActionKind::Delete, {"vault"})), std::vector<S> {S::Changed});
    EXPECT_TRUE(Exists("vault/sub/f"));
}

// The parent folder is replaced by a link to a folder holding an unrelated file of the same
// name and size: that file is never touched.
TEST_F(ActionTest, AParentFolderSwappedForALinkLeadsNowhere)
{
    Put("d/a", "twin");
    Put("e/a", "twin");
    Put("elsewhere/a", "else");
    Scan({"d", "e"});
    ASSERT_EQ(rename(P("d").c_str(), P("d.orig").c_str()), 0);
    ASSERT_EQ(symlink(P("elsewhere").c_str(), P("d").c_str()), 0);
    for (TActionKind kind : {TActionKind::Delete, TActionKind::Trash, TActionKind::Move}) {
        ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
        MakeDirs(P("dest"));
        const auto out = Act({"d/a"}, kind, {}, P("dest"));
        EXPECT_EQ(Statuses(out), std::vector<S> {S::Changed});
        EXPECT_EQ(ReadWholeFile(P("elsewhere/a")), "else");
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_TRUE(Exists("d.orig/a"));
    EXPECT_TRUE(Exists("e/a"));
}

// rm + cp gives the kept copy a new file, often under the old inode number (ext4 reuses them).
// The record is pointed at the new inode to make that certain here: the times still tell.
TEST_F(ActionTest, AKeptCopyReplacedUnderItsOldInodeIsNoCopy)
{
    Put("d/a", "payload1");
    Put("d/b", "payload1");
    Put("other", "payload2");
    Scan({"d"});
    ASSERT_EQ(unlink(P("d/b").c_str()), 0);
    ASSERT_EQ(RunShell("cp '" + P("other") + "' '" + P("d/b") + "'"), 0);
    struct stat st { };
    ASSERT_EQ(::lstat(P("d/b").c_str(), &st), 0);
    TFileRecord* b = Record("d/b");
    b->FileIndexHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32);
    b->FileIndexLow = static_cast<uint32_t>(st.st_ino);
    EXPECT_EQ(Statuses(Act({"d/a"})), std::vector<S> {S::NoCopyLeft});
    EXPECT_EQ(ReadWholeFile(P("d/a")), "payload1");
}

// Sessions carry times and confirmation; an older one without them still works, through a byte
// comparison.
TEST_F(ActionTest, SessionsKeepWhatTheChecksNeed)
{
    Put("d/a", "copy");
    Put("d/b", "copy");
    Scan({"d"});
    ASSERT_TRUE(Result->Groups()[0]->ByteConfirmed);
    SaveSessionFile(P("s.dupsession"), Result.get());
    TSessionLoadResult loaded = LoadSessionFile(P("s.dupsession"), {});
    ASSERT_TRUE(loaded.Finder);
    ASSERT_EQ(loaded.Finder->Groups().size(), 1u);
    EXPECT_TRUE(loaded.Finder->Groups()[0]->ByteConfirmed);
    for (size_t i = 0; i < 2; ++i) {
        const TFileRecord* saved = Result->Groups()[0]->Files[i];
        const TFileRecord* back = loaded.Finder->Groups()[0]->Files[i];
        EXPECT_EQ(back->ModTimeNs, saved->ModTimeNs);
        EXPECT_EQ(back->ChangeTimeNs, saved->ChangeTimeNs);
        EXPECT_NE(back->ChangeTimeNs, 0);
    }
    // The layout of an older version: eight fields. Unknown times, unconfirmed group.
    std::string text = ReadWholeFile(P("s.dupsession"));
    std::string old;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end - start);
        size_t tabs = 0, cut = std::string::npos;
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '\t' && ++tabs == 8)
                cut = i;
        old += line.substr(0, cut) + "\r\n";
        start = end + 2;
    }
    Put("old.dupsession", old);
    loaded = LoadSessionFile(P("old.dupsession"), {});
    ASSERT_TRUE(loaded.Finder);
    EXPECT_FALSE(loaded.Finder->Groups()[0]->ByteConfirmed);
    EXPECT_EQ(loaded.Finder->Groups()[0]->Files[0]->ChangeTimeNs, 0);
    // Changed in place since: without times only the bytes can tell, and they do.
    OverwriteInPlace(P("d/b"), "COPY");
    TFileRecord* a = loaded.Finder->Groups()[0]->Files[0];
    TFileRecord* b = loaded.Finder->Groups()[0]->Files[1];
    {
        TActionBatch batch(*loaded.Finder, TLockRule(), TActionKind::Delete);
        EXPECT_EQ(batch.Act(a->Path() == P("d/a") ? a : b).Status, S::ContentDiffers);
    }
    EXPECT_TRUE(Exists("d/a"));
    EXPECT_TRUE(Exists("d/b"));
}

// A session file that is a link to a device must not hang the start.
TEST_F(ActionTest, ASessionThatIsNoRegularFileIsRefused)
{
    ASSERT_EQ(symlink("/dev/zero", P("s.dupsession").c_str()), 0);
    EXPECT_THROW(LoadSessionFile(P("s.dupsession"), {}), std::exception);
}

// A move onto another file system (tmpfs here) copies, flushes, then removes the source.
TEST_F(ActionTest, MoveOntoAnotherFileSystem)
{
    struct stat shm {
    }, tmp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(Tmp.Path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/twinsift-move-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string shmDir = pattern;
    Put("d/a", PatternBytes(200000, 3));
    Put("d/b", PatternBytes(200000, 3));
    ASSERT_EQ(chmod(P("d/a").c_str(), 0640), 0);
    Scan({"d"});
    const auto out = Act({"d/a"}, TActionKind::Move, {}, shmDir);
    EXPECT_EQ(Statuses(out), std::vector<S> {S::Done});
    EXPECT_EQ(out[0].NewPath, shmDir + "/a");
    EXPECT_FALSE(Exists("d/a"));
    EXPECT_EQ(ReadWholeFile(shmDir + "/a"), PatternBytes(200000, 3));
    struct stat moved { };
    ASSERT_EQ(::stat((shmDir + "/a").c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    RemoveTree(shmDir);
}
} // namespace
