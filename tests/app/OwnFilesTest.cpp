// The window's own files: a settings or session file that cannot be read at start is reported
// and left as it is at close; rewrites keep modes and links; new files are private; temporaries of
// a killed save are cleared at the next start.
#include "ScanTestSupport.h"

#include "FileWrite.h"

#include <QListWidget>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t kNobody = 65534;

const std::string kSettings =
    "[Directories]\r\nCount=2\r\nDir0=/srv/photos\r\nLocked0=1\r\nDir1=/home/u/docs\r\n"
    "Locked1=0\r\n\r\n[DirectoryHistory]\r\nCount=1\r\nDir0=/mnt/old\r\n\r\n"
    "[Options]\r\nHashAlgo=0\r\nShowGroupNumbers=1\r\n\r\n[FromANewerVersion]\r\nKeep=me\r\n\r\n";

struct FileState {
    bool Exists = false;
    mode_t Type = 0;
    mode_t Mode = 0;
    uid_t Uid = 0;
    off_t Size = 0;
    std::string Content;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path)
{
    FileState s;
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return s;
    s.Exists = true;
    s.Type = st.st_mode & S_IFMT;
    s.Mode = st.st_mode & 07777;
    s.Uid = st.st_uid;
    s.Size = st.st_size;
    if (S_ISREG(st.st_mode) && st.st_size < (1 << 20))
        s.Content = ReadWholeFile(path);
    return s;
}

std::ostream& operator<<(std::ostream& os, const FileState& s)
{
    return os << (s.Exists ? "" : "missing ") << "type " << std::oct << s.Type << " mode " << s.Mode << std::dec
              << " uid " << s.Uid << " size " << s.Size;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class OwnFilesTest : public ScanWindowTest {
protected:
    // Files are prepared before the window opens.
    void SetUp() override { }

    std::string SessionPath() const { return DataFile(".dupsession"); }

    // A folder with one pair of copies, for a scan to find.
    std::string Pair()
    {
        TreeFile("pair/a", PatternBytes(3000, 1));
        TreeFile("pair/b", PatternBytes(3000, 1));
        return Tmp / "tree/pair";
    }

    // Lets the unprivileged user reach the program folder and the tree.
    void HandOverToNobody()
    {
        ASSERT_EQ(::chmod(Tmp.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(AppDir().c_str(), kNobody, kNobody), 0);
    }
};

// Not readable because of its permissions, for real: the window runs as an unprivileged user.
TEST_F(OwnFilesTest, ASettingsFileTheUserCannotReadIsReportedAndKeptWhole)
{
    WriteIni(kSettings);
    ASSERT_EQ(::chmod(IniPath().c_str(), 0600), 0);
    if (RunningAsRoot())
        HandOverToNobody();
    else
        ASSERT_EQ(::chmod(IniPath().c_str(), 0), 0);
    const std::string pair = Pair();
    const FileState before = StateOf(IniPath());
    std::string out;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            Form = Open();
            std::string s = "errors=" + std::to_string(Dialogs.Texts("error").size());
            for (const std::string& e : Dialogs.Texts("error"))
                s += " [" + e + "]";
            s += " dirs=" + std::to_string(Find<QListWidget>(*Form, "ListDirs")->count());
            // The user works as usual: adds a folder, scans, closes.
            Form->Folders().Append(pair, false);
            ScanToEnd();
            s += " rows=" + std::to_string(Rows().size());
            Form.reset();
            return s;
        },
        out));
    const std::string reason = std::strerror(EACCES);
    EXPECT_EQ(out,
        "errors=1 [Could not read the settings file:\r\n" + IniPath() + "\r\n\r\n" + reason +
            "\r\n\r\nThe program starts with default settings and leaves that file as it is.] dirs=0 rows=2");
    EXPECT_EQ(StateOf(IniPath()), before);
    EXPECT_EQ(ReadWholeFile(IniPath()), kSettings) << "folders, locks, history and unknown sections kept";
    EXPECT_NE(ReadWholeFile(DataFile(".log")).find(IniPath() + " | Could not read the settings: " + reason),
        std::string::npos);
    const std::vector<std::string> daily = FileLines(DailyLogPath());
    EXPECT_TRUE(Contains(daily, "Could not read the settings: " + reason));
    EXPECT_TRUE(Contains(daily, "The settings file could not be read at start and is left as it is"));
    EXPECT_FALSE(Contains(daily, "Could not save the settings")) << "nothing tried to write it";
}

