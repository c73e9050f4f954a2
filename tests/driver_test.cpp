// The driver's pieces: the part-size text test and its conversion, the hex
// rendering of digests, the report's rows, the progress line's text, and the
// pass's wipe after a read error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "digest/internal.h"
#include "driver/hash_part.h"
#include "driver/name_escape.h"
#include "driver/page_cache.h"
#include "driver/part_plan.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/run.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The shared cases of tests/part_size_cases.txt, which CMake turns into
// initialisers: {text, verdict, value}.
enum Verdict { kOk, kNotASize, kTooBig };
struct PartSizeCase {
  const char* text;
  Verdict verdict;
  uint64_t value;
};
constexpr PartSizeCase kPartSizeCases[] = {
#include "part_size_cases.inc"
};

TEST(PartSize, EveryCaseTestedAndConverted) {
  for (const PartSizeCase& c : kPartSizeCases) {
    EXPECT_EQ(IsPartSizeText(c.text), c.verdict != kNotASize) << "'" << c.text << "'";
    if (c.verdict == kNotASize) continue;
    uint64_t value = 12345;
    EXPECT_EQ(ParsePartSize(c.text, &value), c.verdict == kOk) << c.text;
    EXPECT_EQ(value, c.verdict == kOk ? c.value : 12345u) << c.text;
  }
}

TEST(HexEncode, LowercaseHighNibbleFirstWithNul) {
  const uint8_t bytes[] = {0x00, 0x09, 0x0a, 0xf0, 0x9f, 0xff};
  char out[2 * sizeof bytes + 2];
  out[sizeof out - 1] = 'X';
  HexEncode(out, bytes, sizeof bytes);
  EXPECT_STREQ(out, "00090af09fff");
  EXPECT_EQ(out[sizeof out - 1], 'X');
}

// The digests of no bytes.
constexpr uint8_t kEmptyMd5[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                   0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
constexpr uint8_t kEmptySha1[20] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                                    0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};

