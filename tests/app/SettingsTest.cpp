/*
 * Tests how the window reads the settings INI file at start and writes it at close. The
 * parameterised start cases feed malformed, duplicate, oversized and binary settings and compare
 * the folder list, the hash combo box and five checkboxes. Start-up must show no dialog in any of
 * these cases. The other tests check that saving keeps sections and keys it does not manage and
 * drops a folder whose path holds line breaks. They also check that an unreadable settings path or
 * a read-only data folder does not stop the shut-down.
 */
#include "AppTestSupport.h"

#include "DataFolder.h"
#include "IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

#include <sys/mount.h>
#include <sys/stat.h>

// Printer hook used by gtest for TDirSetting. Cutting paths to 60 characters means the megabyte
// path of the MegabyteLines case prints only briefly in a failure message.
void PrintTo(const TDirSetting& d, std::ostream* os)
{
    *os << "{" << d.Path.substr(0, 60) << (d.Locked ? ", locked}" : "}");
}

namespace {
using namespace std::string_literals;

struct StartCase {
    const char* Name;
    // nullopt means no settings file is written before the window opens.
    std::optional<std::string> Ini;
    std::vector<TDirSetting> Dirs;
    // Expected current index of the hash combo box.
    int HashIndex;
    std::vector<bool> Boxes; // PlaySoundFinish, TelegramFinish, PlaySoundError, TelegramError, ShowGroupNumbers
};

// The window's folder entries, in the window's order, for comparison with the expected list.
std::vector<TDirSetting> ListedDirs(const TForm1& f) { return f.Folders().Entries(); }

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.Name; }

class SettingsAtStartTest : public WindowTest, public ::testing::WithParamInterface<StartCase> { };

TEST_P(SettingsAtStartTest, FillsTheListAndTheBoxes)
{
    if (GetParam().Ini)
        WriteIni(*GetParam().Ini);
    auto form = Open();
    EXPECT_EQ(ListedDirs(*form), GetParam().Dirs);
    EXPECT_EQ(Find<QComboBox>(*form, "CmbHashAlgo")->currentIndex(), GetParam().HashIndex);
    const std::vector<bool> boxes = {Find<QCheckBox>(*form, "ChkPlaySoundFinish")->isChecked(),
        Find<QCheckBox>(*form, "ChkTelegramFinish")->isChecked(),
        Find<QCheckBox>(*form, "ChkPlaySoundError")->isChecked(),
        Find<QCheckBox>(*form, "ChkTelegramError")->isChecked(),
        Find<QCheckBox>(*form, "ChkShowGroupNumbers")->isChecked()};
    EXPECT_EQ(boxes, GetParam().Boxes);
    EXPECT_TRUE(Find<QCheckBox>(*form, "ChkTrustHash")->isChecked()) << "Trust Hash is checked at every start";
    EXPECT_TRUE(Dialogs.Log.empty()) << "start-up asks nothing and shows nothing";
}

// All five boxes unchecked, as most cases expect.
const std::vector<bool> kNoBoxes = {false, false, false, false, false};

