#pragma once
#include "Settings.h"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;

// The scan options beside the folder list: Trust Hash Only, Show Group Numbers and the hash
// algorithm. Main thread only.
class TScanOptionsBox : public QWidget {
public:
    explicit TScanOptionsBox(QWidget* parent);

    bool TrustHashOnly() const;
    int Algorithm() const;
    std::string AlgorithmCaption() const;
    bool ShowGroupNumbers() const;
    // Set in the settings file only (Options, ReadAhead): a choice for the rare rotating disk.
    bool ReadAhead() const { return FReadAhead; }
    void OnShowGroupNumbersChanged(std::function<void(bool show)> handler)
    {
        FOnShowGroupNumbersChanged = std::move(handler);
    }

    void ApplyOptions(const TOptionSettings& options);
    void StoreOptions(TOptionSettings& options) const;
    // Trust Hash Only cannot change while a scan runs.
    void SetScanning(bool scanning);

private:
    QCheckBox* FTrustHash;
    QCheckBox* FShowGroupNumbers;
    bool FReadAhead = true;
    QComboBox* FAlgorithm;
    std::function<void(bool show)> FOnShowGroupNumbersChanged;
};
