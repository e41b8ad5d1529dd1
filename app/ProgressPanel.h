#pragma once
#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

// The bottom panel: current file, status, ETA, elapsed and remaining texts, the two progress
// bars and the scan button. It shows what the scan or a comparison tells it and holds nothing
// else. Main thread only.
class TProgressPanel : public QFrame {
public:
    explicit TProgressPanel(QWidget* parent);

    void OnScanClicked(std::function<void()> handler) { FOnScanClicked = std::move(handler); }

    // "12 file(s) selected, 1.20 GB"; with no file marked only the count.
    void ShowSelectedCount(int files, int64_t bytes);
    void ShowCurrentFile(const std::string& text);
    void SetOverall(int percent);
    void SetFileProgress(int percent);
    int FileProgress() const;
    // The busy animation of the current-file bar (a notice that a long read is under way).
    void SetMarquee(bool on);
    void ShowEta(const std::string& text);
    void ShowElapsed(const std::string& text);
    void ShowRemaining(const std::string& text);
    // The scan button cancels while a scan runs.
    void SetScanning(bool scanning);
    void SetScanEnabled(bool enabled);
    bool ScanEnabled() const;

    // A new scan: bars at 0, "ETA: --", "Elapsed: 0s".
    void ResetForScan();
    // The end of a scan: bars full, ETA and current file cleared.
    void ShowScanEnd();
    // The session is gone: bars at 0, the time texts empty.
    void ClearAll();

private:
    QLabel* FCurrentFile;
    QLabel* FStatus;
    QLabel* FEta;
    QLabel* FElapsed;
    QLabel* FRemaining;
    QProgressBar* FOverall;
    QProgressBar* FFile;
    QPushButton* FScan;
    std::function<void()> FOnScanClicked;
};
