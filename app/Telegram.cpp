#include "MainWindow.h"

bool TForm1::LoadTelegramConfig(bool, bool)
{
    // Until the Telegram configuration is read, no credentials are valid.
    return false;
}

void TForm1::SendTelegram(const std::string&)
{
    // Sending comes with the Telegram notifier.
}

void TForm1::ChkTelegramClick(QCheckBox*)
{
    if (FUpdatingOptions)
        return;
}

void TForm1::BtnTelegramTestClick() {}
