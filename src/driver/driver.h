// The driver: the command line, the part plan, the hashing pass and the report.
#ifndef SLICESUM_DRIVER_DRIVER_H
#define SLICESUM_DRIVER_DRIVER_H

#include <cstddef>
#include <cstdint>

#include "crc/crcutil_interface.h"
#include "os/file_io.h"

// The size of one read, and so of one update of each engine.
constexpr uint32_t kChunkSize = 65536;

// Process-wide values, alive for the whole run.
extern const char* input_path;              // the FILENAME argument, as given
extern int input_fd;                        // the open input file
extern crcutil_interface::CRC* crc_engine;  // one engine for every part
extern int32_t row_number;                  // number of the next printed row

// Part sizes (part_plan.cpp).
// 1 when text is a decimal part size: digits only, no leading zero unless it is "0".
int IsPartSizeText(const char* text);
// Converts a text that passed IsPartSizeText; returns 0, or 1 when it is above 2^64 - 1.
int ParsePartSize(const char* text, uint64_t* value);
// Hashes the given parts, then the remainder: of an input of input_size
// bytes when kind is kOsInputSized, else everything up to the input's end.
// The texts have passed both tests. Returns the run's status, 0 or 1.
int RunPartPlan(char* const* size_texts, int count, OsInputKind kind, uint64_t input_size);

// Hashes the next size bytes of input_fd and prints the part's row when one
// is due: when it got bytes, when it asked for none, or, with
// row_when_empty, always. Returns 0 to go on, 1 to stop (read error, end of
// file, or a table that can no longer be written; each reported).
int HashPart(uint64_t size, bool row_when_empty = false);
// Before the first part: how the pass uses the system's cache. An input with
// a size is read ahead of the position; one larger than a quarter of the
// memory also has the pages behind the position dropped.
void ReadSideStart(bool size_known, uint64_t input_size);
// After the last part: drops what was read ahead but not read, where pages
// are dropped.
void ReadSideFinish();
// Hashes what is left of input_fd up to its end and prints its row when it
// held at least one byte. Returns 0, or 1 after a read error.
int HashRest();

// The report (report.cpp).
// Writes 2 * count lowercase hex digits, high nibble first, and a NUL.
void HexEncode(char* out, const uint8_t* bytes, std::size_t count);
// Prints the header before the run's first row, then the two-line row.
// Returns 0, or 1 once the table can no longer be written (reported then).
int PrintRow(uint64_t byte_count, uint32_t crc, const char* md5_text, const char* sha1_text);
// Writes out the rows printed so far before a part of size bytes is hashed,
// unless the part is short and they are recent: rows of long parts are out
// before the next begins, rows of many short ones go out in batches. Returns
// 1 when the table can no longer be written (reported then).
int FlushTableBeforePart(uint64_t size);
// Erases the progress line and flushes the table; returns 1 when anything
// written there failed (reported once, when it was first seen), else 0.
int FinishOutput();

// Messages on standard error (report.cpp). Each first erases the progress
// line and writes out the table, so it lands after the rows it follows; when
// the table cannot be written, that failure is reported in its place.
// A fixed text, as given ("slicesum: partsize too big").
void ReportMessage(const char* text);
// "FILENAME: text", FILENAME's control bytes escaped (\033, \n, ...).
void ReportAboutInput(const char* text);
// "FILENAME: " and the system's text for error_number.
void ReportInputError(int error_number);

// The progress line (progress.cpp): shown on standard error only when that is
// a terminal and the run has lasted a second, and erased before any row or
// message, so that nothing of it stays on the screen.
// Starts the run's clock; input_size is the total when size_known.
void ProgressStart(bool size_known, uint64_t input_size);
// True when standard error is a terminal, so the line may be drawn.
bool ProgressEnabled();
// Counts the bytes of one chunk, read and hashed, and redraws the line when
// it is due: one clock read per chunk, a few redraws a second at most.
void ProgressAdvance(uint64_t bytes);
// Erases the line if it is on the screen.
void ProgressErase();
// Writes the line's text: the part's number, the bytes done (of the total,
// with a percentage), the throughput and the time left, the last two once
// any time has passed. A line longer than capacity - 1 is cut short.
void ProgressFormat(char* out, std::size_t capacity, int32_t part, uint64_t done, bool size_known,
                    uint64_t total, double seconds);

#endif
