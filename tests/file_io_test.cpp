// The file layer's chunk read: short reads and interrupted reads before the
// end are not the end.
#include <gtest/gtest.h>

#include "os/os.h"

#if !defined(_WIN32)
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

// The number of coming read() calls to fail with EINTR. This definition
// of read() stands in for the C library's within this test program, so an
// interrupted read happens exactly when a test says, whatever the timing.
int interrupted_reads = 0;

// (The C library's declaration names the parameters with reserved names.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (interrupted_reads > 0) {
    --interrupted_reads;
    errno = EINTR;
    return -1;
  }
  return syscall(SYS_read, fd, buffer, count);
}

namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void CloseWriteEnd() {
    close(write_end);
    write_end = -1;
  }
};

void WriteAll(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    ASSERT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
}

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 29 + 1);
  return s;
}

TEST(OsReadChunk, CollectsShortReadsUntilTheCountOrTheEnd) {
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  const std::string data = Pattern(100000);
  std::thread writer([&] {
    // Pieces far smaller than a chunk, each arriving on its own.
    for (std::size_t i = 0; i < data.size(); i += 1000) {
      WriteAll(p.write_end, data.substr(i, 1000));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    p.CloseWriteEnd();
  });

  std::string got(65536, '\0');
  EXPECT_EQ(OsReadChunk(p.read_end, &got[0], 65536), 65536);
  EXPECT_EQ(got, data.substr(0, 65536));
  EXPECT_EQ(OsReadChunk(p.read_end, &got[0], 65536), 100000 - 65536);
  EXPECT_EQ(got.substr(0, 100000 - 65536), data.substr(65536));
  EXPECT_EQ(OsReadChunk(p.read_end, &got[0], 65536), 0);
  writer.join();
}

TEST(OsReadChunk, RetriesReadsInterruptedByASignal) {
  // The first three reads fail as a read interrupted by a signal fails,
  // before any byte arrives; then a short read, and two more interruptions.
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  const std::string data = Pattern(5000);
  WriteAll(p.write_end, data);
  p.CloseWriteEnd();

  std::string got(8192, '\0');
  interrupted_reads = 3;
  EXPECT_EQ(OsReadChunk(p.read_end, &got[0], 8192), 5000);
  EXPECT_EQ(interrupted_reads, 0);
  EXPECT_EQ(got.substr(0, 5000), data);
}

}  // namespace

#endif
