// The report table on standard output, and every message on standard error:
// a message comes after the rows it follows, and the first failed write of
// the table ends the run.
#include "driver/report.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/name_escape.h"
#include "driver/progress.h"
#include "driver/run.h"
#include "os/os.h"

namespace {

// What begins every message of the program's own, the name fixed.
constexpr char kProgram[] = "slicesum: ";
constexpr char kHeader[] = " #        Size   CRC-32                        MD5/SHA-1";

// The table, formatted here and written out by the program's own writes, so
// that a signal handler can write the finished rows (stdio's buffer is no
// handler's to touch) and a short write is retried until the system names
// its cause. Rows wait here until the buffer is full, the next message, the
// end, a read of the input that may wait, or a megabyte or so of hashing
// (hash_part.cpp): such a read may stall for long (a failing disk, NFS,
// FUSE, a quiet pipe), and a row must not wait on it, nor be lost to the
// signal that ends the wait, nor wait long on a long part.
constexpr std::size_t kTableCapacity = 65536;
// More than the longest header and row together, numbers of any width.
constexpr std::size_t kLongestRows = 256;
// The shortest row: two and eleven digits, the CRC, both digests, the
// blanks and line ends.
constexpr std::size_t kShortestRow = 114;
constexpr int kMostRows = kTableCapacity / kShortestRow + 1;

struct Table {
  char bytes[kTableCapacity];
  std::size_t length = 0;  // formatted so far; the main flow's alone
  // Where each row ends (the header's with the first row's), so that a
  // pipe gets whole rows in each write. Written before finished moves on,
  // so a handler that reads finished first finds the ends up to it.
  uint32_t row_ends[kMostRows];
  std::atomic<int> rows{0};
  // What a signal handler may write: the bytes of the rows finished. Who
  // writes owns the table for the time: the main flow, or a handler at the
  // end of the process (on Windows, on a thread of its own), so that no
  // byte goes out twice.
  std::atomic<int> finished{0};
  std::atomic<int> owner{0};
  // Set by a handler that found the main flow writing: the main flow ends
  // the process once its write is out, so that the output ends on a row
  // boundary with every finished row in it.
  std::atomic<bool> end_requested{false};
};
// Lock-free, as a signal handler needs them: in the processor's own
// instructions, or on 32-bit Arm before Armv6 (armel) through the kernel's
// compare-and-swap helper, which libgcc calls.
constexpr int kFree = 0;
constexpr int kMainFlow = 1;
constexpr int kHandler = 2;

struct Output {
  bool failed = false;  // a write of the table failed; reported once, at once
  bool wrote = false;   // a row was printed, so standard output is closed at the end
  // Standard output waits on its reader (a pipe, a socket, a terminal):
  // the table goes out in pieces of whole rows, each no longer than what
  // the output takes at once then.
  bool in_pieces = false;
  Table table;
};

Output output;

// Room for a message, so that it goes out in one write and messages of runs
// in parallel do not interleave: a static buffer for the usual ones, and
// memory taken for one about a longer name (an argument of a command line
// holds up to 128 KiB, and a byte may be shown as four). Not static at the
// longest size: half a MiB of address space reserved for it would be a
// third of the static program's, and a limit on the address space would
// then end the C library's start-up before main. Without that memory the
// message goes out in pieces.
constexpr std::size_t kShortMessage = 4096;

struct MessageBuffer {
  char* bytes;
  std::size_t capacity;
  std::size_t length;
  bool taken;  // memory of its own, freed at the end

