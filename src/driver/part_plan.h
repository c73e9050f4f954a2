// Part sizes and the part plan: the given parts in order, then the remainder.
#ifndef SLICESUM_DRIVER_PART_PLAN_H
#define SLICESUM_DRIVER_PART_PLAN_H

#include <cstdint>

#include "os/os.h"

// 1 when text is a decimal part size: digits only, no leading zero unless it is "0".
int IsPartSizeText(const char* text);
// Converts a text that passed IsPartSizeText; returns 0, or 1 when it is above 2^64 - 1.
int ParsePartSize(const char* text, uint64_t* value);
// Hashes the given parts, then the remainder: of an input of input_size
// bytes when kind is kOsInputSized, else everything up to the input's end.
// The texts have passed both tests. Returns the run's status, 0 or 1.
int RunPartPlan(char* const* size_texts, int count, OsInputKind kind, uint64_t input_size);

#endif