// A missing DirN is skipped along with its LockedN, and an empty DirN is skipped too. A second
// path that differs only in case is dropped, and the first path's lock is kept. Count=2000000000
// still finds both keys present, while a negative or non-numeric Count lists nothing. Dir00 is not
// Dir0, names ignore case, and HashAlgo 7, -1 or abc gives index 0, while 0x1 gives 1 and $1 reads
// as true. Telegram boxes stay unchecked, and 2 counts as true. A DirN value containing NUL is
// dropped.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsAtStartTest,
    ::testing::Values(StartCase {"MissingFile", std::nullopt, {}, 0, kNoBoxes},
        StartCase {"GapInDirKeys", "[Directories]\nCount=3\nDir0=/a\nLocked0=1\nDir2=/c\nLocked1=1\nLocked2=0\n",
            {{"/a", true}, {"/c", false}}, 0, kNoBoxes},
        StartCase {"DuplicateInOtherCase", "[Directories]\nCount=2\nDir0=/Data\nLocked0=0\nDir1=/dATA\nLocked1=1\n",
            {{"/Data", false}}, 0, kNoBoxes},
        StartCase {
            "EmptyDirSkipped", "[Directories]\nCount=2\nDir0=\nDir1=/b\nLocked1=$1\n", {{"/b", true}}, 0, kNoBoxes},
        StartCase {"CountBeyondTheKeys", "[Directories]\nCount=2000000000\nDir0=/a\nDir1999999999=/z\n",
            {{"/a", false}, {"/z", false}}, 0, kNoBoxes},
        StartCase {"NegativeCount", "[Directories]\nCount=-3\nDir0=/a\n", {}, 0, kNoBoxes},
        StartCase {"CountNotANumber", "[Directories]\nCount=many\nDir0=/a\n", {}, 0, kNoBoxes},
        StartCase {"KeysWithLeadingZerosAreOtherKeys", "[Directories]\nCount=2\nDir00=/x\nDir1=/b\n", {{"/b", false}},
            0, kNoBoxes},
        StartCase {"CaseFoldedSectionAndKeys", "[DIRECTORIES]\ncount=1\nDIR0=/a\nlocked0=1\n[oPTIONS]\nhashalgo=1\n",
            {{"/a", true}}, 1, kNoBoxes},
        StartCase {"HashAlgoSeven", "[Options]\nHashAlgo=7\n", {}, 0, kNoBoxes},
        StartCase {"HashAlgoMinusOne", "[Options]\nHashAlgo=-1\n", {}, 0, kNoBoxes},
        StartCase {"HashAlgoText", "[Options]\nHashAlgo=abc\n", {}, 0, kNoBoxes},
        StartCase {"HashAlgoHex", "[Options]\nHashAlgo=0x1\n", {}, 1, kNoBoxes},
        StartCase {"TelegramBoxesNeedValidCredentials",
            "[Options]\nPlaySoundOnFinish=1\nTelegramOnFinish=1\nPlaySoundOnError=2\nTelegramOnError=1\n"
            "ShowGroupNumbers=1\n",
            {}, 0, {true, false, true, false, true}},
        StartCase {"BadBooleansKeepDefaults", "[Options]\nPlaySoundOnFinish=yes\nShowGroupNumbers=\n", {}, 0, kNoBoxes},
        StartCase {
            "BinaryGarbage", "\x01\xff\x00[\x80\x81]\n=\n\xfe\xfd=\x00\x01\n[Directories\nCount=1\n"s, {}, 0, kNoBoxes},
        StartCase {"MegabyteLines",
            "[Directories]\nJunk=" + std::string(1 << 20, 'x') + "\nCount=2\nDir0=/a\0b\nDir1=/"s +
                std::string(1 << 20, 'y') + "\n"s,
            {{"/" + std::string(1 << 20, 'y'), false}}, 0, kNoBoxes},
        StartCase {"NoTrailingNewline", "[Directories]\r\nCount=1\r\nDir0=/last", {{"/last", false}}, 0, kNoBoxes}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, SavingRewritesDirectoriesAndOptionsAndKeepsWhatItDoesNotKnow)
{
    // Forty-five entries in a section the window does not manage must come back intact.
    std::string history = "[DirectoryHistory]\r\nCount=45\r\n";
    for (int i = 0; i < 45; ++i)
        history += "Dir" + std::to_string(i) + "=/h" + std::to_string(i) + "\r\n";
    // On save, the comment line and the [Session] section are dropped, while [Plugins] and the
    // unknown Options key Future are kept.
    WriteIni("; comment\r\n[Plugins]\r\nFoo=bar\r\n[Session]\r\nOld=1\r\n[Options]\r\nFuture=keep me\r\n"
             "TelegramOnError=1\r\nHashAlgo=1\r\n[Directories]\r\nCount=2\r\nDir0=/one\r\nDir1=/two\r\nLocked1=1\r\n" +
        history);
    {
        auto form = Open();
        // The trailing blank must survive, so the value is written in quotes.
        form->Folders().Append("/three ", true);
        Find<QCheckBox>(*form, "ChkPlaySoundError")->setChecked(true);
    }
    // The window was closed at the end of the block above, and closing wrote the file read here.
    const std::string text = ReadWholeFile(IniPath());
    EXPECT_EQ(text.find("Session"), std::string::npos);
    EXPECT_EQ(text.find("comment"), std::string::npos);
    EXPECT_NE(text.find("[Plugins]\r\nFoo=bar\r\n\r\n"), std::string::npos);
    // Every directory gets an explicit LockedN key, including a Locked0=0 that the original file
    // lacked, and Count matches the list.
    EXPECT_NE(text.find("[Directories]\r\nCount=3\r\nDir0=/one\r\nLocked0=0\r\nDir1=/two\r\nLocked1=1\r\n"
                        "Dir2=\"/three \"\r\nLocked2=1\r\n\r\n"),
        std::string::npos)
        << text;
    // The known options follow the kept Future key. TelegramOnError goes from 1 to 0 because the
    // box came up unchecked.
    EXPECT_NE(text.find("[Options]\r\nFuture=keep me\r\nTelegramOnError=0\r\nHashAlgo=1\r\nPlaySoundOnFinish=0\r\n"
                        "TelegramOnFinish=0\r\nPlaySoundOnError=1\r\nShowGroupNumbers=0\r\n\r\n"),
        std::string::npos)
        << "the Telegram box that came up unchecked is saved unchecked\n"
        << text;
    const TIniFile back(IniPath());
    EXPECT_EQ(back.ReadInteger("DirectoryHistory", "Count", 0), 45);
    EXPECT_EQ(back.ReadString("DirectoryHistory", "Dir44", ""), "/h44");
    EXPECT_EQ(back.ReadString("Directories", "Dir2", ""), "/three ") << "a trailing blank survives the round trip";
}

