/*
 * Runs a helper program in a shell and checks how it exits with and without a message send in
 * flight: its exit status, how long it took and what it wrote to stdout. RunHelper times each run
 * with GetTickCount and captures stdout by redirecting it into a file in a TempDir. A
 * LoopbackHttpServer receives the send, and its request log confirms that exactly one request
 * reached it.
 */
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

struct ExitRun {
    int Status = -1;
    uint32_t ElapsedMs = 0;
    std::string Output;
};

// Builds the command "helper mode base waitMs > out" and runs it through the shell, so the elapsed
// time includes the shell's own start-up.
ExitRun RunHelper(const std::string& mode, const std::string& base, int waitMs)
{
    TempDir tmp;
    const std::string out = tmp / "out.txt";
    const uint32_t start = GetTickCount();
    ExitRun run;
    run.Status =
        RunShell(std::string(TS_EXIT_HELPER) + " " + mode + " " + base + " " + std::to_string(waitMs) + " > " + out);
    // Unsigned subtraction stays right across a tick-counter wrap: start 4294967000 and end 200
    // give 496.
    run.ElapsedMs = GetTickCount() - start;
    run.Output = ReadWholeFile(out);
    return run;
}

TEST(TelegramExit, WithoutAnySendItIsANormalExit)
{
    const ExitRun run = RunHelper("none", "http://127.0.0.1:9", 5000);
    // Without a send, the helper's exit handlers run, so "[atexit]" follows "[started]".
    EXPECT_EQ(run.Status, 7);
    EXPECT_EQ(run.Output, "[started][atexit]");
}

TEST(TelegramExit, SendInFlightIsWaitedForABoundedTimeThenTheProcessLeavesCleanly)
{
    // The server holds every request open far beyond the exit wait. Several rounds, because the
    // fault this guards against showed up only in some exits.
    for (int round = 0; round < 5; ++round) {
        LoopbackHttpServer server(LoopbackHttpServer::Mode::NeverAnswer);
        const ExitRun run = RunHelper("send", server.BaseUrl(), 300);
        EXPECT_EQ(run.Status, 7) << "round " << round;
        // At least 300 ms shows the full exit wait was spent, and under 5000 ms shows the
        // never-answering request was not waited out.
        EXPECT_GE(run.ElapsedMs, 300u);
        EXPECT_LT(run.ElapsedMs, 5000u);
        // Output flushed, exit handlers skipped.
        EXPECT_EQ(run.Output, "[started]");
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST(TelegramExit, WaitEndsAsSoonAsTheSendIsDone)
{
    LoopbackHttpServer server;
    const ExitRun run = RunHelper("send", server.BaseUrl(), 20000);
    EXPECT_EQ(run.Status, 7);
    // The wait allowed is 20000 ms, so finishing under 10000 ms shows the exit followed the
    // finished send and not the timeout.
    EXPECT_LT(run.ElapsedMs, 10000u);
    EXPECT_EQ(run.Output, "[started]");
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