// Other reasons a settings file cannot be read: it is not a regular file, or far too large.
struct UnreadableKind {
    const char* Name;
    std::function<void(const std::string&)> Make;
    int Err;
};

void PrintTo(const UnreadableKind& kind, std::ostream* os) { *os << kind.Name; }

class UnreadableSettingsTest : public OwnFilesTest, public ::testing::WithParamInterface<UnreadableKind> { };

TEST_P(UnreadableSettingsTest, TheWindowStartsWithDefaultsAndLeavesItAsItIs)
{
    GetParam().Make(IniPath());
    const FileState before = StateOf(IniPath());
    const std::string pair = Pair();
    Form = Open();
    ASSERT_EQ(Dialogs.Texts("error").size(), 1u);
    EXPECT_NE(Dialogs.Texts("error")[0].find(std::strerror(GetParam().Err)), std::string::npos)
        << Dialogs.Texts("error")[0];
    EXPECT_EQ(Find<QListWidget>(*Form, "ListDirs")->count(), 0);
    Form->Folders().Append(pair, false);
    ScanToEnd();
    Form.reset();
    EXPECT_EQ(StateOf(IniPath()), before);
    EXPECT_FALSE(Contains(FileLines(DailyLogPath()), "Could not save the settings"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSettingsTest,
    ::testing::Values(UnreadableKind {"Folder", [](const std::string& p) { MakeDirs(p + "/inside"); }, EISDIR},
        UnreadableKind {"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, EINVAL},
        UnreadableKind {"TooLarge",
            [](const std::string& p) {
                WriteFile(p, kSettings);
                ::truncate(p.c_str(), 80 << 20);
            },
            EFBIG}),
    [](const auto& info) { return std::string(info.param.Name); });

// A session that cannot be read stays until a new scan has something to put in its place.
TEST_F(OwnFilesTest, ASessionTheUserCannotReadStaysUntilANewScanHasAResult)
{
    WriteFile(SessionPath(), "a session of another day");
    ASSERT_EQ(::chmod(SessionPath().c_str(), 0600), 0);
    if (RunningAsRoot())
        HandOverToNobody();
    else
        ASSERT_EQ(::chmod(SessionPath().c_str(), 0), 0);
    const std::string pair = Pair();
    const FileState before = StateOf(SessionPath());
    enum class Scan { None, StillRunningAtClose, Finished };
    for (const Scan scan : {Scan::None, Scan::StillRunningAtClose, Scan::Finished}) {
        SCOPED_TRACE(static_cast<int>(scan));
        std::string out;
        ASSERT_TRUE(RunAsNobody(
            [&] {
                Form = Open();
                std::string s = "errors=" + std::to_string(Dialogs.Texts("error").size());
                if (Find<QListWidget>(*Form, "ListDirs")->count() == 0)
                    Form->Folders().Append(pair, false);
                if (scan != Scan::None)
                    Find<QPushButton>(*Form, "BtnScan")->click();
                if (scan == Scan::Finished)
                    WaitIdle();
                Form.reset();
                return s;
            },
            out));
        EXPECT_EQ(out, "errors=1");
        if (scan != Scan::Finished) {
            EXPECT_EQ(StateOf(SessionPath()), before);
            EXPECT_TRUE(Contains(FileLines(DailyLogPath()), "The session file could not be read at start and is left"));
        } else {
            EXPECT_NE(ReadWholeFile(SessionPath()).find(pair + "/a\t"), std::string::npos) << "the new result is saved";
        }
    }
}

TEST_F(OwnFilesTest, RewritesKeepTheModeOfTheFilesAndNewOnesArePrivate)
{
    // First start under a permissive umask: every file the window makes is private anyway.
    const mode_t oldMask = ::umask(0);
    TreeFile("long/caf\xc3\xa9", "same");
    TreeFile("long/plain", "same");
    Form = Open();
    Form->Folders().Append(Tmp / "tree/long", false);
    ScanToEnd();
    Form.reset();
    ::umask(oldMask);
    const std::vector<std::string> made {
        ".ini", ".dupsession", "_longpaths.log", ".log", ".perf.log", "_2026-03-14.log"};
    for (const std::string& ending : made) {
        if (ending == ".log")
            continue; // written only on errors
        EXPECT_EQ(StateOf(DataFile(ending)).Mode, 0600u) << ending;
    }

    // The user shares settings and session with the group: rewrites keep that.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0640), 0);
    ASSERT_EQ(::chmod(SessionPath().c_str(), 0640), 0);
    Form = Open();
    ASSERT_FALSE(Rows().empty());
    ScanToEnd();
    Form.reset();
    EXPECT_EQ(StateOf(IniPath()).Mode, 0640u);
    EXPECT_EQ(StateOf(SessionPath()).Mode, 0640u);
    EXPECT_NE(ReadWholeFile(IniPath()).find("Dir0=" + Tmp / "tree/long"), std::string::npos);
}

// Settings kept elsewhere through a link of the user's (a dotfiles folder): the link stays and
// its target gets the new settings. A link to someone else's file is not written through.
TEST_F(OwnFilesTest, ALinkedSettingsFileIsWrittenThroughOnlyWhenBothAreTheUsers)
{
    const std::string dotfiles = Tmp / "dotfiles/twinsift.ini";
    WriteFile(dotfiles, kSettings);
    ASSERT_EQ(::symlink(dotfiles.c_str(), IniPath().c_str()), 0);
    Form = Open();
    EXPECT_EQ(Find<QListWidget>(*Form, "ListDirs")->count(), 2);
    Form->Folders().Append(Pair(), false);
    Form.reset();
    EXPECT_EQ(StateOf(IniPath()).Type, static_cast<mode_t>(S_IFLNK));
    EXPECT_NE(ReadWholeFile(dotfiles).find("Dir2=" + Tmp / "tree/pair"), std::string::npos);
    EXPECT_NE(ReadWholeFile(dotfiles).find("[FromANewerVersion]"), std::string::npos);

    if (!RunningAsRoot())
        return;
    ASSERT_EQ(::chown(dotfiles.c_str(), kNobody, kNobody), 0);
    const FileState before = StateOf(dotfiles);
    Form = Open();
    Form->Folders().Append(Tmp / "tree", false);
    Form.reset();
    EXPECT_EQ(StateOf(dotfiles), before);
    EXPECT_EQ(StateOf(IniPath()).Type, static_cast<mode_t>(S_IFLNK));
    EXPECT_TRUE(
        Contains(FileLines(DailyLogPath()), "Could not save the settings: " + std::string(std::strerror(EPERM))));
}

// What a save killed half-way left beside the window's files goes at the next start; nothing
// else does.
TEST_F(OwnFilesTest, TemporariesOfAKilledSaveGoAtTheNextStart)
{
    WriteFile(Tmp / "victim", "victim");
    std::vector<std::string> debris;
    for (const char* ending : {".ini", ".dupsession", ".telegram.ini", "_longpaths.log"}) {
        const std::string name = std::string("twinsift") + ending + ".tmp-Zz09Yy18";
        WriteFile(AppDir() + name, "half a save");
        debris.push_back(name);
    }
    const std::vector<std::string> others {"twinsift.ini.tmp-short", "twinsift.ini.tmp-Zz09Yy18.bak",
        "twinsift.log.tmp-Zz09Yy18", "other.ini.tmp-Zz09Yy18", "twinsift.dupsession.tmp-linkLink"};
    for (const std::string& name : others)
        if (name.find("link") == std::string::npos)
            WriteFile(AppDir() + name, "not ours to remove");
    ASSERT_EQ(::symlink((Tmp / "victim").c_str(), (AppDir() + "twinsift.dupsession.tmp-linkLink").c_str()), 0);

    Form = Open();

    for (const std::string& name : debris)
        EXPECT_NE(::access((AppDir() + name).c_str(), F_OK), 0) << name;
    for (const std::string& name : others)
        EXPECT_EQ(StateOf(AppDir() + name).Exists, true) << name;
    EXPECT_EQ(ReadWholeFile(Tmp / "victim"), "victim");
}
} // namespace
