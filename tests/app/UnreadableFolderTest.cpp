// Folders the walk could not list are named in the log panel with their reason, and the end of
// the scan says how many there were: their files are missing from the results.
#include "ScanTestSupport.h"

#include <QPlainTextEdit>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const std::string kT = "09:26:53  ";
constexpr uid_t kNobody = 65534;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

class UnreadableFolderTest : public ScanWindowTest {
protected:
    // The window is opened by each test, in the process that runs the scan.
    void SetUp() override { }
};

// Root reads any folder whatever its permission bits, so the window runs as an unprivileged user
// and the folder belongs to root alone.
TEST_F(UnreadableFolderTest, AFolderTheUserMayNotReadIsNamedAndCounted)
{
    const std::string root = TreeDir("r");
    TreeFile("r/a", "same bytes");
    TreeFile("r/se\ncret/b", "same bytes");
    TreeFile("r/z/c", "same bytes");
    const std::string secret = root + "/se\ncret";
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(Tmp.Path().c_str(), 0755), 0);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(secret.c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(AppDir().c_str(), kNobody, kNobody), 0);
    } else {
        ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    }
    std::string out;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            Form = Open();
            Form->Folders().Append(root, false);
            ScanToEnd();
            const std::string rows = "rows=" + std::to_string(Rows().size()) + "\n";
            return rows + Joined(PanelFrom("Scanning directories"));
        },
        out));
    ::chmod(secret.c_str(), 0700);
    const std::vector<std::string> expected = {"rows=2", kT + "Scanning directories to map files...",
        kT + "Could not read folder: " + root + "/se?cret (" + std::strerror(EACCES) + ")",
        kT + "Mapped 2 files. Filtering by exact sizes...", kT + "Finished.", kT + "Scan Complete.",
        kT + "Elapsed time: 0s", kT + "Found 1 duplicate group(s), 2 duplicate file(s) total, 10 B in extra copies.",
        kT + "1 folder(s) could not be read; their files are not in the results.",
        kT + "[Dialog] Finished! Found 1 duplicate groups."};
    EXPECT_EQ(out, Joined(expected));
}

// Roots that are no folder (any more) when the walk reaches them, after the user chose to scan
// the others: each is named, the count follows the totals of a completed and of a cancelled
// scan alike, and the next scan starts counting afresh.
TEST_F(UnreadableFolderTest, RootsThatCannotBeListedAreNamedAndCountedOncePerScan)
{
    Form = Open();
    const std::string root = TreeDir("r");
    TreeFile("r/a", "pair");
    TreeFile("r/b", "pair");
    const std::string plain = TreeFile("plain", "a file where a folder was");
    const std::string gone = Tmp / "tree/gone";
    for (const std::string& p : {root, plain, gone})
        Form->Folders().Append(p, false);
    const std::vector<std::string> named = {
        kT + "Could not read folder: " + plain + " (" + std::strerror(ENOTDIR) + ")",
        kT + "Could not read folder: " + gone + " (" + std::strerror(ENOENT) + ")"};
    const std::string counted = kT + "2 folder(s) could not be read; their files are not in the results.";
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "completed");
        Find<QPlainTextEdit>(*Form, "MemoLog")->clear();
        Dialogs.Answers = {TAnswer::Yes};
        Find<QPushButton>(*Form, "BtnScan")->click();
        ASSERT_TRUE(Form->Scan().Running());
        // The walk is over when the count arrives; a cancel then leaves the folders named.
        Form->Scan().InterceptStatus([this, cancel](const std::string& s) {
            if (cancel && s.rfind("Mapped", 0) == 0)
                Form->Scan().ScanClick();
            Form->Scan().ScanStatus(s);
        });
        WaitIdle();
        const std::vector<std::string> walk = PanelFrom("Scanning directories");
        ASSERT_GE(walk.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(walk.begin() + 1, walk.begin() + 3), named);
        EXPECT_EQ(walk[3], kT + "Mapped 2 files. Filtering by exact sizes...");
        const std::vector<std::string> end = PanelFrom("Found ");
        ASSERT_GE(end.size(), 3u);
        EXPECT_EQ(end[1], counted);
        EXPECT_EQ(end[2].rfind(kT + (cancel ? "[Dialog] Cancelled." : "[Dialog] Finished!"), 0), 0u) << end[2];
    }
    // Both are folders again: nothing to name, and no count.
    ASSERT_EQ(::unlink(plain.c_str()), 0);
    MakeDirs(plain);
    MakeDirs(gone);
    Find<QPlainTextEdit>(*Form, "MemoLog")->clear();
    ScanToEnd();
    EXPECT_TRUE(PanelFrom("Could not read folder").empty());
    EXPECT_TRUE(PanelFrom("could not be read").empty());
    EXPECT_EQ(PanelFrom("Found ").size(), 2u) << "the totals and the finish box only";
}
} // namespace