TEST(PrintRow, HeaderOnceAndFieldsThatWidenInsteadOfCutting) {
  const auto& md5 = kEmptyMd5;
  const auto& sha1 = kEmptySha1;
  row_number = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(PrintRow(0, 0, md5, sha1), 0);
  EXPECT_EQ(PrintRow(123456789012u, 0xcbf43926, md5, sha1), 0);
  row_number = 100;
  EXPECT_EQ(PrintRow(UINT64_MAX, 0xffffffff, md5, sha1), 0);
  EXPECT_EQ(WriteOutTable(), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  row_number = 1;

  EXPECT_EQ(out,
            " #        Size   CRC-32                        MD5/SHA-1\n"
            " 1           0 00000000 d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            " 2 123456789012 cbf43926 d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            "100 18446744073709551615 ffffffff d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n");
}

#if !defined(_WIN32)
// A signal that ends the run while rows wait in the table (parts of no
// bytes need no read, so nothing writes them out before the next read)
// writes them itself, and the table is the handler's from then on: in a
// child process of its own, which then ends, as the handler's process does.
TEST(PrintRowDeathTest, ASignalsHandlerWritesTheRowsThatWait) {
  const std::string path = testing::TempDir() + "slicesum_handler_rows.txt";
  EXPECT_EXIT(
      {
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(2);
        const auto& md5 = kEmptyMd5;
        const auto& sha1 = kEmptySha1;
        row_number = 1;
        if (PrintRow(0, 0, md5, sha1) != 0 || PrintRow(3, 0x352441c2, md5, sha1) != 0) _exit(3);
        const bool wrote = WriteFinishedRowsOnSignal();
        // A second signal finds the table taken: the first is ending the
        // process.
        const bool again = WriteFinishedRowsOnSignal();
        _exit(wrote && !again ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
  std::string written;
  const int in = open(path.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  char bytes[1024];
  for (ssize_t n; (n = read(in, bytes, sizeof bytes)) > 0;)
    written.append(bytes, static_cast<std::size_t>(n));
  close(in);
  unlink(path.c_str());
  EXPECT_EQ(written,
            " #        Size   CRC-32                        MD5/SHA-1\n"
            " 1           0 00000000 d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            " 2           3 352441c2 d41d8cd98f00b204e9800998ecf8427e\n"
            "                da39a3ee5e6b4b0d3255bfef95601890afd80709\n");
}
#endif

std::string Shown(const std::string& name) {
  std::string out;
  for (const char* p = name.c_str(); *p != '\0';) {
    char piece[kMaxShownPiece];
    std::size_t length = 0;
    p = ShowNamePiece(p, piece, &length);
    out.append(piece, length);
  }
  return out;
}

// The escapes at their edges: each side of every bound of well-formed
// UTF-8 and of the C1 range.
TEST(ShowNamePiece, ControlsAndMalformedUtf8AsEscapesTheRestAsGiven) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"plain name.bin", "plain name.bin"},
      {"back\\slash", "back\\slash"},
      {"\x1b[2J", "\\033[2J"},  // CSI by ESC
      {"a\nb\tc\rd\a\b\v\f", "a\\nb\\tc\\rd\\a\\b\\v\\f"},
      {"\x01\x1f\x7f ~", "\\001\\037\\177 ~"},       // C0 edges, DEL, the printable edges
      {"\x06\x07\x0d\x0e", "\\006\\a\\r\\016"},      // each side of the named ones
      {"\xc2\x80\xc2\x9f", "\\302\\200\\302\\237"},  // U+0080 and U+009F: C1
      {"\xc2\xa0\xdf\xbf", "\xc2\xa0\xdf\xbf"},      // U+00A0, U+07FF
      {"\xc0\x80\xc1\xbf", "\\300\\200\\301\\277"},  // overlong two-byte forms
      {"\xe0\x9f\xbf", "\\340\\237\\277"},           // overlong three-byte form
      {"\xe0\xa0\x80\xef\xbf\xbf", "\xe0\xa0\x80\xef\xbf\xbf"},  // U+0800, U+FFFF
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},                          // U+D7FF
      {"\xed\xa0\x80", "\\355\\240\\200"},                       // a surrogate
      {"\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},              // overlong four-byte form
      {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // past U+10FFFF
      {"\xf5\x80", "\\365\\200"},
      {"\xe2\x82x", "\\342\\202x"},               // a sequence cut short
      {"\xe2\x82", "\\342\\202"},                 // cut by the end
      {"\x80\xe2\x82\xac", "\\200\xe2\x82\xac"},  // a lone continuation, then U+20AC
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.name), c.shown) << "name " << Shown(c.name);
}

TEST(ProgressFormat, PartBytesRateAndTimeLeft) {
  const struct {
    int32_t part;
    uint64_t done;
    bool size_known;
    uint64_t total;
    double seconds;
    const char* line;
  } cases[] = {
      // Nothing timed yet: no rate, no time left.
      {1, 0, true, 200000000000u, 0.0, "part 1: 0 B of 200.0 GB (0%)"},
      {3, 12345678901u, true, 200000000000u, 27.0,
       "part 3: 12.3 GB of 200.0 GB (6%), 457.2 MB/s, 6:50 left"},
      // Hours once past 59:59; units up the decimal scale, rounded down percent.
      {2, 999, true, 18000000000000u, 1.0, "part 2: 999 B of 18.0 TB (0%), 999 B/s"},
      {2, 1000000000, true, 5000000000000u, 1.0,
       "part 2: 1.0 GB of 5.0 TB (0%), 1.0 GB/s, 1:23:19 left"},
      {7, 1999, true, 2000, 1.5, "part 7: 2.0 kB of 2.0 kB (99%), 1.3 kB/s, 0:00 left"},
      // A minute, and the hour's edges: 60, 3,599, 3,600 and 7,199 seconds left.
      {1, 1000, true, 61000, 1.0, "part 1: 1.0 kB of 61.0 kB (1%), 1.0 kB/s, 1:00 left"},
      {1, 1000, true, 3600000, 1.0, "part 1: 1.0 kB of 3.6 MB (0%), 1.0 kB/s, 59:59 left"},
      {1, 1000, true, 3601000, 1.0, "part 1: 1.0 kB of 3.6 MB (0%), 1.0 kB/s, 1:00:00 left"},
      {1, 1000, true, 7200000, 1.0, "part 1: 1.0 kB of 7.2 MB (0%), 1.0 kB/s, 1:59:59 left"},
      // Never "1000.0": the next unit up.
      {1, 999960, false, 0, 1000.0, "part 1: 1.0 MB, 1.0 kB/s"},
      {1, 999949, false, 0, 1.0, "part 1: 999.9 kB, 999.9 kB/s"},
      // The thresholds themselves go up: 999.5 B/s and 999.95 kB.
      {1, 1999, false, 0, 2.0, "part 1: 2.0 kB, 1.0 kB/s"},
      {1, 999950, false, 0, 1.0, "part 1: 1.0 MB, 1.0 MB/s"},
      {4, 2000, true, 2000, 2.0, "part 4: 2.0 kB of 2.0 kB (100%), 1.0 kB/s"},
      {100, UINT64_MAX, true, UINT64_MAX, 3.0, "part 100: 18.4 EB of 18.4 EB (100%), 6.1 EB/s"},
      // No size known: neither total nor time left.
      {5, 1500000, false, 0, 1.0, "part 5: 1.5 MB, 1.5 MB/s"},
  };
  for (const auto& c : cases) {
    char line[160];
    ProgressFormat(line, sizeof line, c.part, c.done, c.size_known, c.total, c.seconds);
    EXPECT_STREQ(line, c.line);
  }
}

// Cut in its first piece, and in a later one with a byte of room left.
TEST(ProgressFormat, ALineThatDoesNotFitIsCutShort) {
  char line[12];
  ProgressFormat(line, sizeof line, 1, 1000000, true, 2000000, 1.0);
  EXPECT_STREQ(line, "part 1: 1.0");
  char longer[16];
  ProgressFormat(longer, sizeof longer, 1, 1000000, true, 2000000, 1.0);
  EXPECT_STREQ(longer, "part 1: 1.0 MB ");
}

// Of a stretch of the input, the pass drops the units that were not cached
// when it was looked at, and only those: the runs of clear bits.
TEST(UncachedRuns, TheRunsOfUnitsThatWereNotCached) {
  const struct {
    std::vector<uint8_t> bits;
    uint32_t units;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
  } cases[] = {
      {{0x00, 0x00}, 16, {{0, 16}}},                  // nothing cached: all of it
      {{0xff, 0xff}, 16, {}},                         // all cached: nothing
      {{0xff, 0x00}, 16, {{8, 8}}},                   // the first half cached
      {{0x81, 0x7e}, 16, {{1, 6}, {8, 1}, {15, 1}}},  // runs across a byte
      {{0x0f, 0xff}, 10, {{4, 4}}},                   // a stretch of 10 units
      {{0x00}, 3, {{0, 3}}},                          // the input's last units
      {{0x55}, 8, {{1, 1}, {3, 1}, {5, 1}, {7, 1}}},  // every other one
  };
  for (const auto& c : cases) {
    uint32_t runs[16][2];
    const int n = UncachedRuns(c.bits.data(), c.units, runs);
    std::vector<std::pair<uint32_t, uint32_t>> got(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) got[static_cast<std::size_t>(k)] = {runs[k][0], runs[k][1]};
    EXPECT_EQ(got, c.runs) << "units " << c.units << ", first byte " << int(c.bits[0]);
  }
}

TEST(PageCacheDropsBehind, AnInputLargerThanAQuarterOfTheMemory) {
  const uint64_t memory = 16ull << 30;
  EXPECT_FALSE(PageCacheDropsBehind(true, memory / 4, memory));
  EXPECT_TRUE(PageCacheDropsBehind(true, memory / 4 + 1, memory));
  EXPECT_FALSE(PageCacheDropsBehind(false, memory, memory));  // no size: a pipe
  EXPECT_FALSE(PageCacheDropsBehind(true, memory, 0));        // memory unknown
}

#if defined(__linux__)
// The pages of [offset, offset + length) of fd in the page cache.
std::size_t CachedPages(int fd, off_t offset, std::size_t length) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, offset);
  if (view == MAP_FAILED) return SIZE_MAX;
  std::vector<unsigned char> resident((length + page - 1) / page);
  std::size_t n = 0;
  if (mincore(view, length, resident.data()) == 0) {
    for (unsigned char r : resident) n += r & 1;
  }
  munmap(view, length);
  return n;
}

