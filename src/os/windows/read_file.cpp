// The one read call of the Windows layer, in a file of its own so that a
// test program can put a read of its own in its place (which then reads
// through WindowsReadHandle).
#include "os/windows/internal.h"

int64_t WindowsReadFile(int fd, void* buffer, uint32_t count) {
  return WindowsReadHandle(fd, buffer, count);
}
