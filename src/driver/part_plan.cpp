// Part sizes and the part plan: the given parts in order, then the remainder.
#include "driver/part_plan.h"

#include <cstring>

#include "digest/md5_sha1_many.h"
#include "driver/hash_part.h"
#include "driver/report.h"

namespace {

// Size i of a plan whose texts were all checked.
uint64_t PartSize(const PartPlan& plan, int i) {
  uint64_t size = 0;
  (void)ParsePartSize(plan.size_texts[i], &size);  // checked by MakePartPlan
  return size;
}

}  // namespace

bool IsPartSizeText(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length == 0) return false;
  if (std::strspn(text, "0123456789") != length) return false;
  return text[0] != '0' || length == 1;
}

bool ParsePartSize(const char* text, uint64_t* value) {
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

bool MakePartPlan(char* const* size_texts, int count, PartPlan* plan) {
  for (int i = 0; i < count; ++i) {
    uint64_t size = 0;
    if (!IsPartSizeText(size_texts[i])) {
      ReportMessage("partsize must be a positive integer");
      return false;
    }
    if (!ParsePartSize(size_texts[i], &size)) {
      ReportMessage("partsize too big");
      return false;
    }
  }
  *plan = PartPlan{size_texts, count};
  return true;
}

int RunPartPlan(const PartPlan& plan, OsInputKind kind, uint64_t input_size) {
  // An empty input whose first given part asks for bytes gets a row of no
  // bytes; that part has then met the end of the input. One rule for every
  // kind of input: a pipe, a socket or a file whose status says 0 bytes is
  // found empty only by that first read, and prints what an empty file
  // prints.
  // Parts that lie wholly in the chunk held go to the pass together
  // (HashHeldParts), to be hashed side by side; one that does not, alone.
  uint64_t sizes_total = 0;
  for (int i = 0; i < plan.count;) {
    uint64_t sizes[kMd5Sha1ManyMost];
    const int ahead = plan.count - i < kMd5Sha1ManyMost ? plan.count - i : kMd5Sha1ManyMost;
    for (int k = 0; k < ahead; ++k) sizes[k] = PartSize(plan, i + k);
    const int held = HashHeldParts(sizes, ahead);
    if (held < 0) return 1;
    if (held > 0) {
      for (int k = 0; k < held; ++k) sizes_total += sizes[k];
      i += held;
      continue;
    }
    if (HashPart(sizes[0], i == 0) != 0) return 1;
    sizes_total += sizes[0];
    ++i;
  }

  if (kind != kOsInputSized) return HashRest();
  if (input_size > sizes_total) return HashPart(input_size - sizes_total);
  return 0;
}
