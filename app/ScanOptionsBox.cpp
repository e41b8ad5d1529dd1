/*
 * Holds the scan options panel: the trust-hash and group-number check boxes and the hash algorithm
 * list, plus a read-ahead value that has no widget and only passes from ApplyOptions to
 * StoreOptions. Toggling group numbers calls the registered handler at once, and SetScanning locks
 * only the trust-hash box.
 */
#include "ScanOptionsBox.h"

#include "Hash.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

TScanOptionsBox::TScanOptionsBox(QWidget* parent) : QWidget(parent)
{
    setObjectName("ScanOptions");
    FTrustHash = MakeCheck(this, "ChkTrustHash", "Trust Hash Only (Fast on HDD)");
    // On by default, until ApplyOptions sets it from the settings.
    FTrustHash->setChecked(true);
    FTrustHash->setToolTip("Take files of equal size and hash as copies without comparing their bytes (faster on "
                           "hard disks); a delete, recycle or move still compares them before it removes one");
    FShowGroupNumbers = MakeCheck(this, "ChkShowGroupNumbers", "Show Group Numbers");
    FShowGroupNumbers->setToolTip("Show the number of each group in the Group column");
    FAlgorithm = new QComboBox(this);
    FAlgorithm->setObjectName("CmbHashAlgo");
    // Items follow HashAlgorithmCaptions in order, so an item's index is the algorithm number that
    // is stored and handed to the scan.
    for (std::string_view caption : HashAlgorithmCaptions)
        FAlgorithm->addItem(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
    FAlgorithm->setCurrentIndex(0);
    FAlgorithm->setToolTip("The hash that finds candidate copies");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(FTrustHash);
    column->addWidget(FShowGroupNumbers);
    column->addWidget(FAlgorithm);
    column->addStretch(1);
    // Does nothing while no handler is registered.
    connect(FShowGroupNumbers, &QCheckBox::toggled, this, [this](bool show) {
        if (FOnShowGroupNumbersChanged)
            FOnShowGroupNumbersChanged(show);
    });
}

bool TScanOptionsBox::TrustHashOnly() const { return FTrustHash->isChecked(); }

// An empty list reports -1, which is stored as the first algorithm.
int TScanOptionsBox::Algorithm() const { return FAlgorithm->currentIndex() < 0 ? 0 : FAlgorithm->currentIndex(); }

std::string TScanOptionsBox::AlgorithmCaption() const { return FAlgorithm->currentText().toStdString(); }

bool TScanOptionsBox::ShowGroupNumbers() const { return FShowGroupNumbers->isChecked(); }

void TScanOptionsBox::ApplyOptions(const TOptionSettings& o)
{
    // setChecked emits toggled when the state changes, so applying settings can call the
    // group-number handler too.
    FShowGroupNumbers->setChecked(o.ShowGroupNumbers);
    FReadAhead = o.ReadAhead;
    // A stored index outside the list, such as 7 with three entries, or a negative one falls back
    // to the first algorithm.
    FAlgorithm->setCurrentIndex(o.HashAlgo >= 0 && o.HashAlgo < FAlgorithm->count() ? o.HashAlgo : 0);
}

void TScanOptionsBox::StoreOptions(TOptionSettings& o) const
{
    o.ShowGroupNumbers = FShowGroupNumbers->isChecked();
    o.HashAlgo = Algorithm();
    o.ReadAhead = FReadAhead;
}

void TScanOptionsBox::SetScanning(bool scanning) { FTrustHash->setEnabled(!scanning); }
