#include "MainWindow.h"

#include <QLabel>

std::string TForm1::FormatElapsed() const { return FormatElapsedMs(GetTickCount() - FScanStartTick); }

void TForm1::TimerElapsedTimer() { LblElapsed->setText(QString::fromStdString("Elapsed: " + FormatElapsed())); }

void TForm1::BtnScanClick()
{
    // Starting and cancelling a scan comes with scan control.
}

void TForm1::StopScanThreadAtClose()
{
    // The window is going: the end-of-scan handling must not run.
    FScanThread->OnTerminate = nullptr;
    FScanThread->Cancel();
    WaitForScanThread(FScanThread.get());
    FScanThread.reset();
}
