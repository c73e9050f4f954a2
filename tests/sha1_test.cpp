// SHA-1 engine: its compression and schedule, its counters, its length field
// and its wipe. The vectors and the promises both engines share are in
// digest_engines_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "digest_test_support.h"

namespace {

// The digest of the words in state, most significant byte first.
std::string StateHex(const uint32_t state[5]) {
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (3 - i % 4)));
  return ToHex(bytes, sizeof bytes);
}

TEST(Sha1, OneTransformOfThePaddedAbcBlock) {
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 0x18;
  uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  Sha1Transform(state, block);
  EXPECT_EQ(StateHex(state), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1, ScheduleHoldsTheLastSixteenWordsAfterACompression) {
  uint8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);

  // The standard's schedule, unrolled to 80 words.
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
           uint32_t{block[4 * t + 2]} << 8 | block[4 * t + 3];
  }
  for (int t = 16; t < 80; ++t) {
    const uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = x << 1 | x >> 31;
  }

  uint32_t state[5] = {};
  Sha1Transform(state, block);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(sha1_schedule[k], w[64 + k]) << "slot " << k;
}

// The run's kernel against the portable reference, on random states and
// data: one block at a time through Sha1Transform, and runs of whole blocks
// through Sha1Update, at even and odd addresses. Both must leave the same
// state and the same schedule window.
TEST(Sha1, KernelMatchesPortable) {
  // A copy: choosing the portable kernel below overwrites the active one.
  const DigestKernel under_test = DigestActiveKernel();
  if (std::strcmp(under_test.name, "portable") == 0) GTEST_SKIP() << "the reference itself";

  std::mt19937 random(20261221);
  uint8_t storage[1 + 16 * 64];
  uint32_t schedules[2][16];
  Sha1Context contexts[2];
  for (int round = 0; round < 5000; ++round) {
    uint8_t* data = storage + (round & 1);
    const uint32_t length = round % 4 == 0 ? 64 : static_cast<uint32_t>(random() % (16 * 64));
    for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(random());
    Sha1Init(&contexts[0]);
    for (uint32_t& word : contexts[0].state) word = static_cast<uint32_t>(random());
    contexts[1] = contexts[0];

    for (int tested = 0; tested < 2; ++tested) {
      DigestSelectKernel(tested ? under_test.name : "portable");
      if (round % 4 == 0) {
        Sha1Transform(contexts[tested].state, data);
      } else {
        Sha1Update(&contexts[tested], data, length);
      }
      std::memcpy(schedules[tested], sha1_schedule, sizeof schedules[tested]);
    }
    ASSERT_EQ(std::memcmp(contexts[1].state, contexts[0].state, sizeof contexts[0].state), 0)
        << "state, round " << round << ", length " << length;
    if (length >= 64) {
      ASSERT_EQ(std::memcmp(schedules[1], schedules[0], sizeof schedules[0]), 0)
          << "schedule, round " << round << ", length " << length;
    }
  }
  DigestSelectKernel(under_test.name);
}

TEST(Sha1, BitCountCarriesIntoHighWord) {
  Sha1Context context;
  Sha1Init(&context);
  context.count_lo = 0xffffffffu - 127;  // 2^32 - 128 bits: 48 bytes waiting
  const uint8_t sixteen[16] = {};
  Sha1Update(&context, sixteen, sizeof sixteen);
  EXPECT_EQ(context.count_lo, 0u);
  EXPECT_EQ(context.count_hi, 1u);
}

TEST(Sha1, LengthFieldIsTakenBeforePaddingHighWordFirst) {
  Sha1Context context;
  Sha1Init(&context);
  for (int i = 0; i < 32; ++i) context.buffer[i] = static_cast<uint8_t>(i + 1);
  context.count_hi = 0x01020304;
  context.count_lo = 0x05060700;  // 32 bytes waiting

  uint8_t block[64];
  std::memcpy(block, context.buffer, 32);
  block[32] = 0x80;
  std::memset(block + 33, 0, 23);
  const uint8_t length_field[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  std::memcpy(block + 56, length_field, 8);
  uint32_t expected[5];
  std::memcpy(expected, context.state, sizeof expected);
  Sha1Transform(expected, block);

  EXPECT_EQ(FinalHex<Sha1Engine>(&context), StateHex(expected));
}

TEST(Sha1, FinalWipesContextAndSchedule) {
  for (const std::string& message : {std::string(), std::string("abc"), As(1000)}) {
    Sha1Context context;
    Sha1Init(&context);
    Sha1Update(&context, message.data(), static_cast<uint32_t>(message.size()));
    FinalHex<Sha1Engine>(&context);

    EXPECT_EQ(context.count_lo, 0u);
    EXPECT_EQ(context.count_hi, 0u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(context.buffer[i], 0) << "buffer byte " << i;
    EXPECT_EQ(StateHex(context.state), "9e1547ed57ec91c230fa8bc8c7785a54a7efa5e3");
    for (int k = 0; k < 16; ++k) EXPECT_EQ(sha1_schedule[k], 0u) << "schedule slot " << k;

    Sha1Init(&context);
    Sha1Update(&context, "abc", 3);
    EXPECT_EQ(FinalHex<Sha1Engine>(&context), "a9993e364706816aba3e25717850c26c9cd0d89d");
  }
}

}  // namespace
