// Times the results list at a million rows, and a whole scan run from the window.
//   twinsift-results-bench            rows: batch append, sort by each column, page repaint
//   twinsift-results-bench scan TREE [verify] [HOLD]
//                                     scan TREE from the window (Trust Hash Only unless
//                                     "verify"), to the end; HOLD seconds more on screen
#include "Application.h"
#include "DataFolder.h"
#include "Dialogs.h"
#include "DupFinder.h"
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
#include <QEventLoop>
#include <QPushButton>
#include <QTableView>
#include <QCheckBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
// Stands in for every dialog so the bench never waits for a person: messages are dropped, each
// yes/no question is answered Yes, errors go to stderr and folder picking returns no folder.
class SilentDialogs : public TDialogProvider {
public:
    void ShowMessage(QWidget*, const QString&, const QString&) override { }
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

// Drops every sound the window asks for.
class SilentSound : public TSoundPlayer {
public:
    void Play(TSystemSound) override { }
};

// Resident memory of this process in kB, from the VmRSS line of /proc/self/status; other lines are
// skipped whole by ignore, and 0 comes back if the line is never found.
long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// Elapsed time of t in milliseconds, from its nanosecond count.
double Ms(QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Shows the window at a fixed 1280 x 900 with silent dialogs and sound and no desktop bus; one
// processEvents handles the layout that showing asks for before anything is timed.
std::unique_ptr<TForm1> OpenWindow(SilentDialogs& dialogs, SilentSound& sound)
{
    TFormServices s;
    s.Dialogs = &dialogs;
    s.Sound = &sound;
    s.DesktopBus = false;
    s.Telegram.BaseUrl = "http://127.0.0.1:9";
    auto form = std::make_unique<TForm1>(s);
    form->resize(1280, 900);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

int RowsBench(TForm1& form)
{
    // 500,000 groups of two copies give the million rows; each append passes 5,000 groups, 10,000
    // rows, so the loop below runs 100 batches.
    constexpr int kGroups = 500000;
    constexpr int kBatch = 5000;
    // Records as a scan makes them: two copies per group, names mostly distinct, a few thousand
    // folders.
    std::vector<std::unique_ptr<TFileRecord>> records;
    std::vector<std::unique_ptr<TDuplicateGroup>> groups;
    records.reserve(2 * kGroups);
    TFolderTable folders;
    uint32_t x = 12345;
    for (int g = 0; g < kGroups; ++g) {
        auto group = std::make_unique<TDuplicateGroup>();
        // A fixed-seed linear congruential step makes the same names, folders, sizes and hashes on
        // every run, so runs compare; groups with g divisible by 3 get an upper-case extension.
        x = x * 1664525u + 1013904223u;
        const std::string name = "IMG_" + std::to_string(x % 900000) + (g % 3 ? ".jpg" : ".JPG");
        for (int c = 0; c < 2; ++c) {
            // The two copies sit in folders n and n + 1 with n = (x >> 8) % 3000, so at most 3001
            // folder names recur across all records.
            auto r = TFileRecord::FromPath(
                "/home/user/Pictures/" + std::to_string((x >> 8) % 3000 + c) + "/" + name, folders);
            r->Size = 1000 + static_cast<int64_t>(x % 5000000);
            r->FullHash = x;
            group->Files.push_back(r.get());
            records.push_back(std::move(r));
        }
        groups.push_back(std::move(group));
    }
    const long before = ResidentKb();
    QElapsedTimer t;
    double worstBatch = 0, sumBatch = 0;
    int batches = 0;
    for (int first = 0; first < kGroups; first += kBatch) {
        std::vector<TDuplicateGroup*> batch;
        std::vector<int> numbers;
        for (int g = first; g < first + kBatch && g < kGroups; ++g) {
            batch.push_back(groups[static_cast<size_t>(g)].get());
            numbers.push_back(g + 1);
        }
        // Each batch is timed from the append through the repaint it asks for; the worst batch is
        // kept beside the mean.
        t.start();
        form.Scan().ScanGroupsFound(batch, numbers);
        // The repaint the batch asked for.
        Find<QTableView>(form, "ListDups")->viewport()->repaint();
        const double ms = Ms(t);
        worstBatch = std::max(worstBatch, ms);
        sumBatch += ms;
        ++batches;
    }
    const long after = ResidentKb();
    // Growth is (after - before) kB times 1024 over the row count, e.g. 150,000 kB over 1,000,000
    // rows is 153.6 bytes per row, and it counts everything allocated during the appends.
    std::printf("rows: %zu, sizeof(TResultRow) %zu bytes, resident growth %.1f bytes/row\n",
        ResultsOf(form).Rows().size(), sizeof(TResultRow),
        (after - before) * 1024.0 / static_cast<double>(ResultsOf(form).Rows().size()));
    std::printf("append of 5,000 groups incl. repaint: mean %.2f ms, worst %.2f ms (%d batches)\n", sumBatch / batches,
        worstBatch, batches);
    const char* names[] = {"Group", "Filename", "Path", "Size", "Status", "Hash", "Modified"};
    // One click per column, each on a column not sorted before, so each timed sort is ascending.
    for (int c = 0; c < TResultsModel::ColumnCount; ++c) {
        t.start();
        ResultsOf(form).ClickColumn(c);
        const double sortMs = Ms(t);
        t.start();
        Find<QTableView>(form, "ListDups")->viewport()->repaint();
        std::printf("sort by %-8s %8.1f ms, repaint of the page %6.2f ms\n", names[c], sortMs, Ms(t));
    }
    // The repaint at the bottom times painting rows at the far end of the sorted list.
    Find<QTableView>(form, "ListDups")->scrollToBottom();
    t.start();
    Find<QTableView>(form, "ListDups")->viewport()->repaint();
    std::printf("repaint at the bottom of the list %.2f ms\n", Ms(t));
    // Rows point into records that this function owns and frees on return, so the rows are cleared
    // first.
    form.Results().ClearRows();
    return 0;
}

int ScanBench(TForm1& form, const std::string& tree, bool verify, int holdSeconds)
{
    // The tree is added unlocked; Trust Hash Only stays checked unless verify was asked for.
    form.Folders().Append(tree, false);
    Find<QCheckBox>(form, "ChkTrustHash")->setChecked(!verify);
    QElapsedTimer t;
    t.start();
    Find<QPushButton>(form, "BtnScan")->click();
    // WaitForMoreEvents blocks until something is posted, so the wait does not spin; the loop ends
    // once Running turns false.
    while (form.Scan().Running())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    std::printf("window scan of %s: %.3f s, %zu rows\n", tree.c_str(), Ms(t) / 1000.0, ResultsOf(form).Rows().size());
    // A local event loop keeps the window live for HOLD more seconds, ended by a single-shot
    // timer.
    if (holdSeconds > 0) {
        QEventLoop hold;
        QTimer::singleShot(holdSeconds * 1000, &hold, &QEventLoop::quit);
        hold.exec();
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Offscreen is chosen only when no platform was set, so setting QT_QPA_PLATFORM shows the
    // window on a real display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication app(argc, argv);
    // The window's settings and logs go to a temporary program folder.
    TempDir tmp;
    // The window takes its program folder from this path, so its settings and logs land in the
    // temporary folder.
    SetExePathForTesting(tmp.Path() + "/twinsift");
    SilentDialogs dialogs;
    SilentSound sound;
    auto form = OpenWindow(dialogs, sound);
    int rc = 0;
    // verify counts only as the third argument, and HOLD goes through atoi, so a non-number holds
    // 0 seconds; any other arguments run the rows bench.
    if (argc >= 3 && std::string(argv[1]) == "scan") {
        const bool verify = argc >= 4 && std::string(argv[3]) == "verify";
        rc = ScanBench(*form, argv[2], verify, argc >= 5 ? std::atoi(argv[4]) : 0);
    } else {
        rc = RowsBench(*form);
    }
    // The window closes while the temporary folder and the application still exist.
    form.reset();
    return rc;
}
