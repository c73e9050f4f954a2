// The one read call of the Windows layer.
#include <io.h>

#include <cerrno>

#include "os/windows/internal.h"

int64_t WindowsReadFile(int fd, void* buffer, uint32_t count) {
  DWORD read = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buffer, count, &read, nullptr)) {
    return read;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  errno = ErrnoOfSystemError(error);
  return -1;
}
