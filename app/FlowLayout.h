#pragma once
#include <QLayout>

#include <vector>

// Lays its widgets out left to right and starts a new line where the next one would not fit,
// so that a row of buttons still works in a narrow window.
class TFlowLayout : public QLayout {
public:
    TFlowLayout(QWidget* parent, int spacing);
    ~TFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures, when `apply` is false); returns the height.
    int Arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> FItems;
    int FSpacing;
};