  void Flush() {
    OsWriteStderr(bytes, length);
    length = 0;
  }
  void Put(char c) {
    if (length == capacity) Flush();
    bytes[length++] = c;
  }
  void PutText(const char* text) {
    while (*text != '\0') Put(*text++);
  }
  void PutName(const char* name);
  void End() {
    Flush();
    if (taken) std::free(bytes);
  }
};

// A buffer for a message about name (none: a message of fixed texts).
MessageBuffer NewMessage(const char* name = nullptr) {
  static char short_bytes[kShortMessage];
  const std::size_t needed =
      name == nullptr ? 0 : kMaxShownPiece / 2 * std::strlen(name) + kShortMessage;
  if (needed > kShortMessage) {
    void* memory = std::malloc(needed);
    if (memory != nullptr) return MessageBuffer{static_cast<char*>(memory), needed, 0, true};
  }
  return MessageBuffer{short_bytes, kShortMessage, 0, false};
}

void MessageBuffer::PutName(const char* name) {
  while (*name != '\0') {
    char shown[kMaxShownPiece];
    std::size_t shown_length = 0;
    name = ShowNamePiece(name, shown, &shown_length);
    for (std::size_t i = 0; i < shown_length; ++i) Put(shown[i]);
  }
}

void ReportWriteError(int error_number) {
  output.failed = true;
  MessageBuffer message = NewMessage();
  message.PutText(kProgram);
  message.PutText("write error: ");
  message.PutText(OsErrorText(error_number));
  message.Put('\n');
  message.End();
}

// The end of the first row after at, up to finished. Async-signal-safe:
// reads only what the main flow wrote before finished moved on, like
// PieceEnd.
std::size_t FirstRowEnd(const Table& table, std::size_t at, std::size_t finished) {
  const int rows = table.rows.load();
  for (int k = 0; k < rows; ++k) {
    const std::size_t row_end = table.row_ends[k];
    if (row_end > at) return row_end < finished ? row_end : finished;
  }
  return finished;
}

// The end of the longest run of whole rows from at, up to finished, no
// longer than room: at itself when not even the first fits.
std::size_t PieceEnd(const Table& table, std::size_t at, std::size_t finished, std::size_t room) {
  const int rows = table.rows.load();
  std::size_t end = at;
  for (int k = 0; k < rows; ++k) {
    const std::size_t row_end = table.row_ends[k];
    if (row_end <= at) continue;
    if (row_end > finished || row_end - at > room) break;
    end = row_end;
  }
  return end;
}

// The finished rows to an output that waits on its reader, piece by piece,
// each begun only when the output takes it at once: an ending signal then
// ends the run between two pieces, even with the reader stuck, and cuts no
// row. Returns 0 (also when such a signal stopped it) or the error number.
int WriteRowsInPieces(const Table& table, std::size_t finished) {
  for (std::size_t at = 0; at < finished;) {
    const std::size_t room = OsWaitStdoutRoom(FirstRowEnd(table, at, finished) - at);
    if (room == 0) return 0;
    const std::size_t end = PieceEnd(table, at, finished, room);
    const int error_number = OsWriteStdout(table.bytes + at, end - at);
    if (error_number != 0) return error_number;
    at = end;
  }
  return 0;
}

// Writes out the finished rows; returns 1, after reporting, when they cannot
// be written.
int FlushTable() {
  if (output.failed) return 1;
  Table& table = output.table;
  int free = kFree;
  // Only a handler ending the process takes the table from the main flow,
  // which then has nothing left to do but wait for the end.
  if (table.end_requested.load() || !table.owner.compare_exchange_strong(free, kMainFlow)) {
    OsEndAsSignalled();
  }
  const std::size_t finished = static_cast<std::size_t>(table.finished.load());
  int error_number = 0;
  if (finished > 0) {
    error_number = output.in_pieces ? WriteRowsInPieces(table, finished)
                                    : OsWriteStdout(table.bytes, finished);
  }
  if (error_number == 0) {
    table.finished.store(0);
    table.rows.store(0);
    table.length = 0;
  }
  table.owner.store(kFree);
  // A signal came during the write: every row it found finished is out now
  // (to an output that waits on its reader, every row it took whole before
  // the signal: WriteRowsInPieces).
  if (table.end_requested.load()) OsEndAsSignalled();
  if (error_number == 0) return 0;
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

namespace {

// value in decimal, right-aligned in at least width columns, then a blank.
char* PutNumber(char* out, uint64_t value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int pad = width - n; pad > 0; --pad) *out++ = ' ';
  while (n > 0) *out++ = digits[--n];
  *out++ = ' ';
  return out;
}

// The row's two lines, as printf's "%2d %11llu %08x %s\n%56s\n" would give
// them, made by hand: a run of many small parts prints a row every few
// hundred nanoseconds of hashing, and printf's parsing of its format would
// cost more than the hashing. Returns the end.
char* FormatRow(char* out, int32_t number, uint64_t byte_count, uint32_t crc,
                const uint8_t (&md5)[16], const uint8_t (&sha1)[20]) {
  out = PutNumber(out, static_cast<uint64_t>(number), 2);
  out = PutNumber(out, byte_count, 11);
  const uint8_t crc_bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  HexEncode(out, crc_bytes, sizeof crc_bytes);
  out += 2 * sizeof crc_bytes;
  *out++ = ' ';
  HexEncode(out, md5, sizeof md5);
  out += 2 * sizeof md5;
  *out++ = '\n';
  std::memset(out, ' ', 16);
  out += 16;
  HexEncode(out, sha1, sizeof sha1);
  out += 2 * sizeof sha1;
  *out++ = '\n';
  return out;
}

}  // namespace

int PrintRow(uint64_t byte_count, uint32_t crc, const uint8_t (&md5)[16],
             const uint8_t (&sha1)[20]) {
  if (output.failed) return 1;
  ProgressErase();
  Table& table = output.table;
  if (table.length + kLongestRows > kTableCapacity && FlushTable() != 0) return 1;
  char* const start = table.bytes + table.length;
  char* out = start;
  if (row_number == 1) {
    std::memcpy(out, kHeader, sizeof kHeader - 1);
    out += sizeof kHeader - 1;
    *out++ = '\n';
  }
  out = FormatRow(out, row_number, byte_count, crc, md5, sha1);
  row_number++;
  table.length += static_cast<std::size_t>(out - start);
  const int rows = table.rows.load();
  table.row_ends[rows] = static_cast<uint32_t>(table.length);
  table.rows.store(rows + 1);
  table.finished.store(static_cast<int>(table.length));
  output.wrote = true;
  // With the progress line on the terminal, a row sent down a pipe (to tee,
  // say) should reach that terminal before the line is drawn again.
  if (ProgressEnabled()) return FlushTable();
  return 0;
}

int WriteOutTable() { return FlushTable(); }

bool RowsWaiting() { return output.table.finished.load() > 0; }

void ReportStart() { output.in_pieces = OsStdoutWaitsOnReader(); }

bool WriteFinishedRowsOnSignal() {
  Table& table = output.table;
  int free = kFree;
  // The main flow is writing them itself (an output may have taken part of
  // them): it finishes that write, which ends on a row, and then ends the
  // process.
  if (!table.owner.compare_exchange_strong(free, kHandler)) {
    table.end_requested.store(true);
    return false;
  }
  const std::size_t finished = static_cast<std::size_t>(table.finished.load());
  if (output.in_pieces) {
    // As much as the output takes now, in whole rows; a reader that takes
    // nothing more must not keep the process from its end.
    for (std::size_t at = 0; at < finished;) {
      const std::size_t end = PieceEnd(table, at, finished, OsStdoutRoom());
      if (end == at || !OsWriteStdoutNow(table.bytes + at, end - at)) break;
      at = end;
    }
  } else if (finished > 0) {
    (void)OsWriteStdoutNow(table.bytes, finished);
  }
  // The table stays the handler's: the process ends now.
  return true;
}

void ReportText(const char* text) {
  if (!PrepareMessage()) return;
  MessageBuffer message = NewMessage();
  message.PutText(text);
  message.End();
}

void ReportMessage(const char* text) {
  if (!PrepareMessage()) return;
  MessageBuffer message = NewMessage();
  message.PutText(kProgram);
  message.PutText(text);
  message.Put('\n');
  message.End();
}

void ReportAboutInput(const char* text) {
  if (!PrepareMessage()) return;
  MessageBuffer message = NewMessage(input_path);
  message.PutName(input_path);
  message.PutText(": ");
  message.PutText(text);
  message.Put('\n');
  message.End();
}

void ReportInputError(int error_number) { ReportAboutInput(OsErrorText(error_number)); }

int FinishOutput() {
  ProgressErase();
  if (FlushTable() != 0) return 1;
  // Some file systems (NFS, FUSE, a disk over its quota) report a failed
  // write only when the file is closed; a run that wrote rows closes
  // standard output to hear of it.
  if (!output.wrote) return 0;
  const int error_number = OsCloseStdout();
  if (error_number == 0) return 0;
  ReportWriteError(error_number);
  return 1;
}
