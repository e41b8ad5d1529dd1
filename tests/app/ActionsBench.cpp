// Times the window's file actions and session file at the sizes the results list must handle.
//   twinsift-actions-bench delete [pairs|fours|one]
//       200,000 empty files in a temporary folder, 100,000 of them marked and deleted through
//       Delete Selected: pairs = groups of two with one marked (every group dissolves), fours =
//       groups of four with two marked (every group stays), one = a single group.
//   twinsift-actions-bench delete compare
//       512 pairs of 1 MiB files, one of each deleted, byte-confirmed and trust-hash groups.
//   twinsift-actions-bench session
//       a result of 1,000,000 files saved at close and loaded at start (rows included).
//   twinsift-actions-bench verify
//       byte verification of 100,000 marked pairs of empty files.
#include "Application.h"
#include "DataFolder.h"
#include "Dialogs.h"
#include "DupFinder.h"
#include "ActionsBar.h"
#include "MainWindow.h"
#include "ResultsTable.h"
#include "ScanRunner.h"
#include "SourceFolders.h"
#include "SessionFile.h"
#include "WindowFind.h"
#include "Sound.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/stat.h>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
class YesDialogs : public TDialogProvider {
public:
    std::string LastMessage;
    void ShowMessage(QWidget*, const QString&, const QString& text) override { LastMessage = text.toStdString(); }
    TAnswer AskYesNo(QWidget*, const QString&, const QString&, TConfirmKind) override { return TAnswer::Yes; }
    void ShowError(QWidget*, const QString&, const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
    }
    std::optional<std::string> PickFolder(QWidget*, const QString&, const std::string&) override
    {
        return std::nullopt;
    }
};

class SilentSound : public TSoundPlayer {
public:
    void Play(TSystemSound) override { }
};

class NoDesktop : public TDesktopOpener {
public:
    bool OpenFolder(const std::string&) override { return false; }
    bool ShowItem(const std::string&) override { return false; }
    bool OpenFile(const std::string&) override { return false; }
};

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

struct Services {
    YesDialogs Dialogs;
    SilentSound Sound;
    NoDesktop Desktop;
    std::unique_ptr<TForm1> Open()
    {
        TFormServices s;
        s.Dialogs = &Dialogs;
        s.Sound = &Sound;
        s.Desktop = &Desktop;
        s.DesktopBus = false;
        s.Telegram.BaseUrl = "http://127.0.0.1:9";
        return std::make_unique<TForm1>(s);
    }
};

// Hands a finder to the window as a finished scan does.
void ShowResult(TForm1& form, std::unique_ptr<TDupFinder> finder)
{
    form.Results().SetResult(std::move(finder));
    int n = 0;
    for (const auto& g : form.Results().Result()->Groups())
        form.Results().AddGroup(*g, ++n);
}

// Files of `bytes` bytes each, the same content within a group; `confirmed` groups are as a
// byte-comparing scan leaves them, the others as a trust-hash scan does.
std::unique_ptr<TDupFinder> RealFiles(const std::string& folder, size_t files, size_t groupSize, size_t markedPerGroup,
    size_t bytes = 0, bool confirmed = true)
{
    auto finder = std::make_unique<TDupFinder>();
    TFolderTable folders;
    TDuplicateGroup* group = nullptr;
    for (size_t i = 0; i < files; ++i) {
        if (i % groupSize == 0) {
            group = &finder->AdoptGroup(std::make_unique<TDuplicateGroup>());
            group->ByteConfirmed = confirmed;
        }
        auto rec = TFileRecord::FromPath(folder + "/d" + std::to_string(i / 1000) + "/f" + std::to_string(i), folders);
        if (i % 1000 == 0)
            MakeDirs(folder + "/d" + std::to_string(i / 1000));
        const int fd = ::open(rec->Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + rec->Path());
        if (bytes > 0) {
            const std::string data = PatternBytes(bytes, static_cast<uint32_t>(i / groupSize));
            if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
                throw std::runtime_error("cannot write " + rec->Path());
            rec->Size = static_cast<int64_t>(bytes);
        }
        ::close(fd);
        TDupFinder::GetFileIdentity(rec->Path(), rec->VolumeSerial, rec->FileIndexHigh, rec->FileIndexLow);
        struct stat st { };
        ::lstat(rec->Path().c_str(), &st);
        rec->ModTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        rec->ChangeTimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        rec->QuickHash = 1;
        rec->Marked = i % groupSize < markedPerGroup;
        group->Files.push_back(rec.get());
        finder->AdoptRecord(std::move(rec));
    }
    return finder;
}

