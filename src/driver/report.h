// The report table on standard output, and every message on standard error.
#ifndef SLICESUM_DRIVER_REPORT_H
#define SLICESUM_DRIVER_REPORT_H

#include <cstddef>
#include <cstdint>

// Before anything is written: what standard output is, which decides how
// the table goes out (to a pipe, a socket or a terminal: in pieces of whole
// rows, each one it takes at once).
void ReportStart();

// Writes 2 * count lowercase hex digits, high nibble first, and a NUL.
void HexEncode(char* out, const uint8_t* bytes, std::size_t count);

// Prints the header before the run's first row, then the two-line row, and
// advances row_number. Returns 0, or 1 once the table can no longer be
// written (reported then).
[[nodiscard]] int PrintRow(uint64_t byte_count, uint32_t crc, const uint8_t (&md5)[16],
                           const uint8_t (&sha1)[20]);
// Writes out every row printed so far: before a read of the input that may
// wait, so that a finished row never waits on a read, which may stall for
// long (a pipe, a failing disk, NFS, FUSE) and then be ended by a signal;
// before the read that would make a row wait for more than a little
// hashing (the pass's rule); and before the input is closed, which may
// wait for long too. Returns 1 when the table can no longer be written
// (reported then).
[[nodiscard]] int WriteOutTable();
// Whether finished rows wait in the table, not yet written out.
bool RowsWaiting();
// For the handler of a signal that ends the run: writes the finished rows
// that still wait and returns true, so the handler ends the process; or,
// when the main flow is writing them at that moment, returns false and
// leaves the end to the main flow, once its write is out
// (OsEndAsSignalled), so that no row is cut. Async-signal-safe.
bool WriteFinishedRowsOnSignal();
// Erases the progress line, flushes the table and, when rows were printed,
// closes standard output, where some file systems first report a failed
// write; returns 1 when anything
// written there failed (reported once, when it was first seen), else 0.
[[nodiscard]] int FinishOutput();

// Messages. Each goes through one writer, which first erases the progress
// line and writes out the table, so it lands after the rows it follows; when
// the table cannot be written, that failure is reported in its place.
// A text as given (the usage text).
void ReportText(const char* text);
// "slicesum: " and a fixed text ("partsize too big"), then a newline.
void ReportMessage(const char* text);
// "FILENAME: text", FILENAME's control bytes escaped (\033, \n, ...).
void ReportAboutInput(const char* text);
// "FILENAME: " and the system's text for error_number.
void ReportInputError(int error_number);

#endif
