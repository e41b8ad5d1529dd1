#pragma once
// A window whose results table is filled from records a test describes.
#include "AppTestSupport.h"
#include "RecordingDesktop.h"

#include "DupFinder.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Rec {
    const char* Path;
    int64_t Size;
    uint32_t Hash;
    int Group;
};

// A window with rows added to its results table from records that a test describes.
class RowsTest : public WindowTest {
protected:
    // The desktop is a recording one: no test starts a file manager.
    void SetUp() override
    {
        TFormServices s = Services();
        s.Desktop = &Desktop;
        Form = std::make_unique<TForm1>(s);
    }
    void TearDown() override { Form.reset(); }

    // Records of one folder share it, as a scan's do.
    void Add(const std::vector<Rec>& recs)
    {
        for (const Rec& r : recs) {
            auto rec = TFileRecord::FromPath(r.Path, Folders);
            rec->Size = r.Size;
            rec->FullHash = r.Hash;
            TDuplicateGroup g;
            g.Files.push_back(rec.get());
            Results().AddGroup(g, r.Group, [](const TFileRecord&) { return false; });
            Records.push_back(std::move(rec));
        }
    }
    TResultsModel& Results() const { return ResultsOf(*Form); }
    const std::vector<TResultRow>& Rows() const { return Results().Rows(); }
    QTableView* List() const { return Find<QTableView>(*Form, "ListDups"); }
    // A click on a column's header.
    void ClickHeader(int column) const { emit List()->horizontalHeader()->sectionClicked(column); }
    // The band colour a row is drawn with, or nothing for the window colour.
    std::optional<uint32_t> Band(int row) const
    {
        const QVariant v = Results().data(Results().index(row, 0), Qt::BackgroundRole);
        if (!v.isValid())
            return std::nullopt;
        return v.value<QColor>().rgb() & 0xFFFFFFu;
    }
    void SetState(size_t row, TRowState state)
    {
        Results().UpdateRow(row, [state](TResultRow& r) {
            r.State = state;
            return true;
        });
    }
    std::string Text(int row, int column) const
    {
        return Results().data(Results().index(row, column), Qt::DisplayRole).toString().toStdString();
    }
    // The file names of the rows, top to bottom.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TResultRow& r : Rows())
            names.push_back(std::string(r.FileRec->FileName()));
        return names;
    }
    // Shows the window so that the list has its real geometry.
    void Show()
    {
        Form->show();
        QApplication::processEvents();
    }
    QPoint CellPoint(int row, int xFromRowStart) const
    {
        const QRect r = List()->visualRect(Results().index(row, 0));
        return {List()->columnViewportPosition(0) + xFromRowStart, r.center().y()};
    }

    TFolderTable Folders;
    std::vector<std::unique_ptr<TFileRecord>> Records;
    TRecordingDesktop Desktop;
    std::unique_ptr<TForm1> Form;
};
