// The system's error codes as the C runtime's error numbers, and the texts
// of both.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/os.h"
#include "os/windows/internal.h"

namespace {

struct CodeToErrno {
  DWORD code;
  int error_number;
};

// The C runtime's own numbers for the codes an open, a read or a write meets
// and for which its text says what happened; the others keep the system's
// text (a device that is not ready is not "Permission denied", nor is a file
// another program holds without sharing it: the fix is to close that
// program, not to look for a permissions problem).
constexpr CodeToErrno kErrnoOfCode[] = {
    {ERROR_INVALID_FUNCTION, EINVAL},
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_BAD_PATHNAME, ENOENT},
    // Where the runtime's number misleads.
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_NO_DATA, EPIPE},             // a write to a pipe whose reader has gone
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},  // the same, as Wine says it
};

}  // namespace

int ErrnoOfSystemError(DWORD code) {
  for (const CodeToErrno& entry : kErrnoOfCode) {
    if (entry.code == code) return entry.error_number;
  }
  return kSystemErrorBase + static_cast<int>(code);
}

int ErrnoOfFailedCall(int fallback) {
  const DWORD code = GetLastError();
  return code == ERROR_SUCCESS ? fallback : ErrnoOfSystemError(code);
}

const char* OsErrorText(int error_number) {
  if (error_number < kSystemErrorBase) return std::strerror(error_number);
  // The system's text, in UTF-8, without its full stop and line end.
  static wchar_t wide[512];
  static char text[1536];
  const DWORD code = static_cast<DWORD>(error_number - kSystemErrorBase);
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     wide, sizeof wide / sizeof wide[0], nullptr);
  if (length == 0 || WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length) + 1, text,
                                         sizeof text, nullptr, nullptr) == 0) {
    std::snprintf(text, sizeof text, "System error %lu", static_cast<unsigned long>(code));
    return text;
  }
  std::size_t end = std::strlen(text);
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ' ||
                     text[end - 1] == '.')) {
    --end;
  }
  text[end] = '\0';
  return text;
}
