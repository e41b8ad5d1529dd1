#include "FileRecord.h"

#include "PathText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// A record keeps its path as a folder and a name: whatever the path, both parts and the whole
// come back exactly, split where the path text rules split it.
TEST(FileRecord, GivesBackEveryPathExactly)
{
    const std::string paths[] = {"/data/photos/IMG_0001.JPG", "/", "/a", "a", "a/b", "a/b/", "", "//x//y",
        "/tmp/\xff\xfe/caf\xc3\xa9 1.txt", "/d/" + std::string(65534, 'n'), "/d/" + std::string(65535, 'n'),
        "/d/" + std::string(70000, 'n'), std::string(70000, 'n'), std::string(300, '/') + "tail"};
    TFolderTable table;
    for (const std::string& path : paths) {
        for (const auto& rec : {TFileRecord::FromPath(path), TFileRecord::FromPath(path, table)}) {
            const std::string shown = path.size() > 40 ? path.substr(0, 40) + "..." : path;
            EXPECT_EQ(rec->Path(), path) << shown;
            EXPECT_EQ(rec->FileName(), FileNamePart(path)) << shown;
            EXPECT_EQ(rec->Folder(), FolderPart(path)) << shown;
            EXPECT_TRUE(rec->HasPath(path)) << shown;
            std::string into = "left over from before";
            rec->PathInto(into);
            EXPECT_EQ(into, path) << shown;
        }
    }
}

TEST(FileRecord, HasPathOnlyForItsOwnPath)
{
    const auto rec = TFileRecord::FromPath("/a/bc");
    for (const char* other : {"/a/b", "/a/bcd", "/ab/c", "/a/bC", "/A/bc", "a/bc", "/a/bc/", ""})
        EXPECT_FALSE(rec->HasPath(other)) << other;
}

// Records of one folder share its text, so a million files of a folder hold it once and the
// results list can tell rows of one folder apart by address.
TEST(FileRecord, RecordsOfOneFolderShareItsText)
{
    std::vector<std::unique_ptr<TFileRecord>> recs;
    {
        TFolderTable table;
        for (const char* p : {"/x/one", "/x/two", "/y/one", "/x/three"})
            recs.push_back(TFileRecord::FromPath(p, table));
    }
    // The table is gone; the records keep their folders.
    EXPECT_EQ(recs[0]->Folder().data(), recs[1]->Folder().data());
    EXPECT_EQ(recs[0]->Folder().data(), recs[3]->Folder().data());
    EXPECT_NE(recs[0]->Folder().data(), recs[2]->Folder().data());
    recs.erase(recs.begin(), recs.begin() + 2);
    EXPECT_EQ(recs[1]->Path(), "/x/three");

    TFolderRef folder("/z/");
    const auto a = TFileRecord::Make(folder, "a");
    folder = TFolderRef();
    const auto b = TFileRecord::Make(TFolderRef("/z/"), "b");
    EXPECT_EQ(a->Path(), "/z/a");
    EXPECT_EQ(b->Path(), "/z/b");
    EXPECT_NE(a->Folder().data(), b->Folder().data()) << "made apart, shared by nothing";
}

TEST(FileRecord, CloneCopiesEveryFieldAndSharesTheFolder)
{
    auto rec = TFileRecord::FromPath("/some/folder/file.bin");
    rec->Size = 123456789012;
    rec->ModTimeNs = -5;
    rec->ChangeTimeNs = 77;
    rec->QuickHash = 1;
    rec->FullHash = 0xFFFFFFFFu;
    rec->VolumeSerial = 3;
    rec->FileIndexHigh = 4;
    rec->FileIndexLow = 5;
    rec->Marked = true;
    const auto copy = rec->Clone();
    rec.reset();
    EXPECT_EQ(copy->Path(), "/some/folder/file.bin");
    EXPECT_EQ(copy->Size, 123456789012);
    EXPECT_EQ(copy->ModTimeNs, -5);
    EXPECT_EQ(copy->ChangeTimeNs, 77);
    EXPECT_EQ(copy->QuickHash, 1u);
    EXPECT_EQ(copy->FullHash, 0xFFFFFFFFu);
    EXPECT_EQ(copy->VolumeSerial, 3u);
    EXPECT_EQ(copy->FileIndexHigh, 4u);
    EXPECT_EQ(copy->FileIndexLow, 5u);
    EXPECT_TRUE(copy->Marked);
}
} // namespace
