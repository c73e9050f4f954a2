// MD5 engine: its counters, its length field and its wipe. The vectors and the
// promises both engines share are in digest_engines_test.cpp.
#include <gtest/gtest.h>

#include <cstring>

#include "digest_test_support.h"

namespace {

TEST(Md5, ByteCountCarriesIntoHighWord) {
  Md5Context context;
  Md5Init(&context);
  context.count_lo = (1u << 29) - 16;
  const uint8_t sixteen[16] = {};
  Md5Update(&context, sixteen, sizeof sixteen);
  EXPECT_EQ(context.count_lo, 0u);
  EXPECT_EQ(context.count_hi, 1u);
}

TEST(Md5, LengthFieldCarriesBothCounters) {
  // With count_hi = 1 and count_lo = 3 the message is 2^29 + 3 bytes; the
  // block Md5Final compresses must end in the bit length 2^32 + 24.
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, "abc", 3);
  context.count_hi = 1;
  Md5Context expected = context;
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[56] = 24;
  block[60] = 1;
  Md5Body(&expected, block, 64);

  uint8_t digest[16];
  Md5Final(digest, &context);
  uint8_t expected_digest[16];
  for (int i = 0; i < 16; ++i) {
    expected_digest[i] = static_cast<uint8_t>(expected.state[i / 4] >> (8 * (i % 4)));
  }
  EXPECT_EQ(ToHex(digest, 16), ToHex(expected_digest, 16));
}

TEST(Md5, FinalWipesTheWholeContext) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, "abc", 3);
  FinalHex<Md5Engine>(&context);

  const Md5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);

  // A wiped context is usable again after Md5Init.
  Md5Init(&context);
  Md5Update(&context, "message digest", 14);
  EXPECT_EQ(FinalHex<Md5Engine>(&context), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
