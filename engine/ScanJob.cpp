/*
 * Runs a scan and turns its outcome into job events. Run installs a group handler on the finder,
 * calls Scan, and converts any exception into a fatal error message. Found groups are queued and
 * handed out in batches by time or count. What remains goes out after the scan, even after an
 * engine error.
 */
#include "ScanJob.h"

#include "Clock.h"
#include "Errors.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <typeinfo>

namespace {
// The program's own errors name themselves; others are demangled from RTTI, falling back to the
// mangled name. The buffer from __cxa_demangle is released with std::free.
std::string TypeNameOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const TwinsiftError*>(&e))
        return own->TypeName();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : typeid(e).name();
}

void Say(const std::function<void(const std::string&)>& handler, const std::string& text)
{
    if (handler)
        handler(text);
}
} // namespace

std::string FatalErrorText(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return std::string("Out of memory - ") + e.what();
    return TypeNameOf(e) + ": " + e.what();
}

void TScanJob::Run(TDupFinder& finder)
{
    // The finder's group event belongs to the job while it runs, and to nobody afterwards: the
    // finder may outlive the job.
    struct Hook {
        TFinderEvents& Events;
        ~Hook() { Events.OnGroupFound = nullptr; }
    } hook {finder.Events()};
    hook.Events.OnGroupFound = [this](TDuplicateGroup* g, int n) { GroupFound(g, n); };
    try {
        // An engine error becomes fatal, and the groups found before it are still flushed. The
        // outer catch covers throws from reporting, from flushing, and non-std exceptions.
        try {
            Scan(finder);
        } catch (const std::exception& e) {
            ReportFatal(FatalErrorText(e));
        }
        FlushGroups();
    } catch (...) {
        // Raised while reporting or delivering, or not an exception type at all: the scan is
        // over, and the user still hears of it, once.
        FFatalError = true;
        // The message from an earlier ReportFatal is kept if one was set.
        if (FErrorMessage.empty())
            FErrorMessage = "Unknown fatal error during scan.";
        // This is swallowed so that Run itself never throws.
        try {
            Say(OnFatalError, FErrorMessage);
        } catch (...) {
        }
    }
}

void TScanJob::Scan(TDupFinder& finder)
{
    finder.MapFiles();
    finder.FindDuplicates();
    if (!finder.Cancelled())
        Say(finder.Events().OnStatus, "Finished.");
    Say(finder.Events().OnCurrentFile, "");
}

void TScanJob::GroupFound(TDuplicateGroup* group, int number)
{
    FPendingGroups.push_back(group);
    FPendingCounts.push_back(number);
    // FLastFlushTick starts at 0, so the first group goes out at once whenever the clock reads 200
    // ms or more.
    if (GetTickCount() - FLastFlushTick >= kFlushIntervalMs || FPendingGroups.size() >= kFlushCount)
        FlushGroups();
}

void TScanJob::FlushGroups()
{
    if (FPendingGroups.empty())
        return;
    if (OnGroupsFound)
        OnGroupsFound(FPendingGroups, FPendingCounts);
    FPendingGroups.clear();
    FPendingCounts.clear();
    // The interval counts from the end of the hand-over, so a slow handler does not cause
    // back-to-back flushes.
    FLastFlushTick = GetTickCount();
}

void TScanJob::ReportFatal(const std::string& message)
{
    FFatalError = true;
    FErrorMessage = message;
    Say(OnFatalError, FErrorMessage);
}
