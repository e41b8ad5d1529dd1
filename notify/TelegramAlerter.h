#pragma once
#include <chrono>
#include <string>
#include <string_view>

// Posts short texts to one Telegram chat through the Bot API's "sendMessage" method.
//
// Every accepted message gets a detached thread of its own that makes exactly one HTTPS POST
// with libcurl and ends. Nothing is queued, retried or reported: a failed send is lost without a
// trace, and the user confirms delivery by looking at the chat. The threads work on copies of
// the token, the chat ID and the text and never refer back to the alerter, so the alerter may be
// destroyed while sends are in flight.
//
// Before the process ends, call ExitAfterTelegramSends (below) instead of returning from main.

// The limits of one send. libcurl has no separate resolve, send or receive time-outs, so they
// are mapped as TelegramCurlTimeouts() shows.
struct TTelegramTimeouts {
    std::chrono::milliseconds Resolve {5000};
    std::chrono::milliseconds Connect {5000};
    std::chrono::milliseconds Send {10000};
    std::chrono::milliseconds Receive {15000};
};

// The values handed to libcurl: CURLOPT_CONNECTTIMEOUT_MS (name resolution, TCP and TLS
// together: Resolve + Connect) and CURLOPT_TIMEOUT_MS (the whole request: all four summed).
struct TCurlTimeouts {
    long ConnectMs = 0;
    long TotalMs = 0;
};
TCurlTimeouts TelegramCurlTimeouts(const TTelegramTimeouts& t);

// Where the requests go and how long each may take. The program uses the defaults; tests point
// BaseUrl at a loopback server and shorten the time-outs.
struct TTelegramEndpoint {
    std::string BaseUrl = "https://api.telegram.org";
    TTelegramTimeouts Timeouts;
};

class TTelegramAlerter {
public:
    // Initialises libcurl for the process on first use (never cleaned up: a sender may outlive
    // the alerter). Main thread.
    explicit TTelegramAlerter(TTelegramEndpoint endpoint = {});
    ~TTelegramAlerter() = default;
    TTelegramAlerter(const TTelegramAlerter&) = delete;
    TTelegramAlerter& operator=(const TTelegramAlerter&) = delete;

    // Stores both texts unchanged; no check.
    void SetCredentials(std::string botToken, std::string chatId);
    const std::string& BotToken() const { return FBotToken; }
    const std::string& ChatId() const { return FChatId; }

    // The owner's verdict that the credentials are valid; false at creation.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }

    // Hands `text` to SendNow when enabled and both credentials are non-empty; otherwise drops
    // it silently. Main thread.
    void Send(const std::string& text);
    // Starts one sender thread with copies of `text` and the credentials and returns at once.
    // A thread that cannot be started drops the message. Main thread.
    void SendNow(const std::string& text);

    // Digits, ':', then at least 30 of A-Z a-z 0-9 '_' '-'.
    static bool IsValidBotToken(std::string_view token);
    // "@" and at least 5 more characters, or an optional '-' and at least 5 digits.
    static bool IsValidChatId(std::string_view chatId);

private:
    TTelegramEndpoint FEndpoint;
    std::string FBotToken;
    std::string FChatId;
    bool FEnabled = false;
};

// The request a sender makes, exposed for tests.
//
// URL: base + "/bot" + token + "/sendMessage". A valid token is copied as it is; any byte that
// is not URL-safe is percent-encoded, so a malformed token can never change the host or path.
std::string TelegramSendUrl(std::string_view baseUrl, std::string_view botToken);
// Form body "chat_id=" + chat ID + "&text=" + EncodeTelegramText(text). The chat ID is copied as
// it is except for bytes outside A-Z a-z 0-9 "-._~@", which are percent-encoded so that an ID
// like "@name&x=y" cannot add form fields.
std::string TelegramSendBody(std::string_view chatId, std::string_view text);
// The text as UTF-8 with a space as "%20", A-Z a-z 0-9 "-._~" unchanged and every other byte
// as "%XX" (upper-case hex). Bytes that are not valid UTF-8 (e.g. a non-UTF-8 file name) are
// sent as U+FFFD, so the message is still accepted.
std::string EncodeTelegramText(std::string_view text);

// Number of sender threads started and not yet finished. Any thread.
int TelegramSendsInFlight();
// Waits up to `maxWait` for every sender thread to finish; true when none is left. Any thread.
bool WaitForTelegramSenders(std::chrono::milliseconds maxWait);

// How long ExitAfterTelegramSends waits by default for sends in flight.
inline constexpr std::chrono::milliseconds kTelegramExitWait {2000};

// Ends the process with `status`; the last call of the program's shut-down, after the window
// and the application object are gone.
//
// When no sender thread was ever started, this is std::exit(status). Otherwise it waits up to
// `maxWait` for the senders, flushes the C and C++ output streams and leaves through _exit, so
// neither static destructors nor OpenSSL's exit handlers run under a sender that is still
// inside libcurl (that crashed the process in a few percent of exits). A send still in flight
// is lost. Main thread.
[[noreturn]] void ExitAfterTelegramSends(int status, std::chrono::milliseconds maxWait = kTelegramExitWait);
