#include "DupFinder.h"

#include "FileIo.h"
#include "HashStream.h"
#include "SizeRun.h"

#include <algorithm>
#include <cstring>

namespace {
// Files read side by side at most; a bigger class is taken in batches, the anchor read again
// for each.
constexpr size_t kLockstepFiles = 16;
// The anchor's block and one for the candidate being read: each candidate's block is compared
// and hashed before the next one is read into the same place.
constexpr size_t kLockstepBuffer = 2 * kReadBufferSize;

struct Member {
    size_t Index;
    InputFile File;
    THashStream Hash;
    int64_t Read = 0;
    bool Equal = true; // every byte so far equals the anchor's; the hash is then the anchor's
    bool Ended = false;
};
} // namespace

// Reads the anchor and its candidates block by block, side by side: each byte is read once,
// compared with the anchor's, and hashed once while the files agree. A candidate that differs
// is read on to its end for its own full hash (a later anchor may need it). Holes that all
// files have at the same place are neither read nor compared.
void TDupFinder::ConfirmInLockstep(
    TRun& run, size_t anchor, const std::vector<size_t>& members, std::vector<size_t>& same)
{
    if (!FLockstepBuffer)
        FLockstepBuffer.reset(new unsigned char[kLockstepBuffer]);
    TFileRecord& a = run.At(anchor);
    for (size_t from = 0; from < members.size() && !Cancelled(); from += kLockstepFiles) {
        InputFile anchorFile;
        if (!OpenForRead(a, anchorFile, true)) {
            run.Live[anchor] = 0;
            return;
        }
        std::vector<Member> batch;
        for (size_t m = from; m < members.size() && batch.size() < kLockstepFiles; ++m) {
            Member x {members[m], InputFile {}, THashStream(FOptions.Algorithm)};
            if (OpenForRead(run.At(x.Index), x.File, true))
                batch.push_back(std::move(x));
            else
                run.Live[members[m]] = 0;
        }
        FProgress.ReportCurrentFile("Comparing: ", a.FileName());
        const size_t block = kReadBufferSize;
        unsigned char* bufA = FLockstepBuffer.get();
        unsigned char* bufM = bufA + block;
        THashStream hashA(FOptions.Algorithm);
        int64_t readA = 0;
        bool anchorEnded = false;
        while (!Cancelled()) {
            // A hole shared by every file still being read: zeros everywhere, nothing to read.
            if (!anchorEnded && anchorFile.MayHaveHoles()) {
                const int64_t pos = anchorFile.Position();
                const int64_t data = anchorFile.NextData();
                const bool shared = data > pos && std::all_of(batch.begin(), batch.end(), [&](const Member& x) {
                    return x.Ended || (x.File.Position() == pos && x.File.NextData() == data);
                });
                if (shared) {
                    const int64_t gap = data - pos;
                    for (Member& x : batch)
                        if (!x.Ended) {
                            if (!x.Equal)
                                x.Hash.UpdateZeros(gap);
                            x.File.SkipTo(data);
                            x.Read += gap;
                            FProgress.AccountSkipped(gap);
                        }
                    hashA.UpdateZeros(gap);
                    anchorFile.SkipTo(data);
                    readA += gap;
                    FProgress.AccountSkipped(gap);
                    continue;
                }
            }
            const THashStream before = hashA;
            const size_t na = anchorEnded ? 0 : anchorFile.Read(bufA, block);
            anchorEnded = na == 0;
            bool any = na > 0;
            for (Member& x : batch) {
                if (x.Ended)
                    continue;
                const size_t got = x.File.Read(bufM, block);
                x.Ended = got == 0;
                any = any || got > 0;
                if (x.Equal && (got != na || std::memcmp(bufA, bufM, na) != 0)) {
                    x.Equal = false;
                    x.Hash = before;
                }
                if (!x.Equal)
                    x.Hash.Update(bufM, got);
                x.Read += static_cast<int64_t>(got);
                FProgress.AccountBytes(static_cast<int64_t>(got));
            }
            if (!any)
                break;
            hashA.Update(bufA, na);
            readA += static_cast<int64_t>(na);
            FProgress.AccountBytes(static_cast<int64_t>(na));
            FProgress.ReportFileProgress(readA, run.Size);
        }
        if (Cancelled())
            return;
        // An anchor that changed size since it was mapped stands for nothing.
        const bool anchorWhole = readA == run.Size;
        a.FullHash = hashA.Value();
        run.FullKnown[anchor] = 1;
        for (Member& x : batch) {
            TFileRecord& r = run.At(x.Index);
            r.FullHash = x.Equal ? a.FullHash : x.Hash.Value();
            run.FullKnown[x.Index] = 1;
            if (x.Equal && anchorWhole && x.Read == readA)
                same.push_back(x.Index);
        }
        if (!anchorWhole)
            return;
    }
}
