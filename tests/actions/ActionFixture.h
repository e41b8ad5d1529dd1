/*
 * Gives each test a real temporary tree, a real scan of it, and the action core over the result.
 * Scan must run before Record or Act, since both read Result. A new Scan destroys the previous
 * finder, so records taken from it must not be kept. Act marks only the named files and runs them
 * in the given order through one batch.
 */
#pragma once
#include "ActionCore.h"
#include "Hash.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

// A real tree, a real scan of it, and the action core over the result.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override { Crc32SelfCheck(); }
    std::string P(const std::string& rel) const { return Tmp / rel; }
    void Put(const std::string& rel, const std::string& data) { WriteFile(P(rel), data); }
    bool Exists(const std::string& rel) const { return EntryExists(P(rel)); }
    TDupFinder& Scan(const std::vector<std::string>& roots, bool trustHash = false)
    {
        // The third option is trustHash; passing true lets a group form from the hash alone.
        Result = std::make_unique<TDupFinder>(TScanOptions {{}, 0, trustHash});
        std::vector<std::string> abs;
        for (const auto& r : roots)
            abs.push_back(P(r));
        Result->MapFiles(abs);
        Result->FindDuplicates();
        return *Result;
    }
    TFileRecord* Record(const std::string& rel) const
    {
        // Matches the exact path string only, so another spelling of the same file gives nullptr.
        for (const auto& r : Result->Files())
            if (r->Path() == P(rel))
                return r.get();
        return nullptr;
    }
    // Marks exactly the given files and acts on them in that order.
    std::vector<TActionOutcome> Act(const std::vector<std::string>& rels, TActionKind kind = TActionKind::Delete,
        const std::vector<std::string>& locked = {}, const std::string& dest = {}, bool dryRun = false)
    {
        std::vector<std::string> lockedAbs;
        for (const auto& l : locked)
            lockedAbs.push_back(P(l));
        std::vector<TFileRecord*> recs;
        for (const auto& r : Result->Files())
            r->Marked = false;
        for (const auto& rel : rels) {
            TFileRecord* rec = Record(rel);
            // A name with no record fails the test but is skipped below, so the result can have
            // fewer outcomes than names.
            EXPECT_NE(rec, nullptr) << rel;
            if (rec)
                rec->Marked = true;
            recs.push_back(rec);
        }
        // One batch for every file, so a later file is judged as if earlier ones were already
        // gone.
        TActionBatch batch(*Result, TLockRule(lockedAbs), kind, dest, dryRun);
        std::vector<TActionOutcome> out;
        for (TFileRecord* rec : recs)
            if (rec)
                out.push_back(batch.Act(rec));
        return out;
    }

    TempDir Tmp;
    std::unique_ptr<TDupFinder> Result;
};

inline std::vector<TActionStatus> Statuses(const std::vector<TActionOutcome>& outcomes)
{
    std::vector<TActionStatus> s;
    for (const auto& o : outcomes)
        s.push_back(o.Status);
    return s;
}
