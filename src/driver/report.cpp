// The report table on standard output, and the check that it was written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "os/file_io.h"

namespace {

// errno of the first failed write to standard output; later calls may
// overwrite errno before the run ends.
int output_errno = 0;

void NoteOutputError() {
  if (output_errno == 0 && std::ferror(stdout)) output_errno = errno != 0 ? errno : EIO;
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

void PrintRow(uint64_t byte_count, uint32_t crc, const char* md5_text, const char* sha1_text) {
  ProgressErase();
  if (row_number == 1) std::puts(" #        Size   CRC-32                        MD5/SHA-1");
  std::printf("%2d ", static_cast<int>(row_number));
  row_number++;
  std::printf("%11" SLICESUM_PRIu64 " ", byte_count);
  std::printf("%08x ", static_cast<unsigned>(crc));
  std::puts(md5_text);
  std::printf("%56s\n", sha1_text);
  // With the progress line on the terminal, a row sent down a pipe (to tee,
  // say) should reach that terminal before the line is drawn again.
  if (ProgressEnabled()) std::fflush(stdout);
  NoteOutputError();
}

int FinishOutput() {
  if (std::fflush(stdout) != 0 && output_errno == 0) output_errno = errno != 0 ? errno : EIO;
  NoteOutputError();
  if (output_errno == 0) return 0;
  std::fprintf(stderr, "slicesum: write error: %s\n", std::strerror(output_errno));
  return 1;
}
