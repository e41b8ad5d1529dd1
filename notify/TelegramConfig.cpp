#include "TelegramConfig.h"

#include "FileWrite.h"
#include "SmallFile.h"

#include "DataFolder.h"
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

bool SameAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string ErrorText(int err)
{
    return std::generic_category().message(err);
}


void Disarm(TTelegramAlerter* alerter)
{
    if (!alerter)
        return;
    alerter->SetCredentials(std::string(), std::string());
    alerter->SetEnabled(false);
}

std::string LocationText(const std::string& path)
{
    std::string text;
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

std::string TelegramConfigPath()
{
    return GetSharedFilePath(".telegram.ini");
}

int CreateBlankTelegramConfig(const std::string& path)
{
    // The token is a secret: 0600 whatever the umask, and an existing file is never replaced.
    return CreateFileWithContents(path, kBlankTelegramConfig, 0600);
}

int ReadTelegramConfig(const std::string& path, std::string& botToken, std::string& chatId)
{
    botToken.clear();
    chatId.clear();
    std::string content;
    if (const int err = ReadSmallFile(path, kMaxConfigSize, content))
        return err;
    bool inTelegram = false, haveToken = false, haveChat = false;
    std::string_view text = content;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = Trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inTelegram = SameAsciiNoCase(Trim(line.substr(1, line.size() - 2)), "Telegram");
            continue;
        }
        const size_t eq = line.find('=');
        if (!inTelegram || eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = Trim(value.substr(1, value.size() - 2));
        // The first of repeated keys counts, as in the settings file.
        if (!haveToken && SameAsciiNoCase(key, "BotToken")) {
            botToken = value;
            haveToken = true;
        } else if (!haveChat && SameAsciiNoCase(key, "ChatID")) {
            chatId = value;
            haveChat = true;
        }
    }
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
        alerter->SetCredentials(token, chatId);
        alerter->SetEnabled(valid);
    }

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
    if (!nowChecked)
        return true;
    return LoadTelegramConfig(alerter, true, true, showDialog);
}

void RunTelegramTest(
    TTelegramAlerter* alerter, const TShowDialogSink& showDialog, const TSendTelegramSink& sendTelegram)
{
    if (!LoadTelegramConfig(alerter, true, true, showDialog))
        return;
    if (sendTelegram)
        sendTelegram("Twinsift Telegram test message.");
    if (showDialog)
        showDialog("Telegram test message queued. Check the configured chat shortly to confirm delivery.");
}
