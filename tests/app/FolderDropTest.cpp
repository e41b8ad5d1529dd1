// Folders dropped from a file manager onto the folder list: added with the checks of Add Dir,
// never taken as a move.
#include "ScanTestSupport.h"

#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>

namespace {
struct DropOutcome {
    bool EnterAccepted = false;
    bool DropAccepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

class FolderDropTest : public ScanWindowTest {
protected:
    void SetUp() override
    {
        ScanWindowTest::SetUp();
        Drop = Tmp / "drop";
        for (const char* name : {"Photos", "PHOTOS", "Music", "Local", "caf\xe9", "Spaced name"})
            MakeDirs(Drop + "/" + name);
        WriteFile(Drop + "/file.txt", "not a folder");
        Form->Folders().Append(Drop + "/Photos", false);
    }
    // A file URL of the path bytes, encoded as a file manager writes it.
    static std::string UrlOf(const std::string& path, const std::string& host = "")
    {
        const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
        return "file://" + host + bytes.toPercentEncoding("/").toStdString();
    }
    // Drags the text/uri-list lines over the list's viewport and drops them there.
    DropOutcome DropLines(const std::vector<std::string>& lines,
        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        QMimeData data;
        data.setData("text/uri-list", QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        QWidget* viewport = Find<QListWidget>(*Form, "ListDirs")->viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> paths;
        for (const TDirSetting& d : Form->Folders().Entries())
            paths.push_back(d.Path);
        return paths;
    }

    std::string Drop;
};

TEST_F(FolderDropTest, DroppedFoldersAreAddedOnceAndEverythingElseIsIgnored)
{
    const DropOutcome outcome = DropLines({
        "# a comment line of the list",
        UrlOf(Drop + "/Music"),
        UrlOf(Drop + "/file.txt"), // not a folder
        UrlOf(Drop + "/PHOTOS"), // listed already, in other letter case
        UrlOf(Drop + "/gone"), // no such folder
        "http://example.com" + Drop + "/Local", // not a file
        UrlOf(Drop + "/Local", "otherhost"), // a file of another machine
        UrlOf(Drop + "/caf\xe9"), // a name that is not UTF-8 keeps its bytes
        UrlOf(Drop + "/Spaced name") + "/", // a trailing slash is not part of the entry
        UrlOf(Drop + "/Music"), // twice in one drop
        UrlOf(Drop + "/Local", "localhost"),
    });
    EXPECT_TRUE(outcome.EnterAccepted);
    EXPECT_TRUE(outcome.DropAccepted);
    EXPECT_EQ(Listed(),
        (std::vector<std::string> {
            Drop + "/Photos", Drop + "/Music", Drop + "/caf\xe9", Drop + "/Spaced name", Drop + "/Local"}));
    for (const TDirSetting& d : Form->Folders().Entries())
        EXPECT_FALSE(d.Locked);
    EXPECT_TRUE(Dialogs.Texts("error").empty());
    // The chooser then opens at the last folder the drop added.
    Find<QPushButton>(*Form, "BtnAddDir")->click();
    EXPECT_EQ(Dialogs.FolderStarts(), std::vector<std::string> {Drop + "/Local"});
}

// A file manager removes what it moved: the drop is taken as a copy or a link, never a move.
TEST_F(FolderDropTest, ADropIsNeverTakenAsAMove)
{
    struct Offer {
        Qt::DropActions Offered;
        Qt::DropAction Taken; // IgnoreAction: refused
    };
    const Offer offers[] = {{Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, Qt::LinkAction}, {Qt::MoveAction, Qt::IgnoreAction}};
    for (const Offer& offer : offers) {
        SCOPED_TRACE(static_cast<int>(offer.Offered));
        const std::string folder = Drop + "/Music";
        const DropOutcome outcome = DropLines({UrlOf(folder)}, offer.Offered);
        EXPECT_EQ(outcome.DropAccepted, offer.Taken != Qt::IgnoreAction);
        if (offer.Taken != Qt::IgnoreAction) {
            EXPECT_EQ(outcome.Action, offer.Taken);
        }
        EXPECT_EQ(Form->Folders().Holds(folder), offer.Taken != Qt::IgnoreAction);
        if (Form->Folders().Entries().size() == 2) {
            Find<QListWidget>(*Form, "ListDirs")->setCurrentRow(1);
            Find<QPushButton>(*Form, "BtnRemDir")->click();
        }
    }
}

TEST_F(FolderDropTest, NothingIsTakenWithoutUrlsOrWhileAScanRuns)
{
    QMimeData text;
    text.setText(QString::fromStdString(Drop + "/Music"));
    QWidget* viewport = Find<QListWidget>(*Form, "ListDirs")->viewport();
    QDropEvent plain(QPointF(viewport->rect().center()), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_EQ(Listed(), std::vector<std::string> {Drop + "/Photos"});

    Find<QPushButton>(*Form, "BtnScan")->click();
    ASSERT_TRUE(Form->Scan().Running());
    const DropOutcome outcome = DropLines({UrlOf(Drop + "/Music")});
    EXPECT_FALSE(outcome.DropAccepted);
    EXPECT_EQ(Listed(), std::vector<std::string> {Drop + "/Photos"}) << "the list cannot change during a scan";
    WaitIdle();
    DropLines({UrlOf(Drop + "/Music")});
    EXPECT_EQ(Listed(), (std::vector<std::string> {Drop + "/Photos", Drop + "/Music"}));
}
} // namespace
