// Digest engines over inputs of gigabytes: counter carries past 2^32 bits and
// single updates whose lengths come within 64 bytes of 2^32.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "digest_test_support.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace {

TEST(HugeInput, Sha1BitCountCarriesAt512MiB) {
  // 536,870,912 bytes are 2^32 bits.
  const std::vector<uint8_t> zeros(65536);
  Sha1Context context;
  Sha1Init(&context);
  for (int i = 0; i < 8192; ++i) Sha1Update(&context, zeros.data(), 65536);
  EXPECT_EQ(context.count_lo, 0u);
  EXPECT_EQ(context.count_hi, 1u);

  Sha1Context one_more = context;
  EXPECT_EQ(FinalHex<Sha1Engine>(&context), "5b088492c9f4778f409b7ae61477dec124c99033");
  Sha1Update(&one_more, zeros.data(), 1);
  EXPECT_EQ(FinalHex<Sha1Engine>(&one_more), "3e1bb536d18494c32e66ef9f479d65bbe0d863de");
}

#if !defined(_WIN32)

// 4 GiB - 1 readable zero bytes that take no memory: every page maps the
// kernel's shared zero page.
class NearlyFourGiB : public ::testing::Test {
 protected:
  static constexpr uint32_t kLength = 0xffffffffu;

  void SetUp() override {
    void* p = mmap(nullptr, kLength, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "cannot map 4 GiB of address space";
    zeros_ = static_cast<const uint8_t*>(p);
  }
  void TearDown() override {
    if (zeros_ != nullptr) munmap(const_cast<uint8_t*>(zeros_), kLength);
  }

  const uint8_t* zeros_ = nullptr;
};

// One byte waiting, then 2^32 - 1 bytes: n + length is exactly 2^32, which a
// 32-bit bounds test would see as 0.
TEST_F(NearlyFourGiB, Sha1OneByteThenAnUpdateOfTwoTo32Minus1) {
  Sha1Context context;
  Sha1Init(&context);
  Sha1Update(&context, zeros_, 1);
  Sha1Update(&context, zeros_, kLength);
  EXPECT_EQ(context.count_lo, 0u);
  EXPECT_EQ(context.count_hi, 8u);
  EXPECT_EQ(FinalHex<Sha1Engine>(&context), "1bf99ee9f374e58e201e4dda4f474e570eb77229");
}

TEST_F(NearlyFourGiB, Md5UpdateOfTwoTo32Minus1ThenOneByte) {
  Md5Context context;
  Md5Init(&context);
  Md5Update(&context, zeros_, kLength);
  EXPECT_EQ(context.count_lo, (1u << 29) - 1);
  EXPECT_EQ(context.count_hi, 7u);
  Md5Update(&context, zeros_, 1);
  EXPECT_EQ(context.count_lo, 0u);
  EXPECT_EQ(context.count_hi, 8u);
  EXPECT_EQ(FinalHex<Md5Engine>(&context), "c9a5a6878d97b48cc965c1e41859f034");
}

#endif

}  // namespace
