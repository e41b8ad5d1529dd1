#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// What one run of twinsift-cli left behind.
struct Outcome {
    int Status = -1;
    std::string Out, Err;
};

// Runs twinsift-cli with `args` behind `prefix` (a wrapper command and its arguments, or
// nothing); `watch` sees stdout and stderr as they grow and may act on the process.
Outcome RunCli(const std::vector<std::string>& args,
    const std::function<void(pid_t, const std::string& out, const std::string& err)>& watch = nullptr,
    const std::vector<std::string>& prefix = {});
