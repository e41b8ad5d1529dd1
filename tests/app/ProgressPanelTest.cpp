// The bottom panel's texts that are made from figures.
#include "ProgressPanel.h"

#include "DisplayText.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {
// One row of the table: a marked-file count, their total bytes and the exact status text expected.
struct SelectedCase {
    int Files;
    int64_t Bytes;
    const char* Text;
};

class SelectedCountTest : public ::testing::TestWithParam<SelectedCase> { };

TEST_P(SelectedCountTest, TheStatusNamesTheMarkedFilesAndTheirSize)
{
    TProgressPanel panel(nullptr);
    panel.ShowSelectedCount(GetParam().Files, GetParam().Bytes);
    const auto* status = panel.findChild<QLabel*>("LblStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Table, SelectedCountTest,
    ::testing::Values(SelectedCase {0, 0, "0 file(s) selected"}, SelectedCase {0, 4096, "0 file(s) selected"},
        SelectedCase {1, 0, "1 file(s) selected, 0 B"}, SelectedCase {3, 1536, "3 file(s) selected, 1.50 KB"},
        SelectedCase {12, 1288490189, "12 file(s) selected, 1.20 GB"},
        SelectedCase {70000, 5LL << 40, "70000 file(s) selected, 5120.00 GB"}));
} // namespace
