// Both digest engines, alone and through the fused update, against their
// standards' vectors under every way of splitting the input into updates,
// and the promises they share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "digest_test_support.h"

namespace {

// Declared without a body: an engine type added to the list without its own specialization fails
// to link instead of running with no vectors.
template <class Engine>
const std::vector<Vector>& KnownVectors();

template <>
const std::vector<Vector>& KnownVectors<Md5Engine>() {
  // Built on the first call and shared by reference afterwards. The boundary lengths follow from
  // the padding, one marker byte and an eight-byte length: 55 + 1 + 8 fills one 64-byte block,
  // while 56 spills into a second. 119 and 120 are the same pair one block later.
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

template <>
const std::vector<Vector>& KnownVectors<Sha1Engine>() {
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

// Through the fused update, each engine answers to its own vectors.
template <>
const std::vector<Vector>& KnownVectors<Md5ViaFused>() {
  return KnownVectors<Md5Engine>();
}
template <>
const std::vector<Vector>& KnownVectors<Sha1ViaFused>() {
  return KnownVectors<Sha1Engine>();
}

// The digest of 3 * 65536 + 5 bytes of the pattern (i * 131 + 7) mod 256,
// from Python's hashlib.
template <class Engine>
std::string PatternDigest() {
  // Chosen by digest size, so the fused variants need no case of their own: 16 bytes means MD5,
  // and whatever else comes here gets the SHA-1 text.
  return Engine::kDigestSize == 16 ? "17528cc2cad895db581ba98cd7333d06"
                                   : "04262ed9ade43b08a1897a41a518a9fab8924c62";
}

// The engine's known digest of a message of its vectors.
template <class Engine>
std::string KnownDigestOf(const std::string& message) {
  for (const Vector& v : KnownVectors<Engine>()) {
    if (v.message == message) return v.digest;
  }
  // Not a hex digest, so a message missing from the vectors fails the caller's comparison and says
  // why.
  return "no such vector";
}

// Holds no state; it only carries the engine type, which the tests see as TypeParam.
template <class Engine>
class DigestEngine : public ::testing::Test {};

using Engines = ::testing::Types<Md5Engine, Sha1Engine, Md5ViaFused, Sha1ViaFused>;

struct EngineNames {
  template <class Engine>
  static std::string GetName(int) {
    // These names become part of the test names. The last line takes whatever the earlier checks
    // left, so a further engine needs a check of its own or it would appear as Sha1ViaFused.
    if (std::is_same<Engine, Md5Engine>::value) return "Md5";
    if (std::is_same<Engine, Sha1Engine>::value) return "Sha1";
    return std::is_same<Engine, Md5ViaFused>::value ? "Md5ViaFused" : "Sha1ViaFused";
  }
};

TYPED_TEST_SUITE(DigestEngine, Engines, EngineNames);

TYPED_TEST(DigestEngine, VectorsUnderEverySplit) {
  for (const Vector& v : KnownVectors<TypeParam>()) {
    for (const Split& split : Splits()) {
      // Adds the length and the split to a failure's report, since one test body runs through all
      // the pairs.
      SCOPED_TRACE(std::string("length ") + std::to_string(v.message.size()) + ", " + split.name);
      EXPECT_EQ(DigestInPieces<TypeParam>(v.message, split.pieces(v.message.size())), v.digest);
    }
  }
}

TYPED_TEST(DigestEngine, EmptyUpdateChangesNothingAnywhereInABlock) {
  const std::string data = As(200);
  // The fill levels where buffering could go wrong: an untouched context, one byte, both sides of
  // the padding limit (55 and 56), and both sides of a block's end (63 to 65, then 127 and 128).
  // The data must be at least as long as the largest of them.
  for (std::size_t prefix : {0, 1, 55, 56, 63, 64, 65, 127, 128}) {
    typename TypeParam::Context context;
    TypeParam::Init(&context);
    TypeParam::Update(&context, data.data(), static_cast<uint32_t>(prefix));
    typename TypeParam::Context before;
    // Copied byte by byte rather than assigned, because memcmp below also compares padding bytes,
    // which an assignment need not carry over. The comparison therefore covers buffered bytes and
    // counters too, not just the digest that would come out.
    std::memcpy(&before, &context, sizeof context);
    TypeParam::Update(&context, data.data(), 0);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0) << "after " << prefix << " bytes";
  }
}

TYPED_TEST(DigestEngine, LeavesCallersBytesUntouched) {
  // Whole blocks are compressed where they lie, here at an odd address.
  std::string data(3 * 65536 + 5, '\0');
  // The cast keeps the low eight bits: 7, 138, then 269 - 256 = 13. As 131 is odd, the bytes
  // repeat only after 256 positions. Length and formula must stay in step with the digests in
  // PatternDigest.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  const std::string copy = data;
  // The right digest shows that the engine really read these bytes, so the comparison with the
  // copy means something.
  EXPECT_EQ(DigestInPieces<TypeParam>(data, {1}), PatternDigest<TypeParam>());
  EXPECT_EQ(data, copy);
}

TYPED_TEST(DigestEngine, FinalWritesExactlyTheDigest) {
  // Eight spare bytes behind the digest act as a guard: with a 16-byte digest, out[16] to out[23]
  // must still hold the fill value after Final. A write past the end thus lands inside this array,
  // where the loop below can see it.
  uint8_t out[TypeParam::kDigestSize + 8];
  std::memset(out, 0xa5, sizeof out);
  typename TypeParam::Context context;
  TypeParam::Init(&context);
  TypeParam::Update(&context, "abc", 3);
  TypeParam::Final(out, &context);
  // Checks the digest itself first; the guard bytes alone would also pass if Final wrote nothing.
  EXPECT_EQ(ToHex(out, TypeParam::kDigestSize), KnownDigestOf<TypeParam>("abc"));
  for (std::size_t i = TypeParam::kDigestSize; i < sizeof out; ++i)
    EXPECT_EQ(out[i], 0xa5) << "byte " << i;
}

}  // namespace
