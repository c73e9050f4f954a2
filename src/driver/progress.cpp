// The progress line: at a terminal only, one line on standard error that
// shows how far a long run has come, erased before anything else is printed.
#include "driver/progress.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/os.h"

namespace {

using Clock = std::chrono::steady_clock;

// A run shorter than this shows nothing; after it the line is redrawn at
// most this often, which is still smooth to the eye.
constexpr Clock::duration kQuietStart = std::chrono::seconds(1);
constexpr Clock::duration kRedrawInterval = std::chrono::milliseconds(250);

// Longer than any line ProgressFormat writes.
constexpr int kLineCapacity = 160;

struct ProgressState {
  bool enabled = false;       // standard error is a terminal
  bool clears_lines = false;  // the terminal takes "\033[K"
  bool size_known = false;
  uint64_t total = 0;  // the input's size, when known
  uint64_t done = 0;   // bytes hashed so far, over all parts
  int32_t part = 1;    // the part being hashed, by its row's number
  Clock::time_point start;
  Clock::time_point next_draw;
  int shown_width = 0;  // columns of the line on screen; 0 when none is
};

ProgressState progress;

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
  if (bytes < 999.5) {
    std::snprintf(out, capacity, "%.0f B", bytes);
    return;
  }
  int unit = 0;
  bytes /= 1000;
  while (bytes >= 999.95 && unit < 5) {
    bytes /= 1000;
    unit++;
  }
  std::snprintf(out, capacity, "%.1f %s", bytes, kUnits[unit]);
}

void Draw(Clock::time_point now) {
  char text[kLineCapacity];
  const double seconds = std::chrono::duration<double>(now - progress.start).count();
  ProgressFormat(text, sizeof text, progress.part, progress.done, progress.size_known,
                 progress.total, seconds);

  // A line as wide as the terminal would wrap, and a carriage return would
  // then go back only to its last screen row.
  int columns = OsStderrColumns();
  if (columns <= 0) columns = 80;
  int width = static_cast<int>(std::strlen(text));
  if (width > columns - 1) width = columns - 1;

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
    for (int i = width; i < progress.shown_width; ++i) line[length++] = ' ';
  }
  std::fwrite(line, 1, static_cast<std::size_t>(length), stderr);
  progress.shown_width = width > 0 ? width : 1;
}

}  // namespace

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
  progress.start = Clock::now();
  progress.next_draw = progress.start + kQuietStart;
}

bool ProgressEnabled() { return progress.enabled; }

void ProgressPart(int32_t part) { progress.part = part; }

void ProgressAdvance(uint64_t bytes) {
  if (!progress.enabled) return;
  progress.done += bytes;
  const Clock::time_point now = Clock::now();  // the one clock read per chunk
  if (now < progress.next_draw) return;
  progress.next_draw = now + kRedrawInterval;
  if (OsStderrInForeground()) Draw(now);
}

void ProgressErase() {
  if (progress.shown_width == 0) return;
  // Moved to the background since it was drawn: the terminal is the shell's
  // now, and the line has long been written over.
  if (!OsStderrInForeground()) {
    progress.shown_width = 0;
    return;
  }
  if (progress.clears_lines) {
    std::fputs("\r\033[K", stderr);
  } else {
    char line[kLineCapacity + 2];
    line[0] = '\r';
    std::memset(line + 1, ' ', static_cast<std::size_t>(progress.shown_width));
    line[progress.shown_width + 1] = '\r';
    std::fwrite(line, 1, static_cast<std::size_t>(progress.shown_width) + 2, stderr);
  }
  progress.shown_width = 0;
}
