#pragma once
#include <functional>
#include <string>

class TTelegramAlerter;

// The Telegram configuration file and the rules that keep the Telegram options off while its
// credentials do not look valid. The window wires its controls to the functions at the end;
// everything here runs on the main thread and reaches the user only through the sinks passed
// in. No text produced here ever holds the bot token.
//
// The file: data folder + executable base name + ".telegram.ini", shared by all instances,
// section "Telegram" with keys "BotToken" and "ChatID", edited by hand by the user. It follows
// the settings file's reading rules: lines trimmed, ";" comments and lines outside a section
// ignored, a key split at its first "=", section and key names without regard to ASCII case,
// a value in double quotes unquoted. A missing key reads as empty.

// Shows a text to the user (the window's ShowDialog: a "[Dialog] " panel line and a message box).
using TShowDialogSink = std::function<void(const std::string& text)>;
// Hands a text to the window's single entry point for Telegram messages.
using TSendTelegramSink = std::function<void(const std::string& text)>;

// GetSharedFilePath(".telegram.ini").
std::string TelegramConfigPath();

// What the program writes when it creates the file: the section and both keys, empty.
inline constexpr const char kBlankTelegramConfig[] = "[Telegram]\r\nBotToken=\r\nChatID=\r\n\r\n";

// Creates the blank file at `path`, readable and writable by its owner only (0600 whatever the
// umask). The content goes to a temporary file in the same folder that is then published under
// `path` without replacing anything: 0 on success, EEXIST when a file appeared there meanwhile
// (it is left as it is), else the errno of the failing step. No temporary file is left behind.
int CreateBlankTelegramConfig(const std::string& path);

// Reads "BotToken" and "ChatID" from `path`, trimmed of blanks and control characters at both
// ends. Returns 0 or the errno that stopped the reading (a folder at `path` gives EISDIR; only
// a regular file of at most 1 MiB is read).
int ReadTelegramConfig(const std::string& path, std::string& botToken, std::string& chatId);

// Reads the configuration file and arms the alerter when both credentials look valid; returns
// that verdict. `alerter` may be null. With `createIfMissing` a missing file is created blank;
// with `showMessages` every outcome except a valid configuration is told through `showDialog`
// (creation failed, created blank, reading failed, credentials missing or malformed), with the
// file's location. A missing, unreadable or uncreatable file disarms the alerter (empty
// credentials, not enabled); a readable one hands it the texts read, enabled only when valid.
bool LoadTelegramConfig(
    TTelegramAlerter* alerter, bool createIfMissing, bool showMessages, const TShowDialogSink& showDialog);

// A Telegram option box has just changed to `nowChecked`. Unchecking reads nothing. Checking
// reads the file with both flags on. Returns false when the box must be unchecked again.
bool TelegramOptionChanged(bool nowChecked, TTelegramAlerter* alerter, const TShowDialogSink& showDialog);

// "Telegram Test": reads the file with both flags on; when valid, sends the test message through
// `sendTelegram` and tells the user that it was queued. Works whatever the option boxes say.
void RunTelegramTest(
    TTelegramAlerter* alerter, const TShowDialogSink& showDialog, const TSendTelegramSink& sendTelegram);
