#include "MainWindow.h"
#include "FlagScope.h"
#include "TelegramConfig.h"

#include <QCheckBox>

bool TForm1::LoadTelegramConfig(bool createIfMissing, bool showMessages)
{
    return ::LoadTelegramConfig(FAlerter.get(), createIfMissing, showMessages,
                                [this](const std::string& text) { ShowDialog(text); });
}

void TForm1::SendTelegram(const std::string& text)
{
    if (FAlerter)
        FAlerter->Send(text);
}

void TForm1::ChkTelegramClick(QCheckBox* box)
{
    if (FUpdatingOptions || !box->isChecked())
        return;
    if (LoadTelegramConfig(true, true))
        return;
    TFlagScope updating(FUpdatingOptions);
    box->setChecked(false);
}

void TForm1::BtnTelegramTestClick()
{
    if (!LoadTelegramConfig(true, true))
        return;
    SendTelegram("Twinsift Telegram test message.");
    ShowDialog("Telegram test message queued. Check the configured chat shortly to confirm delivery.");
}
