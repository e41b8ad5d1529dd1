/*
 * Sets up and draws the results list of the window. A delegate paints each cell, and an event
 * filter on the viewport passes mouse presses and resizes to the window's handlers. Header signals
 * pass column clicks on and limit any narrowing of a column. The Path column is kept so that the
 * columns fill the viewport: ListDupsResize gives Path whatever the other columns leave, and
 * TimerColWatchTimer, when it sees any width change, gives spare width to Path. PopupMenu1Popup
 * selects the clicked row and picks which context menu entries show. Each signal reaches its
 * handler through RunHandler.
 */
#include "MainWindow.h"

#include "FlagScope.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace {
// On a resize, the Path column keeps at least this width even when the other columns already fill
// the viewport, so the columns can then run past its right edge.
constexpr int kMinPathWidth = 150;
// Side of the check box square in pixels; it is centred vertically in the Group cell.
constexpr int kCheckSize = 13;

// Paints every cell: band or highlight background, the check box of the Group cell, the
// padlock of a locked Status cell, and one line of text cut with an ellipsis.
class TResultsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QVariant band = index.data(Qt::BackgroundRole);
        // A selected row takes the highlight colour. Otherwise the model's BackgroundRole colour
        // bands the row when it gives one, and the palette's base colour is used when it does not.
        const QColor bg = selected ? option.palette.color(QPalette::Highlight)
                                   : (band.isValid() ? band.value<QColor>() : option.palette.color(QPalette::Base));
        const QColor fg = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QRect r = option.rect;
        p->fillRect(r, bg);
        QFont font = option.font;
        // Bold is switched off, so every cell draws in the plain weight whatever font the option
        // carries.
        font.setBold(false);
        p->setFont(font);
        p->setPen(fg);

        QString text = index.data(Qt::DisplayRole).toString();
        int textLeft = r.left() + 2;
        if (index.column() == TResultsModel::ColGroup) {
            const QVariant check = index.data(TResultsModel::CheckBoxRole);
            // The box is drawn only when the model gives the cell a CheckBoxRole value; without
            // one the Group cell is text only.
            if (check.isValid()) {
                QStyleOptionButton box;
                // For a 20-pixel row: r.top() + (20 - 13) / 2 = r.top() + 3, so the box covers the
                // rows from r.top()+3 to r.top()+15.
                box.rect = QRect(r.left() + 4, r.top() + (r.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
                box.state = QStyle::State_Enabled | (check.toBool() ? QStyle::State_On : QStyle::State_Off);
                box.palette = option.palette;
                // The view's own style draws the box when the option names a widget, and the
                // application style draws it otherwise.
                const QWidget* w = option.widget;
                (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
            }
        } else if (index.data(TResultsModel::PadlockRole).toBool()) {
            DrawPadlock(p, r, fg);
            // A locked cell shows only the padlock; its text is dropped so nothing is drawn over
            // the icon.
            text.clear();
        } else if (!text.isEmpty()) {
            text.prepend(QLatin1Char(' '));
            textLeft = r.left();
        }
        if (!text.isEmpty()) {
            // The text box runs from textLeft to the cell's right edge. elidedText cuts the text
            // to that width with a trailing ellipsis, so a long path never spills into the next
            // column.
            const QRect tr(textLeft, r.top(), r.right() - textLeft, r.height());
            const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, tr.width(), Qt::TextSingleLine);
            p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        // Undoes the font, pen, brush and render hint set here, so the next cell starts from the
        // view's painter state.
        p->restore();
    }

private:
    static void DrawPadlock(QPainter* p, const QRect& r, const QColor& colour)
    {
        const int x0 = r.left() + 5;
        // Centres a 14-pixel-high icon but never starts it above the cell. In a 20-pixel row y0 =
        // top + 3. In a 10-pixel row (10 - 14) / 2 = -2, so max() keeps y0 at top and the icon
        // runs past the bottom.
        const int y0 = std::max(r.top(), r.top() + (r.height() - 14) / 2);
        // With antialiasing off, the 1-pixel outline stays on whole pixels.
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(QPen(colour, 1));
        p->setBrush(Qt::NoBrush);
        // The shackle spans x0+4..x0+11 and y0+1..y0+10, the body x0+2..x0+13 and y0+7..y0+14.
        p->drawRoundedRect(QRect(x0 + 4, y0 + 1, 7, 9), 3, 3);
        // The body is filled after the shackle is drawn, so it covers the lower part of the
        // rounded rectangle and only the arch shows above y0+7.
        p->fillRect(QRect(x0 + 2, y0 + 7, 12, 8), colour);
    }
};

// Passes the list's mouse presses and size changes to the window.
class TListHook : public QObject {
public:
    TListHook(TForm1* form, QObject* parent) : QObject(parent), FForm(form) {}

protected:
    // The filter never consumes an event: it returns the base result after forwarding, so the view
    // still handles the press, double click or resize itself.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        // A double click reaches the window as one more press of the same button.
        case QEvent::MouseButtonDblClick: {
            const auto* me = static_cast<QMouseEvent*>(e);
            const Qt::MouseButton button = me->button();
            const QPoint pos = me->position().toPoint();
            FForm->RunHandler([this, button, pos] { FForm->ListDupsMouseDown(button, pos); });
            break;
        }
        case QEvent::Resize:
            FForm->RunHandler([this] { FForm->ListDupsResize(); });
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    TForm1* FForm;
};

int SumOfWidths(const QTableView* list)
{
    int total = 0;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        total += list->columnWidth(c);
    return total;
}
} // namespace

