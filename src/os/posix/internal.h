// What the POSIX files of the layer share beneath os.h: the ending signal
// that waits for the main flow, and the wait for room in an output.
#ifndef SLICESUM_OS_POSIX_INTERNAL_H
#define SLICESUM_OS_POSIX_INTERNAL_H

// True once an ending signal has come whose end waits for the main flow's
// write (terminal.cpp). Async-signal-safe.
bool PosixEndPending();

// Waits until fd takes a write or has an event that the write will name (a
// reader gone), for at most timeout_ms milliseconds (-1: no limit), with
// the ending signals let in only inside the wait, so that one that comes
// just before it cannot leave it waiting on a reader that takes nothing.
// Returns false, at once or from the wait, when such a signal is pending.
bool PosixWaitWritable(int fd, int timeout_ms);

// Opens standard output's terminal once more, without waiting, for the
// handlers of the ending signals (output.cpp); nothing when it is no
// terminal. With the signals caught, after the input is open.
void PosixOpenStdoutTerminalNow();

#endif
