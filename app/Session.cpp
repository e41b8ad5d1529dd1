#include "MainWindow.h"

void TForm1::LoadSessionFromFile()
{
    // Restoring the last result comes with the session file.
}

void TForm1::SaveSessionToFile()
{
    // Writing the result comes with the session file.
}
