// The read of a pass and nothing else: the file read front to back in
// 64 KiB chunks through the program's own system layer, no hashing. Timed
// on Windows under Wine and natively, it tells what of the difference
// between the two is the reading.
//
// Usage: read_pass FILE   (prints the bytes read)
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/os.h"

namespace {

alignas(4096) unsigned char chunk[65536];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_pass FILE\n");
    return 2;
  }
  const int fd = OsOpenInput(argv[1]);
  OsInputKind kind;
  uint64_t size = 0;
  if (fd < 0 || OsInspectInput(fd, &kind, &size) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], OsErrorText(errno));
    return 1;
  }
  OsAdviseSequentialRead(fd);
  uint64_t total = 0;
  for (;;) {
    const int64_t n = OsReadOnce(fd, chunk, sizeof chunk);
    if (n < 0) {
      std::fprintf(stderr, "%s: %s\n", argv[1], OsErrorText(errno));
      return 1;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
  }
  OsCloseInput(fd);
  std::printf("%" PRIu64 "\n", total);
  return 0;
}
