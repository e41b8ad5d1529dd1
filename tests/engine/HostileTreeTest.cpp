/*
 * Walks trees built to trip it up: odd byte names, a FIFO, a socket, looping, file and dangling
 * symbolic links, and a missing root. Further cases are a tree 150 folders deep, an unreadable
 * folder, a symbolic-link root and a cancel during the walk. Each test builds the tree through the
 * fixture and scans it. It then checks the groups, the mapped files, the error lines, the
 * diagnostics or the status lines.
 */
#include "EngineFixture.h"

#include <sys/socket.h>
#include <sys/un.h>

namespace {
using Paths = std::vector<std::string>;

// Everything that is not a plain file or folder is left alone, odd names are kept byte for
// byte, and only real twins are reported.
TEST_F(EngineTest, HostileTreeGivesOnlyRealDuplicates)
{
    Put("t/real1", "twin bytes");
    const std::string oddNames[] = {
        std::string("bad\xff\xfe utf8"), "new\nline", "back\\slash", "co:lon", "pi|pe", "tab\there"};
    for (const auto& n : oddNames)
        Put("t/odd/" + n, "twin bytes");
    ASSERT_EQ(mkfifo(P("t/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(P("t").c_str(), P("t/loop").c_str()), 0);
    ASSERT_EQ(symlink(P("t/real1").c_str(), P("t/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink(P("nowhere").c_str(), P("t/dangling").c_str()), 0);
    // The socket is bound so a socket file exists in t during the scan. sun_path must hold the
    // path plus its terminator, hence the size check on the zeroed address.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = P("t/sock");
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    Scan({"t", "does-not-exist"});
    close(sock);

    ASSERT_EQ(Groups().size(), 1u);
    Paths got = Groups()[0];
    std::sort(got.begin(), got.end());
    Paths want {"t/real1"};
    for (const auto& n : oddNames)
        want.push_back("t/odd/" + n);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // Only the seven twins are mapped: the FIFO, the socket and all three links add no records.
    EXPECT_EQ(Finder->Files().size(), want.size());
    EXPECT_TRUE(ErrorLines().empty());
    // Only the name with non-ASCII bytes raises a diagnostic, written as path, tab, reason; the
    // other odd but ASCII names raise none.
    ASSERT_EQ(Finder->Diagnostics().size(), 1u);
    EXPECT_EQ(Finder->Diagnostics()[0], P("t/odd/") + oddNames[0] + "\tnon-ASCII character(s)");
}

TEST_F(EngineTest, TreeDeeperThanAHundredLevelsIsWalkedToTheBottom)
{
    std::string rel = "deep";
    // 150 nested folders under deep put the bottom file more than a hundred levels down.
    for (int i = 0; i < 150; ++i)
        rel += "/d";
    Put(rel + "/bottom", "deep twin");
    Put("deep/top", "deep twin");
    Scan({"deep"});
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0].size(), 2u);
}

TEST_F(EngineTest, UnreadableFolderAddsNothingAndReportsNothing)
{
    Put("r/open/a", "xx");
    Put("r/open/b", "xx");
    Put("r/closed/c", "xx");
    // closed loses every permission bit while the tree root is opened to 0755, so the nobody child
    // can reach r but cannot list closed.
    ASSERT_EQ(chmod(P("r/closed").c_str(), 0), 0);
    ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0);
    std::string got;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            TDupFinder f(0);
            std::string out;
            f.Events().OnStatus = [&](const std::string& s) { out += s + "\n"; };
            f.MapFiles({P("r")});
            f.FindDuplicates();
            out += "groups=" + std::to_string(f.Groups().size()) + " files=" + std::to_string(f.Files().size());
            return out;
        },
        got))
        << got;
    // Only the two standard status lines appear and only the two open files are mapped; the file
    // in closed never shows up.
    EXPECT_EQ(
        got, "Scanning directories to map files...\nMapped 2 files. Filtering by exact sizes...\ngroups=1 files=2");
}

TEST_F(EngineTest, SymbolicLinkRootIsFollowedButLinksInsideAreNot)
{
    Put("real/a", "via link");
    Put("real/b", "via link");
    ASSERT_EQ(symlink(P("real").c_str(), P("alias").c_str()), 0);
    Scan({"alias"});
    ASSERT_EQ(Groups().size(), 1u);
    // The link root is followed, and paths keep the alias spelling instead of resolving to real/.
    EXPECT_EQ(Groups()[0][0].rfind("alias/", 0), 0u);
}

TEST_F(EngineTest, CancelDuringTheWalkStillSendsTheMappedLine)
{
    Put("r/a", "1");
    Put("r/b", "1");
    Finder = std::make_unique<TDupFinder>(0);
    // Cancelling on the first status line stops the walk before any file is mapped, yet the mapped
    // line still arrives with a count of 0.
    Finder->Events().OnStatus = [this](const std::string& s) {
        Status.push_back(s);
        Finder->Cancel();
    };
    Finder->MapFiles({P("r")});
    EXPECT_EQ(Status, (Paths {"Scanning directories to map files...", "Mapped 0 files. Filtering by exact sizes..."}));
}
} // namespace
