#pragma once
// Small makers for the window's controls: each gets its object name, by which tests, the
// accessibility tree and the settings know it.
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

QFrame* MakePanel(QWidget* parent, const char* name);
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption);
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, bool bold = false);
