// What every system's file layer shares: the chunk loop over single reads.
#include "os/os.h"
#include "os/read_once.h"

// A single read may stop short of the count before the end (pipes, network
// file systems, signals); only a read of 0 bytes marks the end.
int64_t OsReadChunk(int fd, void* buffer, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    const int64_t n = OsReadOnce(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int OsBytePastEnd(int fd) {
  uint8_t byte;
  const int64_t n = OsReadChunk(fd, &byte, 1);
  if (n < 0) return -1;
  return n > 0 ? 1 : 0;
}
