// The file layer's reads: an interrupted read is retried, a non-blocking
// input waited for, a read that must not wait makes none, and a look at
// the page cache touches only the bits it was asked for and leaves no
// mapping behind.
#include <gtest/gtest.h>

#include "os/os.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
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

TEST(OsReadOnce, RetriesAReadInterruptedByASignal) {
  // The first three reads fail as a read interrupted by a signal fails,
  // before any byte arrives; the fourth brings what the pipe holds.
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  const std::string data = Pattern(5000);
  WriteAll(p.write_end, data);
  p.CloseWriteEnd();

  std::string got(8192, '\0');
  interrupted_reads = 3;
  EXPECT_EQ(OsReadOnce(p.read_end, &got[0], 8192), 5000);
  EXPECT_EQ(interrupted_reads, 0);
  EXPECT_EQ(got.substr(0, 5000), data);
  EXPECT_EQ(OsReadOnce(p.read_end, &got[0], 8192), 0);
}

TEST(OsReadOnce, WaitsForANonBlockingInput) {
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  ASSERT_EQ(fcntl(p.read_end, F_SETFL, fcntl(p.read_end, F_GETFL) | O_NONBLOCK), 0);
  const std::string data = Pattern(3000);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WriteAll(p.write_end, data);
  });
  std::string got(8192, '\0');
  EXPECT_EQ(OsReadOnce(p.read_end, &got[0], 8192), 3000);
  EXPECT_EQ(got.substr(0, 3000), data);
  writer.join();
}

// Of an input with nothing there yet, no read; of one that holds bytes,
// the bytes, without waiting; at the end, 0. Through the open input, as the
// pass makes it.
TEST(OsReadIfReady, ReadsOnlyWhatIsThere) {
  Pipe p;
  ASSERT_GE(p.read_end, 0);
  OsInputKind kind;
  uint64_t size = 0;
  ASSERT_EQ(OsInspectInput(p.read_end, &kind, &size), 0);
  std::string got(8192, '\0');
  EXPECT_EQ(OsReadIfReady(p.read_end, &got[0], 8192), kOsReadWouldWait);
  WriteAll(p.write_end, "abc");
  EXPECT_EQ(OsReadIfReady(p.read_end, &got[0], 8192), 3);
  EXPECT_EQ(got.substr(0, 3), "abc");
  p.CloseWriteEnd();
  EXPECT_EQ(OsReadIfReady(p.read_end, &got[0], 8192), 0);

  // A file just written is in the page cache: read from there, at the
  // file position, which it moves on.
  char name[] = "/tmp/slicesum-read-if-ready-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  WriteAll(fd, Pattern(10000));
  ASSERT_EQ(lseek(fd, 1000, SEEK_SET), 1000);
  ASSERT_EQ(OsInspectInput(fd, &kind, &size), 0);
  const int64_t n = OsReadIfReady(fd, &got[0], 4000);
  if (n != kOsReadWouldWait) {  // a kernel or file system that cannot tell
    EXPECT_EQ(n, 4000);
    EXPECT_EQ(got.substr(0, 4000), Pattern(10000).substr(1000, 4000));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5000);
  }
  close(fd);
}

// The bits of a stretch's units are set or cleared, and no bit past them is
// touched: a caller's bits beyond are its own (the next step's, say).
TEST(OsCachedUnits, TouchesTheBitsOfTheStretchAlone) {
  char name[] = "/tmp/slicesum-cached-units-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  WriteAll(fd, Pattern(3 * kOsCacheUnit));
  for (const uint8_t before : {0x00, 0xF8, 0x00, 0xF8}) {
    uint8_t bits[2] = {before, before};
    if (!OsCachedUnits(fd, 0, 3 * kOsCacheUnit, bits)) break;  // a system that cannot tell
    EXPECT_EQ(bits[0] & 0xF8, before & 0xF8);
    EXPECT_EQ(bits[1], before);
  }
  close(fd);
}

// A stretch of one byte, the last of a file one byte past a page: it is
// looked at too, its page told cached (just written, it is).
TEST(OsCachedUnits, TellsAStretchOfOneByte) {
#if defined(SLICESUM_TEST_EMULATED)
  GTEST_SKIP() << "under an emulator, mappings and what mincore says of them are its own";
#endif
  char name[] = "/tmp/slicesum-cached-units-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  WriteAll(fd, Pattern(kOsCacheUnit + 1));
  uint8_t bits[1] = {0};
  if (!OsCachedUnits(fd, 0, kOsCacheUnit, bits)) {
    close(fd);
    GTEST_SKIP() << "this system cannot tell what is cached";
  }
  bits[0] = 0;
  EXPECT_TRUE(OsCachedUnits(fd, kOsCacheUnit, 1, bits));
  EXPECT_EQ(bits[0] & 1, 1);
  close(fd);
}

// The mappings of the file of this name (the allocator's own come and go).
std::size_t MappingsOf(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::size_t n = 0;
  for (std::string line; std::getline(maps, line);) n += line.find(name) != std::string::npos;
  return n;
}

// Each look's mapping is gone after it: a pass over a large file looks
// thousands of times.
TEST(OsCachedUnits, LeavesNoMappingBehind) {
#if defined(SLICESUM_TEST_EMULATED)
  GTEST_SKIP() << "under an emulator, mappings and what mincore says of them are its own";
#endif
  char name[] = "/tmp/slicesum-cached-units-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  WriteAll(fd, Pattern(3 * kOsCacheUnit));
  uint8_t bits[1] = {0};
  for (int k = 0; k < 50; ++k) (void)OsCachedUnits(fd, 0, 3 * kOsCacheUnit, bits);
  EXPECT_EQ(MappingsOf(name), 0u);
  close(fd);
}

}  // namespace

#endif
