#include "ResultsDelegate.h"

#include "ResultRows.h"
#include "RowColours.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {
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
        const QColor bg = selected ? option.palette.color(QPalette::Highlight)
                                   : (band.isValid() ? band.value<QColor>() : option.palette.color(QPalette::Base));
        // Text, padlock and marks must read on any theme's colours, bands and highlight alike.
        const QColor fg = ReadableOn(bg, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect r = option.rect;
        p->fillRect(r, bg);
        QFont font = option.font;
        font.setBold(false);
        p->setFont(font);
        p->setPen(fg);

        QString text = index.data(Qt::DisplayRole).toString();
        int textLeft = r.left() + 2;
        if (index.column() == TResultsModel::ColGroup) {
            const QVariant check = index.data(TResultsModel::CheckBoxRole);
            if (check.isValid()) {
                QStyleOptionButton box;
                box.rect = QRect(r.left() + 4, r.top() + (r.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
                box.state = QStyle::State_Enabled | (check.toBool() ? QStyle::State_On : QStyle::State_Off);
                box.palette = option.palette;
                const QWidget* w = option.widget;
                (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
            }
        } else if (index.data(TResultsModel::PadlockRole).toBool()) {
            DrawPadlock(p, r, fg);
            text.clear();
        } else if (!text.isEmpty()) {
            text.prepend(QLatin1Char(' '));
            textLeft = r.left();
        }
        if (!text.isEmpty()) {
            const QRect tr(textLeft, r.top(), r.right() - textLeft, r.height());
            const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, tr.width(), Qt::TextSingleLine);
            p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        p->restore();
    }

    // The mark is the table's to change (click strip, Space, menu), never the delegate's, though
    // the model calls the Group cell checkable for assistive tools.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }

private:
    static void DrawPadlock(QPainter* p, const QRect& r, const QColor& colour)
    {
        const int x0 = r.left() + 5;
        const int y0 = std::max(r.top(), r.top() + (r.height() - 14) / 2);
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(QPen(colour, 1));
        p->setBrush(Qt::NoBrush);
        // The shackle spans x0+4..x0+11 and y0+1..y0+10, the body x0+2..x0+13 and y0+7..y0+14.
        p->drawRoundedRect(QRect(x0 + 4, y0 + 1, 7, 9), 3, 3);
        p->fillRect(QRect(x0 + 2, y0 + 7, 12, 8), colour);
    }
};

} // namespace

void InstallResultsDelegate(QTableView* view) { view->setItemDelegate(new TResultsDelegate(view)); }
