#pragma once
#include "AppTestSupport.h"

#include "DupFinder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

// A window that scans real trees under Tmp/tree, driven by its own button.
class ScanWindowTest : public WindowTest {
protected:
    void SetUp() override { Form = Open(); }
    void TearDown() override { Form.reset(); }

    // A folder of the tree, made on the way.
    std::string TreeDir(const std::string& rel) const
    {
        const std::string p = Tmp / ("tree/" + rel);
        MakeDirs(p);
        return p;
    }
    std::string TreeFile(const std::string& rel, const std::string& data) const
    {
        const std::string p = Tmp / ("tree/" + rel);
        WriteFile(p, data);
        return p;
    }
    // Serves the running scan until the window is idle again (finish handling done).
    void WaitIdle(int timeoutMs = 120000) { WaitUntilIdle(*Form, timeoutMs); }
    void ScanToEnd()
    {
        Find<QPushButton>(*Form, "BtnScan")->click();
        WaitIdle();
    }
    // Panel lines from the first line that starts with `from` (inclusive).
    std::vector<std::string> PanelFrom(const std::string& from) const
    {
        const std::vector<std::string> all = PanelLines(*Form);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].find(from) != std::string::npos)
                return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
        return {};
    }
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> s;
        for (const TResultRow& r : Rows())
            s.push_back(StatusOf(r));
        return s;
    }

    TResultsModel& Results() const { return ResultsOf(*Form); }
    const std::vector<TResultRow>& Rows() const { return Results().Rows(); }

    std::unique_ptr<TForm1> Form;
};
