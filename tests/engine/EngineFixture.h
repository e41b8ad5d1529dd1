#pragma once
#include "DupFinder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

// Collects a finder's status lines and, in the same sequence, its read errors written as
// "ERROR_IO:<code>|<path>", so tests can check what came in which order.
void RecordEvents(TDupFinder& f, std::vector<std::string>& into);

// A temporary tree plus a finder whose status lines are collected.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::string P(const std::string& rel) const { return Tmp / rel; }
    void Put(const std::string& rel, const std::string& data) { WriteFile(P(rel), data); }
    // Maps and groups the given roots (relative to the tree) with a fresh finder.
    TDupFinder& Scan(const std::vector<std::string>& roots, bool trustHash = false, int algorithm = 0);
    // Each group as a list of paths relative to the tree, in group order.
    std::vector<std::vector<std::string>> Groups() const;
    std::vector<std::string> ErrorLines() const;

    TempDir Tmp;
    std::unique_ptr<TDupFinder> Finder;
    std::vector<std::string> Status;
    // Folders the last scan could not list: path and errno.
    std::vector<std::pair<std::string, int>> FolderErrors;
};
