// SHA-1 engine against FIPS 180-1's examples, split into updates every which
// way, plus its counters, its padding, its length field and its wipe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "digest_test_support.h"

namespace {

const std::vector<Vector>& Sha1Vectors() {
  static const std::vector<Vector> vectors = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      // FIPS 180-1, appendices A and B.
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      // Around the padding's one-or-two-block boundary.
      {As(55), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {As(56), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {As(57), "f08f24908d682555111be7ff6f004e78283d989a"},
      {As(63), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
      {As(64), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {As(65), "11655326c708d70319be2610e8a57d9a5b959d3b"},
      {As(119), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
      {As(120), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
      {As(128), "ad5b3fdbcb526778c2839d2f151ea753995e26a0"},
      // One driver chunk, and one byte more.
      {std::string(65536, '\0'), "1adc95bebe9eea8c112d40cd04ab7a8d75c4f961"},
      {std::string(65537, '\0'), "98cb09a876245bf113424e8114af2ba9ba9f2658"},
      // FIPS 180-1, appendix C.
      {As(1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  return vectors;
}

// The digest of the words in state, most significant byte first.
std::string StateHex(const uint32_t state[5]) {
  uint8_t bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (3 - i % 4)));
  return ToHex(bytes, sizeof bytes);
}

void ExpectScheduleZero() {
  for (int k = 0; k < 16; ++k) EXPECT_EQ(sha1_schedule[k], 0u) << "slot " << k;
}

TEST(Sha1, VectorsUnderEverySplit) {
  for (const Vector& v : Sha1Vectors()) {
    for (const Split& split : Splits()) {
      SCOPED_TRACE(std::string("length ") + std::to_string(v.message.size()) + ", " + split.name);
      EXPECT_EQ(DigestInPieces<Sha1Engine>(v.message, split.pieces(v.message.size())), v.digest);
    }
  }
}

TEST(Sha1, MillionAInDriverChunksWithShortLast) {
  std::vector<std::size_t> pieces(15, 65536);
  pieces.push_back(16960);
  EXPECT_EQ(DigestInPieces<Sha1Engine>(As(1000000), pieces),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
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

TEST(Sha1, EmptyUpdateChangesNothingAnywhereInABlock) {
  const std::string data = As(200);
  for (std::size_t prefix : {0, 1, 55, 56, 63, 64, 65, 127, 128}) {
    Sha1Context context;
    Sha1Init(&context);
    Sha1Update(&context, data.data(), static_cast<uint32_t>(prefix));
    Sha1Context before;
    std::memcpy(&before, &context, sizeof context);
    Sha1Update(&context, data.data(), 0);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0) << "after " << prefix << " bytes";
  }
}

TEST(Sha1, LeavesCallersBytesUntouched) {
  std::string data(3 * 65536 + 5, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  const std::string copy = data;
  Sha1Context context;
  Sha1Init(&context);
  Sha1Update(&context, data.data(), 1);
  Sha1Update(&context, data.data() + 1, static_cast<uint32_t>(data.size() - 1));
  FinalHex<Sha1Engine>(&context);
  EXPECT_EQ(data, copy);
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

TEST(Sha1, FinalWritesTwentyBytesAndWipesContextAndSchedule) {
  for (const std::string& message : {std::string(), std::string("abc"), As(1000)}) {
    uint8_t out[28];
    std::memset(out, 0xa5, sizeof out);
    Sha1Context context;
    Sha1Init(&context);
    Sha1Update(&context, message.data(), static_cast<uint32_t>(message.size()));
    Sha1Final(out, &context);
    EXPECT_EQ(ToHex(out, 20), DigestOf<Sha1Engine>(message));
    for (std::size_t i = 20; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xa5) << "byte " << i;

    EXPECT_EQ(context.count_lo, 0u);
    EXPECT_EQ(context.count_hi, 0u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(context.buffer[i], 0) << "buffer byte " << i;
    EXPECT_EQ(StateHex(context.state), "9e1547ed57ec91c230fa8bc8c7785a54a7efa5e3");
    ExpectScheduleZero();

    Sha1Init(&context);
    Sha1Update(&context, "abc", 3);
    EXPECT_EQ(FinalHex<Sha1Engine>(&context), "a9993e364706816aba3e25717850c26c9cd0d89d");
  }
}

}  // namespace
