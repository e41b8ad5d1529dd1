// The read floor for whole-scan timing: one plain read() pass, in one thread, over every byte of
// every file whose size another file shares, i.e. the least a scan that looks at content must
// read. With --read-ahead N the next N files are opened and announced to the kernel
// (POSIX_FADV_WILLNEED) before their turn, the reference for a reader that reads ahead.
//
// Usage: twinsift-floor [--read-ahead N] ROOT...
// Prints the files and bytes read to stderr, nothing to stdout.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
constexpr size_t ReadSize = 1 << 20;

struct TFloorFile {
    std::string Path;
    uintmax_t Size;
};

// Regular files only; links are neither followed nor counted, as the scan does. False when the
// root cannot be read.
bool Walk(const std::string& root, std::vector<TFloorFile>& files)
{
    std::error_code ec;
    if (fs::symlink_status(root, ec).type() == fs::file_type::regular) {
        files.push_back({root, fs::file_size(root, ec)});
        return true;
    }
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        std::fprintf(stderr, "twinsift-floor: %s: %s\n", root.c_str(), ec.message().c_str());
        return false;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->symlink_status(ec).type() != fs::file_type::regular)
            continue;
        const uintmax_t size = it->file_size(ec);
        if (!ec)
            files.push_back({it->path().string(), size});
    }
    return true;
}

// Files whose size is shared, largest first, then in walk order.
std::vector<TFloorFile> Candidates(std::vector<TFloorFile> files)
{
    std::unordered_map<uintmax_t, size_t> perSize;
    for (const auto& f : files)
        ++perSize[f.Size];
    std::erase_if(files, [&](const TFloorFile& f) { return perSize[f.Size] < 2; });
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.Size > b.Size; });
    return files;
}

int OpenFile(const std::string& path, bool willNeed)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        std::fprintf(stderr, "twinsift-floor: %s: %s\n", path.c_str(), std::strerror(errno));
    else if (willNeed)
        posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    return fd;
}

// Reads fd to its end; false on a read error.
bool ReadAll(int fd, std::vector<char>& buf, uintmax_t& bytes)
{
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += static_cast<uintmax_t>(n);
    }
}

int Usage()
{
    std::fputs("Usage: twinsift-floor [--read-ahead N] ROOT...\n", stderr);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    size_t readAhead = 0;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--read-ahead" && i + 1 < argc)
            readAhead = std::strtoul(argv[++i], nullptr, 10);
        else if (arg.starts_with("-"))
            return Usage();
        else
            roots.push_back(arg);
    }
    if (roots.empty())
        return Usage();

    int status = 0;
    std::vector<TFloorFile> all;
    for (const auto& r : roots)
        if (!Walk(r, all))
            status = 1;
    const std::vector<TFloorFile> files = Candidates(std::move(all));

    // The files opened ahead, in order; front() is the one read next.
    std::deque<int> window;
    size_t opened = 0;
    std::vector<char> buf(ReadSize);
    uintmax_t bytes = 0;
    size_t done = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        while (opened < files.size() && opened <= i + readAhead)
            window.push_back(OpenFile(files[opened++].Path, readAhead > 0));
        const int fd = window.front();
        window.pop_front();
        if (fd < 0) {
            status = 1;
            continue;
        }
        if (ReadAll(fd, buf, bytes)) {
            ++done;
        } else {
            std::fprintf(stderr, "twinsift-floor: %s: %s\n", files[i].Path.c_str(), std::strerror(errno));
            status = 1;
        }
        close(fd);
    }
    std::fprintf(stderr, "twinsift-floor: %zu files, %ju bytes read\n", done, bytes);
    return status;
}
