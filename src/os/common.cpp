// What every system's file layer shares: the read past a sized input's end.
#include "os/internal.h"
#include "os/os.h"

int OsBytePastEnd(int fd) {
  uint8_t byte;
  const int64_t n = OsReadOnce(fd, &byte, 1);
  if (n < 0) return -1;
  return n > 0 ? 1 : 0;
}
