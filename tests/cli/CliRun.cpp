/*
 * Forks a child that runs the CLI, optionally behind a wrapper command given in prefix, with its
 * stdout and stderr sent into two pipes. The parent polls both pipes and appends each chunk to the
 * Outcome, calling watch after every read with the text gathered so far. Reading stops once both
 * pipes reach end of file or 30 seconds pass with nothing to read. It then reaps the child and
 * turns the wait status into a number.
 */
#include "CliRun.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

Outcome RunCli(const std::vector<std::string>& args,
    const std::function<void(pid_t, const std::string& out, const std::string& err)>& watch,
    const std::vector<std::string>& prefix)
{
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child only writes, so it drops the read ends.
        close(out[0]);
        close(err[0]);
        std::vector<std::string> all = prefix;
        // The program path goes after the wrapper's own words, so a prefix such as a tracer and
        // its flags runs the CLI with args.
        all.push_back(TS_CLI_PATH);
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // execvp searches PATH when argv[0] has no slash, so a wrapper can be named by its bare
        // name.
        execvp(argv[0], argv.data());
        // Reached only if exec failed; the parent then sees 127 as Status.
        _exit(127);
    }
    // Without closing the parent's write ends, read would never return 0 and the loop would only
    // end on the timeout.
    close(out[1]);
    close(err[1]);
    Outcome o;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, 30000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? o.Out : o.Err).append(buf, static_cast<size_t>(n));
            // The pid lets watch act on the child, for example send it a signal once some output
            // appears.
            if (watch)
                watch(pid, o.Out, o.Err);
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A normal exit gives its code; death by signal 15 gives 128 + 15 = 143.
    o.Status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}
