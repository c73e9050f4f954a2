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

#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool OsStderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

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
