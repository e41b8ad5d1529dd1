#include "Widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

QFrame* MakePanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    return b;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
    c->setObjectName(name);
    return c;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, bool bold)
{
    auto* l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(name);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
