// The progress line: at a terminal only, one line on standard error that
// shows how far a long run has come, erased before anything else is printed.
#include "driver/progress.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/os.h"

namespace {

// A run shorter than this shows nothing; after it the line is redrawn at
// most this often, which is still smooth to the eye. In nanoseconds.
constexpr uint64_t kQuietStart = 1000000000;
constexpr uint64_t kRedrawInterval = 250000000;

// Longer than any line ProgressFormat writes.
constexpr int kLineCapacity = 160;

// Where the terminal does not say how wide it is, the line stays short
// enough for any terminal in use, so that it never wraps.
constexpr int kUnknownColumns = 40;

struct ProgressState {
  bool enabled = false;       // standard error is a terminal
  bool clears_lines = false;  // the terminal takes "\033[K"
  bool size_known = false;
  uint64_t total = 0;  // the input's size, when known
  uint64_t done = 0;   // bytes hashed so far, over all parts
  int32_t part = 1;    // the part being hashed, by its row's number
  uint64_t start = 0;  // OsClockNanoseconds
  uint64_t next_draw = 0;
};

ProgressState progress;

// What the signal handlers read: the columns of the line on screen (0 when
// none is), and a request to draw it again once the process runs again.
volatile std::sig_atomic_t shown_width = 0;
volatile std::sig_atomic_t redraw_now = 0;

// Formats onto the end of a line; a line that would not fit stays cut short.
struct LineWriter {
  char* out;
  std::size_t capacity;
  std::size_t length;
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Append(LineWriter* line, const char* format, ...) {
  if (line->length + 1 >= line->capacity) return;
  va_list args;
  va_start(args, format);
  const int n =
      std::vsnprintf(line->out + line->length, line->capacity - line->length, format, args);
  va_end(args);
  if (n < 0) return;
  line->length += static_cast<std::size_t>(n);
  if (line->length >= line->capacity) line->length = line->capacity - 1;
}

// "999 B", then one decimal of the largest decimal unit that leaves at least
// 1; the thresholds sit where the rounding would print 1000.
void FormatBytes(char* out, std::size_t capacity, double bytes) {
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  // Compared as the double it is printed from: the x87 unit (i386) keeps
  // a quotient wider, which at a threshold compared below it and printed
  // as 1000.0.
  volatile double value = bytes;
  if (value < 999.5) {
    std::snprintf(out, capacity, "%.0f B", static_cast<double>(value));
    return;
  }
  int unit = 0;
  value = value / 1000;
  while (value >= 999.95 && unit < 5) {
    value = value / 1000;
    unit++;
  }
  std::snprintf(out, capacity, "%.1f %s", static_cast<double>(value), kUnits[unit]);
}

// The columns the line may take on the terminal as it is now: one fewer
// than it has, since a line as wide as the terminal would wrap, and a
// carriage return would then go back only to its last screen row.
int UsableColumns() {
  const int columns = OsStderrColumns();
  return (columns > 0 ? columns : kUnknownColumns) - 1;
}

void Draw(uint64_t now) {
  char text[kLineCapacity];
  const double seconds = static_cast<double>(now - progress.start) / 1e9;
  ProgressFormat(text, sizeof text, progress.part, progress.done, progress.size_known,
                 progress.total, seconds);

  const int usable = UsableColumns();
  int width = static_cast<int>(std::strlen(text));
  if (width > usable) width = usable;

  char line[2 * kLineCapacity + 8];
  int length = 0;
  line[length++] = '\r';
  std::memcpy(line + length, text, static_cast<std::size_t>(width));
  length += width;
  if (progress.clears_lines) {
    static const char kClearToEnd[] = {'\033', '[', 'K'};  // bytes, not a string
    std::memcpy(line + length, kClearToEnd, sizeof kClearToEnd);
    length += static_cast<int>(sizeof kClearToEnd);
  } else {
    // Spaces over the rest of the old line, but never past the terminal's
    // width now: a window made narrower would wrap them onto a new row.
    const int old_width = shown_width < usable ? static_cast<int>(shown_width) : usable;
    for (int i = width; i < old_width; ++i) line[length++] = ' ';
  }
  // Noted before the write, so that a signal during it erases enough.
  if (width > shown_width) shown_width = width;
  OsWriteStderr(line, static_cast<std::size_t>(length));
  shown_width = width > 0 ? width : 1;
}

// Builds what erases the line into out (room for kLineCapacity + 2) and
// returns its length; async-signal-safe, for the handlers too. Spaces go
// over the line only as far as the terminal is wide now.
std::size_t EraseText(char* out) {
  const int shown = static_cast<int>(shown_width);
  if (shown == 0) return 0;
  shown_width = 0;
  if (progress.clears_lines) {
    static const char kClear[] = {'\r', '\033', '[', 'K'};
    std::memcpy(out, kClear, sizeof kClear);
    return sizeof kClear;
  }
  const int usable = UsableColumns();
  const int width = shown < usable ? shown : (usable > 0 ? usable : 0);
  out[0] = '\r';
  std::memset(out + 1, ' ', static_cast<std::size_t>(width));
  out[width + 1] = '\r';
  return static_cast<std::size_t>(width) + 2;
}

void WriteErase() {
  char text[kLineCapacity + 2];
  const std::size_t length = EraseText(text);
  if (length != 0) OsWriteStderr(text, length);
}

}  // namespace

// A signal that ends or stops the program takes the line away first, so
// that the prompt (or the shell's "Stopped") does not land on its end. It
// waits for nothing: a terminal stopped by flow control must not keep the
// process from ending.
void ProgressEraseOnSignal() {
  if (!progress.enabled || !OsStderrInForeground()) return;
  char text[kLineCapacity + 2];
  const std::size_t length = EraseText(text);
  if (length != 0) OsWriteTerminalNow(text, length);
}

void ProgressResumed() { redraw_now = 1; }

void ProgressFormat(char* out, std::size_t capacity, int32_t part, uint64_t done, bool size_known,
                    uint64_t total, double seconds) {
  LineWriter line{out, capacity, 0};
  char done_text[24];
  FormatBytes(done_text, sizeof done_text, static_cast<double>(done));
  Append(&line, "part %d: %s", static_cast<int>(part), done_text);
  if (size_known) {
    char total_text[24];
    FormatBytes(total_text, sizeof total_text, static_cast<double>(total));
    const unsigned percent =
        done >= total
            ? 100u
            : static_cast<unsigned>(100.0 * static_cast<double>(done) / static_cast<double>(total));
    Append(&line, " of %s (%u%%)", total_text, percent);
  }
  if (seconds <= 0 || done == 0) return;
  const double rate = static_cast<double>(done) / seconds;
  char rate_text[24];
  FormatBytes(rate_text, sizeof rate_text, rate);
  Append(&line, ", %s/s", rate_text);
  if (!size_known || done >= total) return;
  const double left = static_cast<double>(total - done) / rate + 0.5;
  if (left >= 1e9) return;  // nothing anyone could wait for
  const uint64_t s = static_cast<uint64_t>(left);
  if (s >= 3600) {
    // Below 10^9 seconds, the hours fit any unsigned.
    Append(&line, ", %u:%02u:%02u left", static_cast<unsigned>(s / 3600),
           static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
  } else {
    Append(&line, ", %u:%02u left", static_cast<unsigned>(s / 60), static_cast<unsigned>(s % 60));
  }
}

void ProgressStart(bool size_known, uint64_t input_size) {
  progress = ProgressState();
  progress.enabled = OsStderrIsTerminal();
  if (!progress.enabled) return;
  progress.clears_lines = OsStderrClearsLines();
  progress.size_known = size_known;
  progress.total = input_size;
  progress.start = OsClockNanoseconds();
  progress.next_draw = progress.start + kQuietStart;
}

bool ProgressEnabled() { return progress.enabled; }

void ProgressPart(int32_t part) { progress.part = part; }

void ProgressAdvance(uint64_t bytes) {
  if (!progress.enabled) return;
  progress.done += bytes;
  const uint64_t now = OsClockNanoseconds();  // the one clock read per chunk
  if (now < progress.next_draw && redraw_now == 0) return;
  redraw_now = 0;
  progress.next_draw = now + kRedrawInterval;
  if (OsStderrInForeground()) Draw(now);
}

void ProgressErase() {
  if (shown_width == 0) return;
  // Moved to the background since it was drawn: the terminal is the shell's
  // now, and the line has long been written over.
  if (!OsStderrInForeground()) {
    shown_width = 0;
    return;
  }
  WriteErase();
}