// A pass over a file of 81 MiB whose first 40 MiB were in the page cache
// before: they stay cached, and what the pass brought in, the kernel's
// read-ahead with it, is dropped behind it.
TEST(PageCache, LeavesTheCacheAsThePassFoundIt) {
#if defined(SLICESUM_TEST_EMULATED)
  GTEST_SKIP() << "under an emulator, mappings and what mincore says of them are its own";
#endif
  // Its halves at multiples of 4 MiB: the page cache may hold a file in
  // pieces of up to a few MiB (large folios), dropped only whole.
  constexpr std::size_t kSize = 81u << 20;
  constexpr std::size_t kHalf = 40u << 20;
  // In the test's folder, a disk's: /tmp may be memory, which keeps its pages.
  char name[] = "page-cache-test-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  const std::vector<char> block(1 << 20, 'x');
  for (std::size_t at = 0; at < kSize; at += block.size()) {
    ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
  ASSERT_EQ(fsync(fd), 0);  // dirty pages are not dropped
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<char> chunk(65536);
  // The system may take cold pages of its own accord at any moment
  // (proactive reclaim, such as DAMON's pageout): a few scattered pages,
  // others each time, where a fault of the pass drops the same ones every
  // time. So a shortfall in what stays is tried again.
  std::size_t cached_before = 0;
  std::size_t cached_after = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    if (CachedPages(fd, 0, kSize) != 0) {
      close(fd);
      GTEST_SKIP() << "this file system keeps the pages it was told to drop";
    }
    // The first half cached by reads that read nothing ahead (random
    // advice): pages read ahead past the half could land after any check
    // that they are gone. The pass then reads as the program does.
    ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM), 0);
    for (std::size_t at = 0; at < kHalf; at += chunk.size()) {
      ASSERT_GT(pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at)), 0);
    }
    ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL), 0);
    cached_before = CachedPages(fd, 0, kHalf);
    ASSERT_EQ(CachedPages(fd, kHalf, kSize - kHalf), 0u);
    ASSERT_GE(cached_before, kHalf / page * 99 / 100);

    // The pass from the start.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    input_fd = fd;
    PageCacheStart(true, kSize);
    uint64_t passed = 0;
    for (;;) {
      PageCacheBeforeRead();
      const ssize_t n = read(fd, chunk.data(), chunk.size());
      ASSERT_GE(n, 0);
      if (n == 0) break;
      PageCacheAfterRead(static_cast<uint32_t>(n));
      passed += static_cast<uint64_t>(n);
    }
    PageCacheFinish();
    input_fd = -1;
    EXPECT_EQ(passed, kSize);
    EXPECT_LE(CachedPages(fd, kHalf, kSize - kHalf), (kSize - kHalf) / page / 100);
    cached_after = CachedPages(fd, 0, kHalf);
    if (cached_after >= cached_before) break;
  }
  EXPECT_GE(cached_after, cached_before);
  close(fd);
}
#endif

