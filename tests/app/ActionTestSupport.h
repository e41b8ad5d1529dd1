#pragma once
#include "ScanTestSupport.h"

#include "FileWorker.h"
#include "RecordingDesktop.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

// A scanning window whose file-manager requests are recorded, with helpers to find and mark
// the rows of files.
class ActionWindowTest : public ScanWindowTest {
protected:
    void SetUp() override { Form = OpenRecorded(); }

    std::unique_ptr<TForm1> OpenRecorded()
    {
        TFormServices s = Services();
        s.Desktop = &Desktop;
        return std::make_unique<TForm1>(s);
    }
    // Closes the window (the session is saved) and opens a new one (the session is loaded).
    void Reopen()
    {
        Form.reset();
        Form = OpenRecorded();
    }

    TFileWorker* Verifier() const { return Find<TFileWorker>(*Form, "FileWorker"); }
    // Serves the window until the comparison has ended and its end is handled.
    void WaitVerified() { WaitForActions(*Form, 60000); }
    // Runs "Byte Comparison on Selected" to its end.
    void VerifyMarked()
    {
        Find<QPushButton>(*Form, "BtnByteVerify")->click();
        WaitVerified();
    }

    // Row index of the file, or -1.
    int RowOf(const std::string& path) const
    {
        for (size_t i = 0; i < Rows().size(); ++i)
            if (Rows()[i].FileRec && Rows()[i].FileRec->Path() == path)
                return static_cast<int>(i);
        return -1;
    }
    const TResultRow& Row(const std::string& path)
    {
        const int i = RowOf(path);
        if (i < 0)
            throw std::runtime_error("no row for " + path);
        return Rows()[static_cast<size_t>(i)];
    }
    // Marks the file as a click on its check box does.
    void Mark(const std::string& path)
    {
        Row(path);
        Results().UpdateRow(static_cast<size_t>(RowOf(path)), [](TResultRow& r) {
            r.FileRec->Marked = true;
            r.State = TRowState::Marked;
            return true;
        });
    }
    std::vector<std::string> RowPaths() const
    {
        std::vector<std::string> paths;
        for (const TResultRow& r : Rows())
            paths.push_back(r.FileRec ? r.FileRec->Path() : "<none>");
        return paths;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st { };
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Replaces the file with a new one (a new inode) holding `data`.
    static void Replace(const std::string& path, const std::string& data)
    {
        WriteFile(path + ".new", data);
        ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    }

    TRecordingDesktop Desktop;
};

// Runs `body` in a forked child with a private mount namespace, so that what it mounts never
// reaches the host and the window's state in this process stays as it was. The child cannot
// report through gtest: the body returns a text for the test to compare.
// Makes `folder` a read-only view of itself (inside such a child); "" on success.
std::string MakeReadOnly(const std::string& folder);
