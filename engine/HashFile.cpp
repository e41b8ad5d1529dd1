/*
 * Opens and hashes files for the finder. OpenForRead takes a file the read-ahead has already
 * opened, or else opens it through the folder handles and reports a failure with its record.
 * HashFile opens by path instead. Both then leave the hashing to HashOpenFile, which feeds a
 * THashStream and reports progress.
 */
#include "DupFinder.h"
#include "FileIo.h"
#include "Hash.h"
#include "HashStream.h"

bool TDupFinder::OpenForRead(const TFileRecord& record, InputFile& file, bool whole)
{
    if (Cancelled())
        return false;
    if (FReadAhead.Take(record, file))
        return true;
    uint32_t code = 0;
    if (file.OpenIn(FFolders, record.Folder(), record.FileName(), code, whole))
        return true;
    ReportOpenError(code, record.Path(), &record);
    return false;
}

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
    return HashOpenFile(file, path, quick, hash);
}

bool TDupFinder::HashOpenFile(InputFile& file, std::string_view name, bool quick, uint32_t& hash)
{
    FProgress.ReportCurrentFile("", name);
    const int64_t fileSize = file.Size();
    THashStream h(FOptions.Algorithm);
    int64_t done = 0;
    // A quick hash reads one 64 KiB piece and stops; a full hash reads 4 MiB at a time into
    // FBuffer1.
    const size_t readSize = quick ? kQuickHashBytes : kReadBufferSize;
    unsigned char* buf = FBuffer1.get();
    for (;;) {
        if (Cancelled())
            break;
        if (!quick && file.MayHaveHoles()) {
            // A hole reads as zeros: hash them without reading.
            const int64_t data = file.NextData();
            // A hole is skipped only when data resumes past the current offset and the seek works;
            // for example, done 0 and data at 1 MiB feed 1 MiB of zeros. Otherwise the loop just
            // reads.
            if (data > done && file.SkipTo(data)) {
                h.UpdateZeros(data - done);
                FProgress.AccountSkipped(data - done);
                done = data;
                continue;
            }
        }
        const size_t got = file.Read(buf, readSize);
        if (got == 0)
            break;
        h.Update(buf, got);
        done += static_cast<int64_t>(got);
        // The bytes of a quick hash do not count toward the scan's byte progress.
        if (!quick)
            FProgress.AccountBytes(static_cast<int64_t>(got));
        FProgress.ReportFileProgress(done, fileSize);
        if (quick)
            break;
    }
    file.Close();
    hash = h.Value();
    // After a cancel the result is false, although `hash` already holds the value of the bytes
    // read so far.
    return !Cancelled();
}
