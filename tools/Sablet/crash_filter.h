// SabletCrashFilter: what the log server does when one of its threads faults. It writes a crash report
// "<program folder>/<yyyymmddhhmmssmmm>_<nn>.dmp" (a text: the operator's message first, then the
// signal, the faulting address, the thread and a backtrace), puts the message on stderr and ends the
// process at once with exit code 0, so that the next logger starts a fresh server.
//
// The handler runs on an alternate stack (a fault may be a stack overflow) and uses only
// async-signal-safe calls: everything it needs (the folder, the local time offset, the unwinder) is
// made ready while the program runs normally.
#pragma once

#include <csignal>

// Installs the filter for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (once per process) and gives the
// calling thread its alternate stack (once per thread); refreshes what the handler precomputes. Every
// thread of the server calls it before its work.
void InstallSabletCrashFilter();

// The handler itself (exposed for the report's tests: it never returns).
[[noreturn]] void SabletCrashFilter(int signo, siginfo_t* info, void* context);

// Builds the report's operator message into out (at most size bytes, NUL-terminated); its length.
// Async-signal-safe.
std::size_t SabletCrashMessage(int signo, const void* address, char* out, std::size_t size);
