/*
 * Sends Telegram messages without waiting for them. SendNow builds the URL and form body on the
 * calling thread, counts the job into the shared sender state under its mutex, and hands the job
 * to a detached thread. That thread makes one libcurl POST and then counts itself out. The state
 * lives in a heap object reached through Senders(), so TelegramSendsInFlight,
 * WaitForTelegramSenders and ExitAfterTelegramSends can read it from any thread. The encoding
 * helpers percent-escape the token, the chat ID and the text, and replace each invalid UTF-8 byte
 * on its own.
 */
#include "TelegramAlerter.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// Bookkeeping of the sender threads. Allocated once and never freed: a detached sender may
// still touch it while static destructors run at a normal exit.
struct TSenderState {
    std::mutex Mutex;
    std::condition_variable Done;
    // Raised by SendNow before the thread exists and lowered once per job by SenderFinished,
    // whether the send ran, failed or its thread never started.
    int InFlight = 0;
    // Set once and never cleared; ExitAfterTelegramSends takes the plain std::exit path only while
    // it is false.
    bool EverStarted = false;
};

TSenderState& Senders()
{
    // The function-local static is initialised once even under concurrent first calls; only the
    // pointer is static, so the object itself is never deleted.
    static TSenderState* state = new TSenderState;
    return *state;
}

