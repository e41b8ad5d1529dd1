#include "ActionFixture.h"

#include <sys/wait.h>

namespace {
// Two instances at once, one removing the a/ side of every pair and the other the b/ side.
// Each check alone passes while the other copy still exists a moment earlier; only when the
// checks and removals of both are serialised does every pair keep one file.
TEST_F(ActionTest, TwoProcessesRemovingOppositeSidesKeepOneOfEveryPair)
{
    constexpr int kPairs = 1500;
    for (int i = 0; i < kPairs; ++i) {
        const std::string data = "pair " + std::to_string(i);
        Put("a/" + std::to_string(i), data);
        Put("b/" + std::to_string(i), data);
    }
    for (int round = 0; round < 2; ++round) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t children[2];
        for (int side = 0; side < 2; ++side) {
            children[side] = fork();
            ASSERT_GE(children[side], 0);
            if (children[side] == 0) {
                ::close(go[1]);
                Scan({"a", "b"});
                for (const auto& r : Result->Files())
                    r->Marked = r->Path().rfind(P(side == 0 ? "a/" : "b/"), 0) == 0;
                std::vector<TFileRecord*> marked;
                for (const auto& r : Result->Files())
                    if (r->Marked)
                        marked.push_back(r.get());
                char c;
                if (::read(go[0], &c, 1) < 0) // both start acting together
                    _exit(3);
                TActionBatch batch(*Result, TLockRule(), TActionKind::Delete);
                for (TFileRecord* rec : marked)
                    batch.Act(rec);
                _exit(0);
            }
        }
        ::close(go[0]);
        usleep(300000); // both have scanned
        ::close(go[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        int lost = 0, bothLeft = 0;
        for (int i = 0; i < kPairs; ++i) {
            const bool a = Exists("a/" + std::to_string(i)), b = Exists("b/" + std::to_string(i));
            lost += !a && !b;
            bothLeft += a && b;
        }
        EXPECT_EQ(lost, 0) << "pairs that lost both copies in round " << round;
        EXPECT_EQ(bothLeft, 0) << "one side of every pair goes";
        // Put every pair back for the next round.
        for (int i = 0; i < kPairs; ++i) {
            const std::string data = "pair " + std::to_string(i);
            Put("a/" + std::to_string(i), data);
            Put("b/" + std::to_string(i), data);
        }
    }
}
} // namespace
