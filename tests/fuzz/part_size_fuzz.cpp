// Fuzz target: the part-size test and conversion against a plain model. A
// part size is decimal digits only, with no leading zero unless it is "0",
// and converts when it is at most 2^64 - 1.
//
// Input: the text, up to its first NUL byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/part_plan.h"

namespace {

bool ModelIsPartSize(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return text == "0" || text[0] != '0';
}

// Compares as numbers: a shorter digit string is smaller; same length, by text.
bool ModelFits(const std::string& digits) {
  static const std::string kMax = "18446744073709551615";
  if (digits.size() != kMax.size()) return digits.size() < kMax.size();
  return digits <= kMax;
}

uint64_t ModelValue(const std::string& digits) {
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  const std::string text(reinterpret_cast<const char*>(input),
                         strnlen(reinterpret_cast<const char*>(input), size));
  const bool is_size = IsPartSizeText(text.c_str());
  if (is_size != ModelIsPartSize(text)) std::abort();
  if (!is_size) return 0;

  uint64_t value = 12345;
  const bool fits = ParsePartSize(text.c_str(), &value);
  if (fits != ModelFits(text)) std::abort();
  if (fits && value != ModelValue(text)) std::abort();
  return 0;
}
