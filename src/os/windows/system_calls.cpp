// The two system calls of the Windows layer that a test program may put its
// own in place of, in a file of their own: the read of the input (which a
// stand-in then makes through WindowsReadHandle) and the open of its name.
#include "os/windows/internal.h"

int64_t WindowsReadFile(int fd, void* buffer, uint32_t count) {
  return WindowsReadHandle(fd, buffer, count);
}

HANDLE WindowsOpenFile(const wchar_t* path, DWORD share, DWORD flags) {
  return CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
}
