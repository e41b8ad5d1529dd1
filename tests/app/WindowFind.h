#pragma once
// Reaching the window's controls as the user sees them: by object name, never by member.
#include "ResultRows.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <stdexcept>
#include <string>

// A control of the window by its object name; throws when there is none of that type.
template <typename T> T* Find(const QObject& form, const char* name)
{
    T* w = form.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("the window has no ") + name);
    return w;
}

// A button's caption as shown, without the '&' that marks its mnemonic.
inline std::string Caption(const QAbstractButton* b)
{
    QString t = b->text();
    t.replace(QLatin1String("&&"), QLatin1String("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t.toStdString();
}

// The results table of a window, found as the user sees it.
inline TResultsModel& ResultsOf(const QObject& form)
{
    const auto* list = form.findChild<QTableView*>("ListDups");
    auto* model = list ? dynamic_cast<TResultsModel*>(list->model()) : nullptr;
    if (!model)
        throw std::runtime_error("the window has no results list");
    return *model;
}