void TForm1::SetupResultsList()
{
    ListDups->setItemDelegate(new TResultsDelegate(ListDups));
    // The delegate and the hook have ListDups as their parent, so they are deleted with the list.
    ListDups->viewport()->installEventFilter(new TListHook(this, ListDups));
    // Rows all have one height, so the view never measures them.
    ListDups->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListDups->horizontalHeader()->setSortIndicatorShown(false);
    ListDupsModel->SetShowGroupNumbers(ChkShowGroupNumbers->isChecked());

    connect(ListDups->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunHandler([this, column] { ListDupsColumnClick(column); }); });
    // The columns never end short of the list's right edge: a narrowing that would leave a gap
    // stops where the columns just fill the list.
    connect(ListDups->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this, clamping = std::make_shared<bool>(false)](int column, int oldWidth, int newWidth) {
                if (*clamping || newWidth >= oldWidth)
                    return;
                // Example: the viewport is 800 wide and the columns sum to 760 after one of them
                // narrowed from 200 to 150. The gap is 40, so that column is set to min(200, 190)
                // = 190, and the columns fill 800 again.
                const int gap = ListDups->viewport()->width() - SumOfWidths(ListDups);
                if (gap <= 0)
                    return;
                TFlagScope scope(*clamping);
                ListDups->setColumnWidth(column, std::min(oldWidth, newWidth + gap));
            });
    connect(ChkShowGroupNumbers, &QCheckBox::toggled, this, [this] { RunHandler([this] { ChkShowGroupNumbersClick(); }); });
    connect(MnuOpenFolder, &QAction::triggered, this, [this] { RunHandler([this] { MnuOpenFolderClick(); }); });
    connect(MnuShowInContainingFolder, &QAction::triggered, this,
            [this] { RunHandler([this] { MnuShowInContainingFolderClick(); }); });
    // For a scroll area, pos is in viewport coordinates, which is what rowAt in PopupMenu1Popup
    // and the viewport's mapToGlobal here expect.
    connect(ListDups, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        RunHandler([this, pos] {
            PopupMenu1Popup(pos);
            PopupMenu1->popup(ListDups->viewport()->mapToGlobal(pos));
        });
    });
}

void TForm1::ListDupsResize()
{
    // Until the model has all its columns, the column indices below are not all present.
    if (ListDupsModel->columnCount() < TResultsModel::ColumnCount)
        return;
    int others = 0;
    for (int c : {TResultsModel::ColGroup, TResultsModel::ColFilename, TResultsModel::ColSize,
                  TResultsModel::ColStatus, TResultsModel::ColHash})
        others += ListDups->columnWidth(c);
    // Example: viewport 900 and the other columns 600 give Path 300. If the others total 800, 100
    // is raised to 150.
    const int w = std::max(kMinPathWidth, ListDups->viewport()->width() - others);
    // Setting only on a real change avoids a sectionResized signal that changes nothing.
    if (ListDups->columnWidth(TResultsModel::ColPath) != w)
        ListDups->setColumnWidth(TResultsModel::ColPath, w);
}

void TForm1::TimerColWatchTimer()
{
    const int columns = ListDupsModel->columnCount();
    if (FColWidths.size() != static_cast<size_t>(columns))
        FColWidths.assign(static_cast<size_t>(columns), 0);
    bool changed = false;
    for (int c = 0; c < columns; ++c) {
        const int w = ListDups->columnWidth(c);
        if (FColWidths[static_cast<size_t>(c)] != w) {
            FColWidths[static_cast<size_t>(c)] = w;
            changed = true;
        }
    }
    if (!changed)
        return;
    if (columns > TResultsModel::ColHash) {
        const int slack = ListDups->viewport()->width() - SumOfWidths(ListDups);
        if (slack > 0) {
            // Example: viewport 1000 and columns summing to 940 give slack 60, and all of it is
            // added to Path.
            const int path = ListDups->columnWidth(TResultsModel::ColPath) + slack;
            ListDups->setColumnWidth(TResultsModel::ColPath, path);
            // Path's new width is stored too, so the next pass does not take this growth for a
            // user change.
            FColWidths[TResultsModel::ColPath] = path;
        }
    }
    ListDups->viewport()->update();
}

void TForm1::PopupMenu1Popup(const QPoint& pos)
{
    MnuOpenFolder->setVisible(false);
    MnuShowInContainingFolder->setVisible(false);
    MnuNoFileAction->setVisible(true);
    const int row = ListDups->rowAt(pos.y());
    // rowAt returns -1 below the last row. The menu then keeps its default entries, with only the
    // no-file entry shown, and the selection is left as it was.
    if (row < 0 || row >= ListDupsModel->rowCount())
        return;
    ListDups->selectionModel()->setCurrentIndex(ListDupsModel->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int column = ListDups->columnAt(pos.x());
    // Filename offers showing the file in its folder and Path offers opening the folder. Any other
    // column keeps only the no-file entry.
    if (column == TResultsModel::ColFilename) {
        MnuNoFileAction->setVisible(false);
        MnuShowInContainingFolder->setVisible(true);
    } else if (column == TResultsModel::ColPath) {
        MnuNoFileAction->setVisible(false);
        MnuOpenFolder->setVisible(true);
    }
}
