// The report table on standard output, and every message on standard error:
// a message comes after the rows it follows, and the first failed write of
// the table ends the run.
#include "driver/report.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "driver/progress.h"
#include "driver/run.h"
#include "os/os.h"

namespace {

// printf conversion for a uint64_t: the Windows runtime's I64 modifier there,
// PRIu64 elsewhere and under MinGW's own C99 printf; the digits are the same.
#if defined(_WIN32) && !(defined(__USE_MINGW_ANSI_STDIO) && __USE_MINGW_ANSI_STDIO)
#define SLICESUM_PRIu64 "I64u"
#else
#define SLICESUM_PRIu64 PRIu64
#endif

using Clock = std::chrono::steady_clock;

// Rows of small parts are held back at most this long, so a plan of many
// tiny parts costs one write per buffer, not one per row, while a person
// watching still sees the table grow smoothly.
constexpr Clock::duration kRowDelay = std::chrono::milliseconds(100);
// A part at least this large takes long enough (milliseconds) that its
// predecessors' rows are written before it is hashed.
constexpr uint64_t kLongPart = 1u << 20;

struct Output {
  bool failed = false;   // a write of the table failed; reported once, at once
  bool pending = false;  // rows written to the buffer but not yet flushed
  Clock::time_point oldest_pending;
};

Output output;

// A message in one write, whatever the length of the name in it.
struct MessageBuffer {
  char bytes[512];
  std::size_t length = 0;

  void Flush() {
    std::fwrite(bytes, 1, length, stderr);
    length = 0;
  }
  void Put(char c) {
    if (length == sizeof bytes) Flush();
    bytes[length++] = c;
  }
  void PutText(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  // Control bytes would move the cursor, clear the screen or split the
  // message: they are shown as escapes, every other byte as given.
  void PutName(const char* name) {
    static const char kNamed[] = "abtnvfr";  // \a to \r are 7 to 13
    for (; *name != '\0'; ++name) {
      const unsigned char c = static_cast<unsigned char>(*name);
      if (c >= 0x20 && c != 0x7f) {
        Put(static_cast<char>(c));
      } else if (c >= 7 && c <= 13) {
        Put('\\');
        Put(kNamed[c - 7]);
      } else {
        Put('\\');
        Put(static_cast<char>('0' + (c >> 6)));
        Put(static_cast<char>('0' + ((c >> 3) & 7)));
        Put(static_cast<char>('0' + (c & 7)));
      }
    }
  }
};

void ReportWriteError(int error_number) {
  output.failed = true;
  output.pending = false;
  MessageBuffer message;
  message.PutText("slicesum: write error: ");
  message.PutText(OsErrorText(error_number != 0 ? error_number : EIO));
  message.Put('\n');
  message.Flush();
}

// Notes a failed write of the table; returns 1 when it has failed.
int CheckTable() {
  if (output.failed) return 1;
  if (!std::ferror(stdout)) return 0;
  ReportWriteError(errno);
  return 1;
}

// Flushes the table; returns 1, after reporting, when it cannot be written.
int FlushTable() {
  if (output.failed) return 1;
  const int flushed = std::fflush(stdout);
  const int error_number = errno;
  output.pending = false;
  if (flushed == 0 && !std::ferror(stdout)) return 0;
  ReportWriteError(error_number);
  return 1;
}

// Everything a message needs before it is written: the progress line gone
// and the table out. Returns false when the table could not be written, in
// which case that failure was the one reported.
bool PrepareMessage() {
  ProgressErase();
  return FlushTable() == 0;
}

}  // namespace

void HexEncode(char* out, const uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * count] = '\0';
}

int PrintRow(uint64_t byte_count, uint32_t crc, const char* md5_text, const char* sha1_text) {
  if (output.failed) return 1;
  ProgressErase();
  if (row_number == 1) std::puts(" #        Size   CRC-32                        MD5/SHA-1");
  std::printf("%2d ", static_cast<int>(row_number));
  row_number++;
  std::printf("%11" SLICESUM_PRIu64 " ", byte_count);
  std::printf("%08x ", static_cast<unsigned>(crc));
  std::puts(md5_text);
  std::printf("%56s\n", sha1_text);
  if (CheckTable() != 0) return 1;
  if (!output.pending) {
    output.pending = true;
    output.oldest_pending = Clock::now();
  }
  // With the progress line on the terminal, a row sent down a pipe (to tee,
  // say) should reach that terminal before the line is drawn again.
  if (ProgressEnabled()) return FlushTable();
  return 0;
}

int FlushTableBeforePart(uint64_t size) {
  if (output.failed) return 1;
  if (!output.pending) return 0;
  if (size < kLongPart && Clock::now() - output.oldest_pending < kRowDelay) return 0;
  return FlushTable();
}

void ReportMessage(const char* text) {
  if (!PrepareMessage()) return;
  MessageBuffer message;
  message.PutText(text);
  message.Put('\n');
  message.Flush();
}

void ReportAboutInput(const char* text) {
  if (!PrepareMessage()) return;
  MessageBuffer message;
  message.PutName(input_path);
  message.PutText(": ");
  message.PutText(text);
  message.Put('\n');
  message.Flush();
}

void ReportInputError(int error_number) { ReportAboutInput(OsErrorText(error_number)); }

int FinishOutput() {
  ProgressErase();
  return FlushTable();
}
