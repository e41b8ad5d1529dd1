#include "LogFiles.h"

#include "Clock.h"
#include "DataFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::mutex gPerfMutex;
// Unset rather than 0, so that a tick counter that happens to read 0 still starts the clock.
std::optional<uint32_t> gPerfStart;
std::optional<uint32_t> gPerfPrevious;

// Opens the log `path` for appending, creating it 0600 whatever the umask (logs name the
// user's folders and files). Never follows a link: one planted in the data folder must not turn
// a log line into a write somewhere else.
int OpenLog(const std::string& path)
{
    // O_NONBLOCK: a FIFO put in place of a log must not hang the program waiting for a reader.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int created = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
        if (created >= 0) {
            ::fchmod(created, 0600);
            return created;
        }
        // EEXIST: another thread or instance created it a moment ago; open theirs.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void AppendToFile(const std::string& path, const std::string& text)
{
    const int fd = OpenLog(path);
    if (fd < 0)
        return;
    struct stat st { };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
}

std::string DateText(const LocalTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return buf;
}

std::string DateTimeText(const LocalTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return DateText(t) + buf;
}
} // namespace

void AppendErrorLog(const std::string& line) noexcept
{
    try {
        AppendToFile(GetInstanceFilePath(".log"), line + "\r\n");
    } catch (...) {
    }
}

std::string FormatIoErrorLine(const std::string& path, const std::string& reason)
{
    return DateTimeText(NowLocal()) + " | " + path + " | " + reason;
}

std::string FormatFatalErrorLine(const std::string& message)
{
    return DateTimeText(NowLocal()) + " | FATAL | " + message;
}

void PerfLog(const std::string& message) noexcept
{
    try {
        uint32_t delta = 0;
        uint32_t total = 0;
        {
            std::lock_guard lock(gPerfMutex);
            const uint32_t now = GetTickCount();
            if (!gPerfStart)
                gPerfStart = now;
            delta = gPerfPrevious ? now - *gPerfPrevious : 0;
            gPerfPrevious = now;
            total = now - *gPerfStart;
        }
        const LocalTime t = NowLocal();
        // Unsigned: a 32-bit difference above 2^31 ms (24.8 days) must not print as negative.
        char head[96];
        std::snprintf(head, sizeof head, "%02d:%02d:%02d.%03d | +%6ums | total %6ums | ", t.Hour, t.Minute, t.Second,
            t.Millisecond, delta, total);
        AppendToFile(GetInstanceFilePath(".perf.log"), head + message + "\r\n");
    } catch (...) {
    }
}

void ResetPerfClock() noexcept
{
    std::lock_guard lock(gPerfMutex);
    gPerfStart.reset();
    gPerfPrevious.reset();
}

void AppendDailyLog(const std::vector<std::string>& lines) noexcept
{
    try {
        if (lines.empty())
            return;
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        AppendToFile(GetInstanceFilePath("_" + DateText(NowLocal()) + ".log"), text);
    } catch (...) {
    }
}

bool FileExistsLong(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