// 512 pairs of 1 MiB files (1 GiB), one of each deleted: what the comparison before removal
// Serves the window until the file action it runs on its worker has ended.
void WaitForActions(TForm1& form)
{
    while (form.Actions().Busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// costs when the groups were never confirmed byte by byte (warm cache).
int CompareBeforeDeleteBench()
{
    for (const bool confirmed : {true, false}) {
        TempDir tmp;
        Services s;
        auto form = s.Open();
        ShowResult(*form, RealFiles(tmp.Path() + "/tree", 1024, 2, 1, 1 << 20, confirmed));
        QElapsedTimer t;
        t.start();
        Find<QPushButton>(*form, "BtnDelete")->click();
        WaitForActions(*form);
        std::printf("delete 512 of 1,024 files of 1 MiB, %s: %.2f s, \"%s\"\n",
            confirmed ? "byte-confirmed" : "trust-hash", Seconds(t), s.Dialogs.LastMessage.c_str());
        form->Results().ClearRows();
        form->Results().DiscardResult();
    }
    return 0;
}

int DeleteBench(const std::string& mode)
{
    if (mode == "compare")
        return CompareBeforeDeleteBench();
    constexpr size_t kFiles = 200000;
    const size_t groupSize = mode == "one" ? kFiles : mode == "fours" ? 4 : 2;
    const size_t marked = mode == "one" ? kFiles / 2 : groupSize / 2;
    TempDir tmp;
    Services s;
    auto form = s.Open();
    QElapsedTimer t;
    t.start();
    ShowResult(*form, RealFiles(tmp.Path() + "/tree", kFiles, groupSize, marked));
    std::printf("setup: %zu files made and shown in %.2f s\n", ResultsOf(*form).Rows().size(), Seconds(t));
    t.start();
    Find<QPushButton>(*form, "BtnDelete")->click();
    WaitForActions(*form);
    std::printf("delete (%s): %.2f s, \"%s\", %zu rows and %zu groups left\n", mode.c_str(), Seconds(t),
        s.Dialogs.LastMessage.c_str(), ResultsOf(*form).Rows().size(), form->Results().Result()->Groups().size());
    form->Results().ClearRows();
    form->Results().DiscardResult();
    return 0;
}

int SessionBench()
{
    constexpr size_t kFiles = 1000000;
    Services s;
    auto form = s.Open();
    auto finder = std::make_unique<TDupFinder>();
    TFolderTable folders;
    uint32_t x = 12345;
    for (size_t i = 0; i < kFiles; i += 2) {
        finder->AdoptGroup(std::make_unique<TDuplicateGroup>());
        x = x * 1664525u + 1013904223u;
        for (size_t c = 0; c < 2; ++c) {
            auto rec = TFileRecord::FromPath(
                "/home/user/Pictures/" + std::to_string((x >> 8) % 3000 + c) + "/IMG_" + std::to_string(i) + ".jpg",
                folders);
            rec->Size = 1000 + static_cast<int64_t>(x % 5000000);
            rec->QuickHash = 1;
            rec->FullHash = x;
            rec->VolumeSerial = 2049;
            rec->FileIndexLow = static_cast<uint32_t>(i + c + 1);
            rec->Marked = c == 1;
            finder->Groups().back()->Files.push_back(rec.get());
            finder->AdoptRecord(std::move(rec));
        }
    }
    ShowResult(*form, std::move(finder));
    QElapsedTimer t;
    t.start();
    const std::string session = GetInstanceFilePath(".dupsession");
    SaveSessionFile(session, form->Results().Result(), nullptr);
    std::printf("save of %zu files: %.2f s\n", ResultsOf(*form).Rows().size(), Seconds(t));
    form->Results().ClearRows();
    form->Results().DiscardResult();
    t.start();
    {
        TSessionLoadResult loaded = LoadSessionFile(
            session, [](const std::string&) { return false; }, nullptr);
        form->Results().SetResult(std::move(loaded.Finder));
        int number = 0;
        for (const auto& g : form->Results().Result()->Groups())
            form->Results().AddGroup(*g, ++number);
    }
    std::printf("load with rows: %.2f s, %zu rows\n", Seconds(t), ResultsOf(*form).Rows().size());
    form->Results().ClearRows();
    form->Results().DiscardResult();
    return 0;
}

int VerifyBench()
{
    TempDir tmp;
    Services s;
    auto form = s.Open();
    ShowResult(*form, RealFiles(tmp.Path() + "/tree", 200000, 2, 2));
    QElapsedTimer t;
    t.start();
    Find<QPushButton>(*form, "BtnByteVerify")->click();
    // The comparison runs on its own thread; its end comes back as an event.
    while (Find<QPushButton>(*form, "BtnCancelVerify")->isVisibleTo(form.get()))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    std::printf("verification of %zu marked pairs: %.2f s, \"%s\"\n", ResultsOf(*form).Rows().size() / 2, Seconds(t),
        s.Dialogs.LastMessage.c_str());
    form->Results().ClearRows();
    form->Results().DiscardResult();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    // The window's settings, session and logs go to a temporary program folder.
    TempDir tmp;
    SetExePathForTesting(tmp.Path() + "/twinsift");
    const std::string what = argc >= 2 ? argv[1] : "delete";
    if (what == "session")
        return SessionBench();
    if (what == "verify")
        return VerifyBench();
    return DeleteBench(argc >= 3 ? argv[2] : "pairs");
}
