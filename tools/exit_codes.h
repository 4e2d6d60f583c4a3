#pragma once
// Exit statuses of brellan-decode.

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;        // bad command line (a short usage line follows)
constexpr int kExitFailure = 2;      // input unreadable or unsupported, output or settings not written

// Stopped by signal `signal` (SIGINT, SIGTERM, SIGHUP, SIGQUIT): 128 + its
// number, as a shell reports a process the signal ended; no output is left
// behind.
constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }
