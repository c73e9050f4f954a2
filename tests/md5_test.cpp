// MD5 engine against RFC 1321's vectors, split into updates every which way,
// plus its counters, its padding and its wipe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "digest_test_support.h"

namespace {

const std::vector<Vector>& Md5Vectors() {
  static const std::vector<Vector> vectors = {
      // RFC 1321, appendix A.5.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {std::string("1234567890") + "1234567890" + "1234567890" + "1234567890" + "1234567890" +
           "1234567890" + "1234567890" + "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Around the padding's one-or-two-block boundary.
      {As(55), "ef1772b6dff9a122358552954ad0df65"},
      {As(56), "3b0c8ac703f828b04c6c197006d17218"},
      {As(57), "652b906d60af96844ebd21b674f35e93"},
      {As(63), "b06521f39153d618550606be297466d5"},
      {As(64), "014842d480b571495a4a0363793f7367"},
      {As(65), "c743a45e0d2e6a95cb859adae0248435"},
      {As(119), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {As(120), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {As(128), "e510683b3f5ffe4093d021808bc6ff70"},
      // One driver chunk, and one byte more.
      {std::string(65536, '\0'), "fcd6bcb56c1689fcef28b57c22475bad"},
      {std::string(65537, '\0'), "0b76eb861bbfc3afd2905c01d37b320c"},
      {As(1000000), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  return vectors;
}

TEST(Md5, VectorsUnderEverySplit) {
  for (const Vector& v : Md5Vectors()) {
    for (const Split& split : Splits()) {
      SCOPED_TRACE(std::string("length ") + std::to_string(v.message.size()) + ", " + split.name);
      EXPECT_EQ(DigestInPieces<Md5Engine>(v.message, split.pieces(v.message.size())), v.digest);
    }
  }
}

TEST(Md5, MillionAInDriverChunksWithShortLast) {
  // 15 chunks of 65536 and one of 16960, as the driver feeds a million bytes.
  std::vector<std::size_t> pieces(15, 65536);
  pieces.push_back(16960);
  EXPECT_EQ(DigestInPieces<Md5Engine>(As(1000000), pieces), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, EmptyUpdateChangesNothingAnywhereInABlock) {
  const std::string data = As(200);
  for (std::size_t prefix : {0, 1, 55, 56, 63, 64, 65, 127, 128}) {
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, data.data(), static_cast<uint32_t>(prefix));
    Md5Context before;
    std::memcpy(&before, &context, sizeof context);
    Md5Update(&context, data.data(), 0);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0) << "after " << prefix << " bytes";
  }
}

TEST(Md5, LeavesCallersBytesUntouched) {
  std::string data(3 * 65536 + 5, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  const std::string copy = data;
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, data.data(), 1);
  Md5Update(&context, data.data() + 1, static_cast<uint32_t>(data.size() - 1));
  FinalHex<Md5Engine>(&context);
  EXPECT_EQ(data, copy);
}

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

TEST(Md5, FinalWritesSixteenBytesAndWipesTheContext) {
  uint8_t out[24];
  std::memset(out, 0xa5, sizeof out);
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, "abc", 3);
  Md5Final(out, &context);
  EXPECT_EQ(ToHex(out, 16), "900150983cd24fb0d6963f7d28e17f72");
  for (std::size_t i = 16; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xa5) << "byte " << i;

  const Md5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);

  // A wiped context is usable again after Md5Init.
  Md5Init(&context);
  Md5Update(&context, "message digest", 14);
  EXPECT_EQ(FinalHex<Md5Engine>(&context), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
