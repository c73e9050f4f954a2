// The fused update against its definition, Md5Update then Sha1Update on the
// portable reference: what the engines' contracts define of both contexts
// (chaining words, counters, the pending bytes; not the stale bytes behind
// them, which nothing reads) and the schedule window after a compression,
// over random states, pending bytes, lengths and addresses. The program's
// --digest-kernel decides which kernel runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "digest_test_support.h"

namespace {

struct Contexts {
  Md5Context md5;
  Sha1Context sha1;
};

// A context pair in the middle of some message: random chaining values,
// counters and buffer bytes (stale ones included), with pending bytes
// md5_pending and sha1_pending.
Contexts RandomContexts(std::mt19937* random, uint32_t md5_pending, uint32_t sha1_pending) {
  Contexts c;
  for (uint32_t& word : c.md5.state) word = static_cast<uint32_t>((*random)());
  for (uint32_t& word : c.sha1.state) word = static_cast<uint32_t>((*random)());
  for (uint8_t& byte : c.md5.buffer) byte = static_cast<uint8_t>((*random)());
  for (uint8_t& byte : c.sha1.buffer) byte = static_cast<uint8_t>((*random)());
  for (uint32_t& word : c.md5.block) word = static_cast<uint32_t>((*random)());
  c.md5.count_lo = (static_cast<uint32_t>((*random)()) & 0x1fffffc0) | md5_pending;
  c.md5.count_hi = static_cast<uint32_t>((*random)());
  c.sha1.count_lo = (static_cast<uint32_t>((*random)()) & 0xfffffe00) | sha1_pending << 3;
  c.sha1.count_hi = static_cast<uint32_t>((*random)());
  return c;
}

// What the contracts define of a pair of contexts between calls.
void ExpectSameContract(const Contexts& got, const Contexts& want) {
  EXPECT_EQ(got.md5.count_lo, want.md5.count_lo);
  EXPECT_EQ(got.md5.count_hi, want.md5.count_hi);
  EXPECT_EQ(std::memcmp(got.md5.state, want.md5.state, sizeof want.md5.state), 0) << "MD5 state";
  const std::size_t md5_pending = want.md5.count_lo & 63;
  EXPECT_EQ(std::memcmp(got.md5.buffer, want.md5.buffer, md5_pending), 0) << "MD5 pending bytes";
  EXPECT_EQ(got.sha1.count_lo, want.sha1.count_lo);
  EXPECT_EQ(got.sha1.count_hi, want.sha1.count_hi);
  EXPECT_EQ(std::memcmp(got.sha1.state, want.sha1.state, sizeof want.sha1.state), 0)
      << "SHA-1 state";
  const std::size_t sha1_pending = (want.sha1.count_lo >> 3) & 63;
  EXPECT_EQ(std::memcmp(got.sha1.buffer, want.sha1.buffer, sha1_pending), 0)
      << "SHA-1 pending bytes";
}

TEST(Md5Sha1, FusedUpdateLeavesWhatThePlainUpdatesLeave) {
  const char* under_test = DigestActiveKernel().name;
  std::mt19937 random(20261222);
  // Room for the longest update at every offset, with random bytes.
  static uint8_t storage[3 + 65536 + 200];
  for (uint8_t& byte : storage) byte = static_cast<uint8_t>(random());

  for (int round = 0; round < 4000; ++round) {
    const uint32_t md5_pending = static_cast<uint32_t>(random() % 64);
    // One round in eight leaves the counts apart: the plain updates' path.
    const uint32_t sha1_pending =
        round % 8 == 7 ? static_cast<uint32_t>(random() % 64) : md5_pending;
    uint32_t length;
    switch (round % 4) {
      case 0:
        length = static_cast<uint32_t>(random() % 130);
        break;  // around one block
      case 1:
        length = static_cast<uint32_t>(random() % (20 * 64));
        break;
      case 2:
        length = 64 - md5_pending + 64 * static_cast<uint32_t>(random() % 4);
        break;
      default:
        length = round % 16 == 3 ? 65536 : 65536 - static_cast<uint32_t>(random() % 64);
    }
    const uint8_t* data = storage + random() % 4;  // odd addresses too
    const Contexts start = RandomContexts(&random, md5_pending, sha1_pending);

    DigestSelectKernel("portable");
    Contexts expected = start;
    Md5Update(&expected.md5, data, length);
    Sha1Update(&expected.sha1, data, length);
    uint32_t expected_schedule[16];
    std::memcpy(expected_schedule, sha1_schedule, sizeof expected_schedule);

    DigestSelectKernel(under_test);
    std::memset(sha1_schedule, 0, sizeof sha1_schedule);
    Contexts fused = start;
    Md5Sha1Update(&fused.md5, &fused.sha1, data, length);

    SCOPED_TRACE(::testing::Message() << "round " << round << ", pending " << md5_pending << "/"
                                      << sha1_pending << ", length " << length);
    ExpectSameContract(fused, expected);
    if (HasFailure()) return;
    if (sha1_pending + length >= 64) {  // a block was compressed
      ASSERT_EQ(std::memcmp(sha1_schedule, expected_schedule, sizeof expected_schedule), 0)
          << "schedule window";
    }
  }
  DigestSelectKernel(under_test);
}

}  // namespace
