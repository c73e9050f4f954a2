// Part sizes and the part plan: the given parts in order, then the remainder.
#ifndef SLICESUM_DRIVER_PART_PLAN_H
#define SLICESUM_DRIVER_PART_PLAN_H

#include <cstdint>

#include "os/os.h"

// True when text is a decimal part size: digits only, no leading zero unless
// it is "0".
[[nodiscard]] bool IsPartSizeText(const char* text);
// Converts a text that passed IsPartSizeText; false, with value untouched,
// when it is above 2^64 - 1.
[[nodiscard]] bool ParsePartSize(const char* text, uint64_t* value);

// The part sizes of the command line, every one checked. The values stay in
// their texts, converted again as each part comes (a plan can hold millions
// of sizes, and the driver allocates nothing of its own); the checks have
// made that conversion safe.
struct PartPlan {
  char* const* size_texts;
  int count;
};

// Checks every part size in turn, before the file is touched, and reports
// the first bad one ("partsize must be a positive integer", "partsize too
// big"). True, with the plan made, when all are good.
[[nodiscard]] bool MakePartPlan(char* const* size_texts, int count, PartPlan* plan);

// Hashes the plan's parts, then the remainder: of an input of input_size
// bytes when kind is kOsInputSized, else everything up to the input's end.
// Returns the run's status, 0 or 1.
[[nodiscard]] int RunPartPlan(const PartPlan& plan, OsInputKind kind, uint64_t input_size);

#endif
