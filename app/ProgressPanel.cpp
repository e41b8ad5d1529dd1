/*
 * Builds the bottom frame and shows scan progress in it. The frame has a file row and a status row
 * on top, two captioned progress bars below, and the scan button spanning all four grid rows on
 * the right. Each setter writes its text or percent straight into a widget. Apart from the
 * widgets, the only state is the click handler stored by OnScanClicked, which the button forwards
 * to. ResetForScan, ShowScanEnd and ClearAll set several widgets at once for the start and end of
 * a scan and for teardown.
 */
#include "ProgressPanel.h"

#include "DisplayText.h"
#include "Widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int kInnerBorder = 8;

// Uses the string's size rather than a terminator, and decodes the bytes as UTF-8.
QString ToDisplay(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

TProgressPanel::TProgressPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName("PanelBottom");
    // The panel keeps one height however the window is resized.
    setFixedHeight(106);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(kInnerBorder, kInnerBorder, kInnerBorder, kInnerBorder);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    auto* currentFile = MakeLabel(this, "LblCurrentFile", "Current File:");
    FCurrentFile = MakeLabel(this, "LblCurrentFileName", "...");
    // A long path must not widen the window.
    FCurrentFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FStatus = MakeLabel(this, "LblStatus", "Ready...", true);
    FEta = MakeLabel(this, "LblETA", "ETA:", true);
    FElapsed = MakeLabel(this, "LblElapsed", "Elapsed: 0s", true);
    FRemaining = MakeLabel(this, "LblRemaining", "", true);
    // Like the current-file label, the remaining-time text may be cut off rather than widen the
    // window.
    FRemaining->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* overall = MakeLabel(this, "LblOverall", "Overall Progress (size):");
    FOverall = new QProgressBar(this);
    FOverall->setObjectName("ProgOverall");
    auto* fileProgress = MakeLabel(this, "LblCurrentProgress", "Current File Progress:");
    FFile = new QProgressBar(this);
    FFile->setObjectName("ProgCurrent");
    for (QProgressBar* p : {FOverall, FFile}) {
        p->setRange(0, 100);
        p->setValue(0);
        // The bars show no percent text; the labels carry the numbers.
        p->setTextVisible(false);
        p->setFixedHeight(14);
    }
    FScan = MakeButton(this, "BtnScan", "&SCAN FOR DUPLICATES");
    QFont f = FScan->font();
    f.setBold(true);
    FScan->setFont(f);
    FScan->setFixedSize(200, 72);
    FScan->setToolTip("Scan the folders for duplicate files (F5); while a scan runs, cancel it (Esc)");
    auto* fileRow = new QHBoxLayout();
    fileRow->setSpacing(6);
    fileRow->addWidget(currentFile);
    fileRow->addWidget(FCurrentFile, 1);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(24);
    statusRow->addWidget(FStatus);
    statusRow->addWidget(FEta);
    statusRow->addWidget(FElapsed);
    statusRow->addWidget(FRemaining, 1);
    // Rows 0 and 1 span columns 0 and 1. Column 2 holds only the button, across rows 0 to 3.
    grid->addLayout(fileRow, 0, 0, 1, 2);
    grid->addLayout(statusRow, 1, 0, 1, 2);
    grid->addWidget(overall, 2, 0);
    grid->addWidget(FOverall, 2, 1);
    grid->addWidget(fileProgress, 3, 0);
    grid->addWidget(FFile, 3, 1);
    grid->addWidget(FScan, 0, 2, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    // Only column 1, which holds the bars, takes extra width.
    grid->setColumnStretch(1, 1);
    connect(FScan, &QPushButton::clicked, this, [this] {
        // No handler is stored until OnScanClicked is called. Calling an empty std::function would
        // throw bad_function_call.
        if (FOnScanClicked)
            FOnScanClicked();
    });
}

void TProgressPanel::ShowSelectedCount(int files, int64_t bytes)
{
    // With nothing marked the text stays the one the window has always shown.
    if (files == 0)
        FStatus->setText("0 file(s) selected");
    else
        FStatus->setText(QString::asprintf("%d file(s) selected, %s", files, FormatSize(bytes).c_str()));
}

void TProgressPanel::ShowCurrentFile(const std::string& text) { FCurrentFile->setText(ToDisplay(text)); }

void TProgressPanel::SetOverall(int percent) { FOverall->setValue(percent); }

void TProgressPanel::SetFileProgress(int percent) { FFile->setValue(percent); }

int TProgressPanel::FileProgress() const { return FFile->value(); }

void TProgressPanel::SetMarquee(bool on)
{
    // A range of 0..0 is Qt's busy animation.
    if (on) {
        FFile->setRange(0, 0);
    } else {
        // Leaving busy mode restores the 0..100 range and zeroes the bar, so no value from before
        // the animation reappears.
        FFile->setRange(0, 100);
        FFile->setValue(0);
    }
}

void TProgressPanel::ShowEta(const std::string& text) { FEta->setText(ToDisplay(text)); }

void TProgressPanel::ShowElapsed(const std::string& text) { FElapsed->setText(ToDisplay(text)); }

void TProgressPanel::ShowRemaining(const std::string& text) { FRemaining->setText(ToDisplay(text)); }

// Both captions mark S as the mnemonic, so Alt+S works in both states.
void TProgressPanel::SetScanning(bool scanning) { FScan->setText(scanning ? "CANCEL &SCAN" : "&SCAN FOR DUPLICATES"); }

void TProgressPanel::SetScanEnabled(bool enabled) { FScan->setEnabled(enabled); }

bool TProgressPanel::ScanEnabled() const { return FScan->isEnabled(); }

void TProgressPanel::ResetForScan()
{
    FOverall->setValue(0);
    FFile->setValue(0);
    // Stops a busy animation left over from the last scan and puts the bar back to 0..100.
    SetMarquee(false);
    FEta->setText("ETA: --");
    FCurrentFile->setText("...");
    FElapsed->setText("Elapsed: 0s");
    FRemaining->clear();
}

void TProgressPanel::ShowScanEnd()
{
    FOverall->setValue(100);
    SetMarquee(false);
    // This must follow SetMarquee(false), which zeroes the file bar.
    FFile->setValue(100);
    FEta->clear();
    FCurrentFile->setText("...");
}

// The status and current-file texts and the button are left as they are.
void TProgressPanel::ClearAll()
{
    FOverall->setValue(0);
    FFile->setValue(0);
    FEta->clear();
    FElapsed->clear();
    FRemaining->clear();
}