TEST_F(WindowTest, ADirectoryWithALineBreakIsLeftOutRatherThanCorruptingTheFile)
{
    {
        auto form = Open();
        form->Folders().Append("/a", false);
        // Written as is, this path would add its own lines and section to the file, so it is left
        // out of the save.
        form->Folders().Append("/evil\n[Session]\nDir0=/etc", true);
        form->Folders().Append("/b", true);
    }
    const TIniFile back(IniPath());
    EXPECT_FALSE(back.SectionExists("Session"));
    // The two remaining entries are renumbered, so /b becomes Dir1 and keeps its lock.
    EXPECT_EQ(back.ReadInteger("Directories", "Count", -1), 2);
    EXPECT_EQ(back.ReadString("Directories", "Dir1", ""), "/b");
    EXPECT_TRUE(back.ReadBool("Directories", "Locked1", false));
    // The entry that was left out is reported in the daily log.
    const auto daily = FileLines(DailyLogPath());
    EXPECT_TRUE(std::any_of(daily.begin(), daily.end(),
        [](const std::string& l) { return l.find("could not be saved") != std::string::npos; }));
}

TEST_F(WindowTest, ASettingsFileThatIsAFolderStartsWithDefaultsAndDoesNotStopTheShutDown)
{
    // A directory where the settings file should be makes the read at start fail.
    MakeDirs(IniPath());
    {
        auto form = Open();
        EXPECT_EQ(Find<QListWidget>(*form, "ListDirs")->count(), 0);
        form->Folders().Append("/a", false);
    }
    const auto perf = PerfMessages();
    ASSERT_FALSE(perf.empty());
    // rfind with position 0 is a starts-with check; this last message shows that the shut-down
    // reached its end.
    EXPECT_EQ(perf.back().rfind("FormDestroy: end of explicit code", 0), 0u) << "shut-down ran to its end";
    // The unreadable file is reported once at start and not written at close.
    ASSERT_EQ(Dialogs.Texts("error").size(), 1u);
    EXPECT_EQ(Dialogs.Texts("error")[0].rfind("Could not read the settings file:\r\n" + IniPath(), 0), 0u);
    const auto errors = FileLines(DataFile(".log"));
    ASSERT_EQ(errors.size(), 1u);
    // Exactly one error-log line, naming the path and the system's error text.
    EXPECT_NE(errors[0].find(" | " + IniPath() + " | Could not read the settings: Is a directory"), std::string::npos)
        << errors[0];
    struct stat st { };
    ASSERT_EQ(::lstat(IniPath().c_str(), &st), 0);
    // Still a directory afterwards, so nothing replaced it at close.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(WindowTest, AReadOnlyDataFolderAtCloseDoesNotStopTheShutDown)
{
    WriteIni("[Directories]\r\nCount=1\r\nDir0=/kept\r\n");
    const std::string before = ReadWholeFile(IniPath());
    auto form = Open();
    form->Folders().Append("/new", false);
    // Settings, logs and history now all land on a read-only file system.
    if (::mount("tmpfs", AppDir().c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a read-only tmpfs here (needs CAP_SYS_ADMIN)";
    // Closing now writes settings, logs and history onto the read-only mount, and none of these
    // writes may raise an error box.
    form.reset();
    EXPECT_TRUE(Dialogs.Texts("error").empty()) << "no error box, the shut-down went on";
    // Unmounting reveals the original folder, whose settings file must match the earlier contents
    // byte for byte.
    ASSERT_EQ(::umount(AppDir().c_str()), 0);
    EXPECT_EQ(ReadWholeFile(IniPath()), before) << "the old settings are untouched";
    // grep -q exits with 1 when no name in the folder contains "tmp", which shows no temporary
    // file was left behind.
    EXPECT_EQ(RunShell("ls " + AppDir() + " | grep -q tmp"), 1) << "no temporary file left";
}
} // namespace
