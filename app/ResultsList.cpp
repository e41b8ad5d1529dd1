#include "MainWindow.h"

#include "DupFinder.h"

void TForm1::FreeAllRows()
{
    FRows.clear();
    ListDupsModel->RowsReset();
}

void TForm1::ListDupsResize()
{
    // Column sizing comes with the results list drawing.
}

void TForm1::TimerColWatchTimer()
{
    // Column watching comes with the results list drawing.
}
