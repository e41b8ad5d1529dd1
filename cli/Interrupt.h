#pragma once

class TDupFinder;

// Ctrl-C and SIGTERM. The handler side touches lock-free atomics only, so it may run in a
// signal handler or on a thread of its own (a console control handler).

// Records the interruption and cancels the watched finder, if any. Async-signal-safe.
void RaiseInterrupt();
bool Interrupted();
// Sends SIGINT and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console) to
// RaiseInterrupt; a second Ctrl-C ends the program at once.
void CatchInterrupts();

// While it lives, an interruption cancels `finder` (at once, if one came before). Once it is
// destroyed no handler uses the finder any more, so the finder may be freed.
class TCancelOnInterrupt {
public:
    explicit TCancelOnInterrupt(TDupFinder& finder);
    ~TCancelOnInterrupt();
    TCancelOnInterrupt(const TCancelOnInterrupt&) = delete;
    TCancelOnInterrupt& operator=(const TCancelOnInterrupt&) = delete;
};
