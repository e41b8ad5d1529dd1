#include "DupFinder.h"
#include "FileIo.h"
#include "Hash.h"

bool TDupFinder::HashFile(const std::string& path, bool quick, uint32_t& hash)
{
    // Once cancelled, no file is opened again: the remaining pairs of the anchor finish at once.
    if (Cancelled())
        return false;
    InputFile file;
    uint32_t code = 0;
    if (!file.Open(ToLongPath(path), code, !quick)) {
        ReportOpenError(code, path);
        return false;
    }
    FProgress.ReportCurrentFile("", path);
    const int64_t fileSize = file.Size();
    uint32_t h = 0;
    int64_t done = 0;
    const size_t readSize = quick ? kQuickHashBytes : kReadBufferSize;
    unsigned char* buf = FBuffer1.get();
    for (;;) {
        const size_t got = file.Read(buf, readSize);
        if (got == 0)
            break;
        if (Cancelled())
            break;
        const auto n = static_cast<int32_t>(got);
        h = FOptions.Algorithm == kAlgoMurmur3 ? Murmur3Hash32(buf, n, h) : Crc32Update(buf, n, h);
        done += n;
        if (!quick)
            FProgress.AccountBytes(n);
        FProgress.ReportFileProgress(done, fileSize);
        if (quick)
            break;
    }
    file.Close();
    hash = h;
    return !Cancelled();
}
