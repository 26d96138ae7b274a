/*
 * Checks the far heap's accounting through its free-byte count: what a block costs, when a request
 * is refused, and what resizes and claims leave behind. The pool is global, so the fixture gives
 * each test 10000 bytes and puts the default back afterwards. Setting the capacity also releases
 * blocks still allocated, so a test may end without freeing them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/farheap.h"

namespace {

class FarHeapTest : public ::testing::Test {
protected:
    void SetUp() override { farheap_set_capacity(10000); }
    void TearDown() override { farheap_set_capacity(FARHEAP_DEFAULT_CAPACITY); }
};

TEST_F(FarHeapTest, EachBlockCostsWholeParagraphsPlusOne) {
    struct Case {
        uint32_t size, cost;
    };
    // Sizes round up to 16-byte paragraphs, plus one for the header: 17 costs 32 + 16 = 48, and
    // 65535 costs 65536 + 16 = 65552.
    for (Case c : {Case{1, 32}, Case{16, 32}, Case{17, 48}, Case{100, 128}, Case{65535, 65552}}) {
        farheap_set_capacity(100000);
        void* block = farheap_alloc(c.size);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(100000 - farheap_free_bytes(), c.cost) << c.size;
        std::memset(block, 0xAB, c.size);  // the whole size is usable
        farheap_free(block);
        EXPECT_EQ(farheap_free_bytes(), 100000u) << c.size;
    }
}

TEST_F(FarHeapTest, ZeroBytesAndOversizeRequestsYieldNothing) {
    EXPECT_EQ(farheap_alloc(0), nullptr);
    EXPECT_EQ(farheap_alloc(10000), nullptr);  // header does not fit
    EXPECT_EQ(farheap_free_bytes(), 10000u);
    EXPECT_NE(farheap_alloc(9984), nullptr);  // exactly the whole pool
    EXPECT_EQ(farheap_free_bytes(), 0u);
}

TEST_F(FarHeapTest, FailedResizeLeavesTheBlockAsItWas) {
    auto* block = static_cast<char*>(farheap_alloc(64));
    std::strcpy(block, "kept");
    uint32_t before = farheap_free_bytes();
    EXPECT_EQ(farheap_realloc(block, 20000), nullptr);
    EXPECT_EQ(farheap_free_bytes(), before);
    EXPECT_STREQ(block, "kept");
    block = static_cast<char*>(farheap_realloc(block, 8));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(farheap_free_bytes(), 10000u - 32u);
    EXPECT_STREQ(block, "kept");
    farheap_free(block);
}

TEST_F(FarHeapTest, ClaimsCountAgainstThePoolAndResetGivesEverythingBack) {
    EXPECT_TRUE(farheap_claim(6000));
    EXPECT_FALSE(farheap_claim(5000));
    EXPECT_EQ(farheap_alloc(5000), nullptr);
    for (int i = 0; i < 20; ++i) farheap_alloc(100);  // left allocated on purpose
    farheap_unclaim(6000);
    // The twenty blocks cost 20 * 128 = 2560 bytes, more than this new capacity, so 2000 free
    // bytes means none still counts.
    farheap_set_capacity(2000);  // the leak checker sees no block left behind
    EXPECT_EQ(farheap_free_bytes(), 2000u);
}

}  // namespace
