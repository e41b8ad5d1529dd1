/*
 * Loads the Telegram bot token and chat ID from an INI file in the shared data folder into an
 * alerter, and reports problems through a dialog callback. LoadTelegramConfig checks for the file
 * and, when asked, creates a blank one. It then reads and trims both values, validates them, and
 * stores them in the alerter with the enabled flag set to the verdict. Each early return clears
 * the alerter's credentials and disables it first. TelegramOptionChanged and RunTelegramTest both
 * use this load with creation and messages turned on.
 */
#include "TelegramConfig.h"

#include "FileWrite.h"
#include "FileRead.h"

#include "DataFolder.h"
#include "IniFile.h"
#include "TelegramAlerter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A configuration file of this size is not one the user wrote by hand.
constexpr size_t kMaxConfigSize = 1 << 20;

bool IsBlankOrControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Everything up to and including space counts, plus DEL, so tabs, a trailing CR and NUL bytes
    // around a value are stripped.
    return u <= 0x20 || u == 0x7F;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

// Turns an errno value into the system's message text for the failure dialogs.
std::string ErrorText(int err) { return std::generic_category().message(err); }

void Disarm(TTelegramAlerter* alerter)
{
    // Null-safe, so callers can pass no alerter and still go through the same paths.
    if (!alerter)
        return;
    alerter->SetCredentials(std::string(), std::string());
    alerter->SetEnabled(false);
}

std::string LocationText(const std::string& path)
{
    std::string text;
    // When the data folder is not the executable's folder, the message says why the file lives
    // elsewhere.
    if (GetDataFolder() != GetExeFolder())
        text = "\r\n\r\nThe program directory is not writable, so this configuration is stored in:\r\n";
    else
        text = "\r\n\r\nConfiguration file:\r\n";
    text += path;
    return text;
}

std::string FailureText(const char* what, const std::string& path, int err)
{
    std::string text = what;
    text += "\r\n";
    text += path;
    text += "\r\n\r\n";
    text += ErrorText(err);
    return text;
}

} // namespace

std::string TelegramConfigPath() { return GetSharedFilePath(".telegram.ini"); }

// Returns 0 or an error number; LoadTelegramConfig treats an EEXIST result as a file that is
// already usable.
int CreateBlankTelegramConfig(const std::string& path)
{
    // The token is a secret: 0600 whatever the umask, and an existing file is never replaced.
    return CreateFileWithContents(path, kBlankTelegramConfig, 0600);
}

int ReadTelegramConfig(const std::string& path, std::string& botToken, std::string& chatId)
{
    // Cleared first, so a failed read leaves empty strings instead of the caller's previous
    // values.
    botToken.clear();
    chatId.clear();
    std::string content;
    if (const int err = ReadRegularFile(path, kMaxConfigSize, content))
        return err;
    // The settings' reader: sections and keys without regard to case, the first of repeated keys
    // counts. The file is edited by hand, so quotes and control bytes around a value are dropped.
    TIniFile ini;
    ini.SetText(content);
    const auto value = [&](std::string_view key) {
        // A missing section or key yields an empty string, which later fails validation.
        const std::string v = ini.ReadString("Telegram", key, "");
        return std::string(Trim(v));
    };
    botToken = value("BotToken");
    chatId = value("ChatID");
    return 0;
}

bool LoadTelegramConfig(
    TTelegramAlerter* alerter, bool createIfMissing, bool showMessages, const TShowDialogSink& showDialog)
{
    const std::string path = TelegramConfigPath();
    const auto show = [&](const std::string& text) {
        if (showMessages && showDialog)
            showDialog(text);
    };
    bool created = false;
    struct stat st { };
    // Only ENOENT counts as missing; any other stat failure falls through to the read, whose error
    // is then reported.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (!createIfMissing) {
            Disarm(alerter);
            return false;
        }
        const int err = CreateBlankTelegramConfig(path);
        if (err != 0 && err != EEXIST) {
            Disarm(alerter);
            show(FailureText("Could not create the Telegram configuration file:", path, err));
            return false;
        }
        // EEXIST: another instance created the file first; read what it holds.
        created = err == 0;
    }

    std::string token, chatId;
    if (const int err = ReadTelegramConfig(path, token, chatId)) {
        Disarm(alerter);
        show(FailureText("Could not read the Telegram configuration file:", path, err));
        return false;
    }
    const bool valid = TTelegramAlerter::IsValidBotToken(token) && TTelegramAlerter::IsValidChatId(chatId);
    if (alerter) {
        // Invalid credentials are still stored, but with sending disabled, so Send drops every
        // message until a valid load.
        alerter->SetCredentials(token, chatId);
        alerter->SetEnabled(valid);
    }

    // A freshly created file is blank, so its message takes the place of the invalid-credentials
    // warning.
    if (created) {
        std::string text = "Created a blank Telegram configuration file. Add your BotToken and ChatID under "
                           "[Telegram], then use Telegram Test.";
        text += LocationText(path);
        show(text);
    } else if (!valid) {
        std::string text = "The Telegram credentials are missing or do not look valid. Add a BotToken and ChatID "
                           "under [Telegram]; Telegram notifications will not send until they are valid.";
        text += LocationText(path);
        show(text);
    }
    return valid;
}

bool TelegramOptionChanged(bool nowChecked, TTelegramAlerter* alerter, const TShowDialogSink& showDialog)
{
    // Unchecking reads no file and leaves the alerter untouched; it always reports success.
    if (!nowChecked)
        return true;
    return LoadTelegramConfig(alerter, true, true, showDialog);
}

void RunTelegramTest(
    TTelegramAlerter* alerter, const TShowDialogSink& showDialog, const TSendTelegramSink& sendTelegram)
{
    if (!LoadTelegramConfig(alerter, true, true, showDialog))
        return;
    // The test message goes only through the owner's sink, and only after a successful load.
    if (sendTelegram)
        sendTelegram("Twinsift Telegram test message.");
    // The dialog says "queued" because the send's outcome is never reported back.
    if (showDialog)
        showDialog("Telegram test message queued. Check the configured chat shortly to confirm delivery.");
}
