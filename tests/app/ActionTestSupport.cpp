/*
 * Makes a folder read-only by bind-mounting it onto itself and remounting that bind, returning
 * error text instead of using gtest.
 */
#include "ActionTestSupport.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

std::string MakeReadOnly(const std::string& folder)
{
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "bind " + folder + ": " + std::strerror(errno);
    // Linux ignores MS_RDONLY on the first bind, so the read-only flag needs this separate
    // remount.
    if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "remount ro " + folder + ": " + std::strerror(errno);
    return "";
}
