// POSIX and Windows forms of the terminal queries.
#include "os/terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cstdio>

bool OsStderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int OsStderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

// The console takes escapes only once a program turns them on, and only on
// Windows 10 and later; spaces work on every console, so nothing is turned on.
bool OsStderrClearsLines() { return false; }

// A console has no background jobs.
bool OsStderrInForeground() { return true; }

#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool OsStderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// A background job that writes to the terminal draws over the shell's
// prompt, and with `stty tostop` is stopped for it.
// A terminal that is not this process's controlling terminal has no
// foreground for it, and no job control to respect.
bool OsStderrInForeground() {
  const pid_t foreground = tcgetpgrp(STDERR_FILENO);
  return foreground == -1 || foreground == getpgrp();
}

int OsStderrColumns() {
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Every terminal in use takes the escape; TERM=dumb says this one may not.
bool OsStderrClearsLines() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

#endif