#if defined(__linux__)
// The most runs a step can hold: every other page cached before the pass,
// so that a step of 4 MiB has 512 runs to drop, each of one page.
TEST(PageCache, EveryOtherPageCachedBefore) {
#if defined(SLICESUM_TEST_EMULATED)
  GTEST_SKIP() << "under an emulator, mappings and what mincore says of them are its own";
#endif
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (page != 4096) GTEST_SKIP() << "the pattern is one of 4 KiB pages";
  constexpr std::size_t kSize = 8u << 20;
  constexpr std::size_t kStep = 4u << 20;
  char name[] = "page-cache-test-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  const std::vector<char> block(1 << 20, 'x');
  for (std::size_t at = 0; at < kSize; at += block.size()) {
    ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
  ASSERT_EQ(fsync(fd), 0);
  ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  if (CachedPages(fd, 0, kSize) != 0) {
    close(fd);
    GTEST_SKIP() << "this file system keeps the pages it was told to drop";
  }
  ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM), 0);
  char byte = 0;
  for (std::size_t at = 0; at < kStep; at += 2 * page) {
    ASSERT_EQ(pread(fd, &byte, 1, static_cast<off_t>(at)), 1);
  }
  ASSERT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL), 0);
  ASSERT_GE(CachedPages(fd, 0, kStep), kStep / page / 2 * 99 / 100);

  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  input_fd = fd;
  PageCacheStart(true, kSize);
  std::vector<char> chunk(65536);
  for (;;) {
    PageCacheBeforeRead();
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    ASSERT_GE(n, 0);
    if (n == 0) break;
    PageCacheAfterRead(static_cast<uint32_t>(n));
  }
  PageCacheFinish();
  input_fd = -1;
  // Each page the pass brought in is gone again (the system may take more
  // of its own accord, never bring any back).
  std::size_t brought_in_and_left = 0;
  for (std::size_t at = page; at < kStep; at += 2 * page) {
    brought_in_and_left += CachedPages(fd, static_cast<off_t>(at), page);
  }
  EXPECT_LE(brought_in_and_left, kStep / page / 2 / 100);
  EXPECT_LE(CachedPages(fd, kStep, kSize - kStep), (kSize - kStep) / page / 100);
  close(fd);
}
#endif

