// Standard error as a terminal, for the progress line: whether it is one,
// how wide it is, and whether it understands the clear-to-end-of-line escape.
#ifndef SLICESUM_OS_TERMINAL_H
#define SLICESUM_OS_TERMINAL_H

// True when standard error is a terminal (isatty; _isatty on Windows).
bool OsStderrIsTerminal();

// The width of the terminal on standard error in columns, or 0 when unknown.
int OsStderrColumns();

// True when the terminal on standard error takes "\033[K" (clear to the end
// of the line). Where it does not, a line is erased by writing spaces over it.
bool OsStderrClearsLines();

// True when this process may write to the terminal on standard error now:
// it is in the terminal's foreground process group, not a background job.
bool OsStderrInForeground();

#endif
