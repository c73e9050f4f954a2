// The progress line: shown on standard error only when that is a terminal,
// the program is in its foreground and the run has lasted a second, and
// erased before any row or message, so that nothing of it stays on the
// screen.
#ifndef SLICESUM_DRIVER_PROGRESS_H
#define SLICESUM_DRIVER_PROGRESS_H

#include <cstddef>
#include <cstdint>

// Starts the run's clock; input_size is the total when size_known.
void ProgressStart(bool size_known, uint64_t input_size);
// True when standard error is a terminal, so the line may be drawn.
bool ProgressEnabled();
// The pass begins the part whose row will carry this number.
void ProgressPart(int32_t part);
// Counts the bytes of one chunk, read and hashed, and redraws the line when
// it is due: one clock read per chunk, a few redraws a second at most.
void ProgressAdvance(uint64_t bytes);
// Erases the line if it is on the screen.
void ProgressErase();
// The same for a signal handler, async-signal-safe and without waiting for
// a terminal stopped by flow control.
void ProgressEraseOnSignal();
// For the handler of the stop signal: the process runs again, so the line
// is drawn again at the next chunk.
void ProgressResumed();
// Writes the line's text: the part's number, the bytes done (of the total,
// with a percentage), the throughput and the time left, the last two once
// any time has passed. A line longer than capacity - 1 is cut short.
void ProgressFormat(char* out, std::size_t capacity, int32_t part, uint64_t done, bool size_known,
                    uint64_t total, double seconds);

#endif