#if !defined(_WIN32)
// The rows of the given parts of fd from its start, through HashHeldParts
// first (how many it took in *together) and HashPart for the rest.
std::string RowsOf(int fd, uint64_t input_size, const std::vector<uint64_t>& sizes, int* together) {
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  input_fd = fd;
  PassStart(true, input_size);
  row_number = 1;
  testing::internal::CaptureStdout();
  *together = HashHeldParts(sizes.data(), static_cast<int>(sizes.size()));
  for (std::size_t k = *together > 0 ? static_cast<std::size_t>(*together) : 0; k < sizes.size();
       ++k) {
    EXPECT_EQ(HashPart(sizes[k]), 0);
  }
  EXPECT_EQ(WriteOutTable(), 0);
  PassFinish();
  input_fd = -1;
  row_number = 1;
  return testing::internal::GetCapturedStdout();
}

// The parts that lie wholly in the chunk held go to the lanes together
// where that costs less than one after another, and get the rows each
// gets alone.
TEST(HashHeldParts, PartsInTheChunkGoTogetherWhereTheLanesPay) {
  const std::string before = DigestActiveLaneKernel().name;
  const char* lanes = nullptr;
  for (int i = 0; i < DigestLaneKernelCount() && lanes == nullptr; ++i) {
    const LaneKernel& kernel = DigestLaneKernelAt(i);
    if (kernel.usable && kernel.block_cost > 0) lanes = kernel.name;
  }
  if (lanes == nullptr) GTEST_SKIP() << "no lane kernel with lanes runs here";

  char name[] = "held-parts-test-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  std::vector<uint8_t> data(2 * kChunkSize + 100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + i / 251);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  crc_engine = CreateCrc32Engine();

  std::vector<uint64_t> nine_then_across(9, 4096);
  nine_then_across.push_back(70000);
  const struct {
    std::vector<uint64_t> sizes;
    int together;  // on every kernel with lanes
  } cases[] = {
      {std::vector<uint64_t>(16, 4096), 16},  // the chunk to its last byte
      {nine_then_across, 9},                  // up to the part across the chunk's end
      {{70000, 4096, 4096, 4096}, 0},         // the first across it: alone
      {{4096, 1}, 0},                         // a long and a short: the short's lane runs as long
      {{100}, 0},                             // one part: nothing beside it
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(DigestSelectLaneKernel(lanes));
    int together = -2;
    const std::string rows = RowsOf(fd, data.size(), c.sizes, &together);
    EXPECT_EQ(together, c.together) << c.sizes.size() << " parts, the first of " << c.sizes[0];
    ASSERT_TRUE(DigestSelectLaneKernel("portable"));
    int alone = -2;
    EXPECT_EQ(RowsOf(fd, data.size(), c.sizes, &alone), rows);
    EXPECT_EQ(alone, 0);
  }
  ASSERT_TRUE(DigestSelectLaneKernel(before.c_str()));
  crc_engine->Release();
  crc_engine = nullptr;
  close(fd);
}
#endif

#if !defined(_WIN32)
// A part whose read fails prints no row, but its digest contexts and SHA-1's
// schedule hold message bytes by then: the finals' wipes must run on that
// path too. A directory's descriptor fails every read (EISDIR).
TEST(HashPart, AReadErrorStillWipesTheDigestState) {
  const int directory = open(".", O_RDONLY);
  ASSERT_GE(directory, 0);
  input_fd = directory;
  input_path = "dir";
  crc_engine = CreateCrc32Engine();
  for (uint32_t& word : sha1_schedule) word = 0xdeadbeef;

  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(HashPart(100000), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("dir: ") + std::strerror(EISDIR) + "\n");
  for (int k = 0; k < 16; ++k) EXPECT_EQ(sha1_schedule[k], 0u) << "schedule slot " << k;

  crc_engine->Release();
  crc_engine = nullptr;
  close(directory);
  input_fd = -1;
}
#endif

}  // namespace