void InitCurlOnce()
{
    static std::once_flag once;
    // Both the constructor and SendNow call this; call_once runs the global init exactly once even
    // when the first calls race.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsUnreserved(unsigned char c)
{
    // The URL-safe set; these bytes travel unescaped in URLs and form bodies.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~';
}

void AppendPercent(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    // High nibble, then low nibble: 0xC3 becomes "%C3" and '/' (0x2F) becomes "%2F".
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Length of the valid UTF-8 sequence at the start of `s`, 0 when it is not one (overlong forms,
// surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // s[0] is read without a size check, so callers must pass a non-empty view; EncodeTelegramText
    // loops only while text is non-empty.
    const unsigned char lead = b(0);
    if (lead < 0x80)
        return 1;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0, 0xC1 and 0x80 to 0xBF as a lead all reach the final else and give 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        // The second byte's range narrows for edge leads: after 0xE0 it must be at least 0xA0
        // (else overlong), and after 0xED at most 0x9F (else a surrogate).
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        // After 0xF0 the second byte starts at 0x90 (else overlong); after 0xF4 it ends at 0x8F,
        // which keeps the value at or below U+10FFFF.
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end of the text counts as invalid, so only its lead byte is
    // replaced and the rest are retried on their own.
    if (s.size() < len)
        return 0;
    if (b(1) < lo || b(1) > hi)
        return 0;
    // Bytes past the second need only be continuation bytes. For example, "€" is E2 82 AC: the
    // lead gives length 3, 0x82 is in range and 0xAC passes, so the result is 3.
    for (size_t i = 2; i < len; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return len;
}

struct TSendJob {
    std::string Url;
    std::string Body;
    TCurlTimeouts Timeouts;
};

// Takes the API's reply and drops it. Reporting every byte as handled stops libcurl from treating
// the transfer as failed, and from writing the body to stdout.
size_t DiscardResponse(char*, size_t size, size_t count, void*) { return size * count; }

// One attempt; every outcome is silent.
void PerformSend(const TSendJob& job)
{
    // When there is no handle or no header list, nothing is sent; cleanup still runs for whatever
    // was made.
    CURL* curl = curl_easy_init();
    if (!curl)
        return;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    // Without this libcurl waits up to a second for "100 Continue" before sending a long text.
    if (headers)
        if (curl_slist* more = curl_slist_append(headers, "Expect:"))
            headers = more;
    if (headers) {
        curl_easy_setopt(curl, CURLOPT_URL, job.Url.c_str());
        // Signals are no use for time-outs in a threaded program; the resolver is threaded.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer instead of copying the body, so job.Body must outlive
        // curl_easy_perform; the job is held by the thread's shared_ptr until then.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.Body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(job.Body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, job.Timeouts.ConnectMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, job.Timeouts.TotalMs);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardResponse);
        // The result code is ignored, so success and failure look the same to every caller.
        curl_easy_perform(curl);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

void SenderFinished()
{
    TSenderState& s = Senders();
    std::lock_guard lock(s.Mutex);
    // Runs exactly once per counted job: from the sender thread after its attempt, or from SendNow
    // when no thread could start. notify_all wakes every waiter to recheck InFlight.
    --s.InFlight;
    s.Done.notify_all();
}

} // namespace

TCurlTimeouts TelegramCurlTimeouts(const TTelegramTimeouts& t)
{
    // libcurl reads 0 as "no limit"; a limit is always meant here.
    const auto atLeast1 = [](std::chrono::milliseconds ms) { return std::max<long>(1, static_cast<long>(ms.count())); };
    TCurlTimeouts out;
    // With the defaults, connect is 5000+5000 = 10000 ms and total is 5000+5000+10000+15000 =
    // 35000 ms; a sum of 0 or less becomes 1 ms.
    out.ConnectMs = atLeast1(t.Resolve + t.Connect);
    out.TotalMs = atLeast1(t.Resolve + t.Connect + t.Send + t.Receive);
    return out;
}

TTelegramAlerter::TTelegramAlerter(TTelegramEndpoint endpoint) : FEndpoint(std::move(endpoint)) { InitCurlOnce(); }

void TTelegramAlerter::SetCredentials(std::string botToken, std::string chatId)
{
    FBotToken = std::move(botToken);
    FChatId = std::move(chatId);
}

void TTelegramAlerter::Send(const std::string& text)
{
    if (FEnabled && !FBotToken.empty() && !FChatId.empty())
        SendNow(text);
}

void TTelegramAlerter::SendNow(const std::string& text)
{
    InitCurlOnce();
    // The thread's lambda shares ownership of the job, so the URL and body live until the sender
    // ends, whatever happens to the alerter.
    auto job = std::make_shared<TSendJob>();
    job->Url = TelegramSendUrl(FEndpoint.BaseUrl, FBotToken);
    job->Body = TelegramSendBody(FChatId, text);
    job->Timeouts = TelegramCurlTimeouts(FEndpoint.Timeouts);

    TSenderState& s = Senders();
    {
        std::lock_guard lock(s.Mutex);
        // The job is counted before the thread exists, so a wait that starts right after SendNow
        // returns cannot miss this send.
        ++s.InFlight;
        s.EverStarted = true;
    }
    // The sender starts with every signal blocked: process signals go to the other threads, and
    // a SIGPIPE raised inside the TLS library stays pending on this thread and dies with it.
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so every signal is blocked just around the
    // spawn and the caller's own mask is restored afterwards.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        std::thread([job] {
            try {
                PerformSend(*job);
            } catch (...) {
            }
            SenderFinished();
        }).detach();
    } catch (...) {
        // std::thread throws when no thread can be started; the count taken above is given back
        // here, so waits do not hang on a send that never began.
        SenderFinished();
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool TTelegramAlerter::IsValidBotToken(std::string_view token)
{
    // The split is at the first colon; an empty or non-digit part before it fails, as in ":abc…"
    // or "12a:…".
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (token[i] < '0' || token[i] > '9')
            return false;
    const std::string_view secret = token.substr(colon + 1);
    if (secret.size() < 30)
        return false;
    for (char ch : secret) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool TTelegramAlerter::IsValidChatId(std::string_view chatId)
{
    // An '@' name passes on length alone: "@abcde" (size 6) passes and "@abcd" fails, with no
    // check of the characters after '@'.
    if (!chatId.empty() && chatId.front() == '@')
        return chatId.size() >= 6;
    // The minus is dropped before counting: "-12345" passes, "-1234" fails.
    if (!chatId.empty() && chatId.front() == '-')
        chatId.remove_prefix(1);
    if (chatId.size() < 5)
        return false;
    for (char c : chatId)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string TelegramSendUrl(std::string_view baseUrl, std::string_view botToken)
{
    std::string url(baseUrl);
    url += "/bot";
    for (char ch : botToken) {
        const auto c = static_cast<unsigned char>(ch);
        // ':' is kept because the token itself contains one; any other unsafe byte is escaped, so
        // "a/b" becomes "a%2Fb".
        if (IsUnreserved(c) || c == ':')
            url += ch;
        else
            AppendPercent(url, c);
    }
    url += "/sendMessage";
    return url;
}

std::string TelegramSendBody(std::string_view chatId, std::string_view text)
{
    std::string body = "chat_id=";
    for (char ch : chatId) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || c == '@')
            body += ch;
        else
            AppendPercent(body, c);
    }
    body += "&text=";
    body += EncodeTelegramText(text);
    return body;
}

std::string EncodeTelegramText(std::string_view text)
{
    std::string out;
    // Reserves for the worst case, where every byte becomes three characters.
    out.reserve(text.size() * 3);
    while (!text.empty()) {
        const size_t len = Utf8SequenceLength(text);
        if (len == 0) {
            // A lone 0xFF becomes one replacement and the loop advances by a single byte, so the
            // valid bytes after it are still decoded.
            out += "%EF%BF%BD";
            text.remove_prefix(1);
            continue;
        }
        for (size_t i = 0; i < len; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == ' ')
                out += "%20";
            else if (IsUnreserved(c))
                out += static_cast<char>(c);
            else
                AppendPercent(out, c);
        }
        text.remove_prefix(len);
    }
    return out;
}

int TelegramSendsInFlight()
{
    TSenderState& s = Senders();
    std::lock_guard lock(s.Mutex);
    // A snapshot only; a sender may finish or start right after the lock is released.
    return s.InFlight;
}

bool WaitForTelegramSenders(std::chrono::milliseconds maxWait)
{
    TSenderState& s = Senders();
    std::unique_lock lock(s.Mutex);
    // The predicate guards against spurious wakeups and returns true at once when nothing is in
    // flight; false means a sender was still running at the deadline.
    return s.Done.wait_for(lock, maxWait, [&] { return s.InFlight == 0; });
}

void ExitAfterTelegramSends(int status, std::chrono::milliseconds maxWait)
{
    bool everStarted;
    {
        TSenderState& s = Senders();
        std::lock_guard lock(s.Mutex);
        everStarted = s.EverStarted;
    }
    // No thread ever existed, so the normal exit, with static destructors and atexit handlers, is
    // safe to take.
    if (!everStarted)
        std::exit(status);
    // A sender that has counted itself out may still be in its thread-exit code inside the TLS
    // library, so even after a complete wait the exit handlers are skipped.
    WaitForTelegramSenders(maxWait);
    // _exit does not flush stdio or iostream buffers, so buffered output is pushed out by hand
    // first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}
