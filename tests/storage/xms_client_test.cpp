// The XMS client against the extended-memory model, with every driver call
// recorded: the requests it makes and how odd counts travel.
#include "storage/xms_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "xms_spy.h"

namespace {

// Gives a pointer the form of a move's 64-bit offset field, used on the side whose handle is 0.
uint64_t host(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

class XmsClientTest : public ::testing::Test {
   protected:
    void SetUp() override {
        xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
        // Cleared first, so the check below proves that xms_detect set the entry. The spy goes in
        // last because it replaces that entry.
        xms_entry = nullptr;
        ASSERT_EQ(xms_detect(), 0);
        ASSERT_EQ(xms_entry, &xmsdrv_call);
        xms_spy_install();
    }
    // Tests leave their blocks allocated; configuring the driver afresh is what gives the next
    // test its full capacity.
    void TearDown() override {
        xms_entry = nullptr;
        xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
    }

    // A 1 KiB block whose byte i is fill(i), and the spy's log cleared.
    uint16_t filled_block() {
        int32_t h = xms_alloc(1024);
        EXPECT_GT(h, 0);
        std::vector<uint8_t> bytes(1024);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = fill(i);
        EXPECT_EQ(xms_write(static_cast<uint16_t>(h), bytes.data(), 0, 1024), 0);
        // Drops the calls made by this set-up, so a test sees just the moves of its own read or
        // write.
        xms_spy.calls.clear();
        return static_cast<uint16_t>(h);
    }
    static uint8_t fill(size_t i) { return static_cast<uint8_t>(i * 29 + 3); }

    // Calls the driver directly, past both the client and the spy. The contents are thus checked
    // independently of the code under test, and the log stays as it was. Function 0x0B goes in the
    // high byte of AX, and AX comes back as 1 on success.
    std::vector<uint8_t> block_bytes(uint16_t h) {
        std::vector<uint8_t> out(1024);
        XmsMove mv{1024, h, 0, 0, host(out.data())};
        XmsRegs r;
        r.ax = 0x0B00;
        r.si = &mv;
        xmsdrv_call(r);
        EXPECT_EQ(r.ax, 1);
        return out;
    }
};

// Stands outside the fixture, whose SetUp insists on a driver, and so has to put the driver back
// itself at the end.
TEST(XmsDetect, AbsentDriverLeavesTheEntryUnset) {
    xmsdrv_configure(false, XMSDRV_DEFAULT_CAPACITY_KB);
    xms_entry = nullptr;
    EXPECT_EQ(xms_detect(), -1);
    EXPECT_EQ(xms_entry, nullptr);
    // Calls without a driver fail instead of jumping nowhere.
    uint8_t buf[4] = {};
    EXPECT_EQ(xms_alloc(10), -1);
    EXPECT_EQ(xms_query_free(), 0u);
    EXPECT_EQ(xms_free(1), -1);
    // An odd count here and an even one below, since the two are sent to the driver differently.
    EXPECT_EQ(xms_read(1, buf, 0, 3), -1);
    EXPECT_EQ(xms_write(1, buf, 0, 4), -1);
    xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB);
}

struct AllocCase {
    uint32_t size;
    // The size in KiB that the client must place in DX.
    uint16_t kb;
};

void PrintTo(const AllocCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class XmsAllocRounding : public XmsClientTest, public ::testing::WithParamInterface<AllocCase> {};

TEST_P(XmsAllocRounding, AsksForWholeKiB) {
    int32_t h = xms_alloc(GetParam().size);
    ASSERT_GT(h, 0);
    ASSERT_EQ(xms_spy.calls.size(), 1u);
    EXPECT_EQ(xms_spy.calls[0].function, 0x09);
    EXPECT_EQ(xms_spy.calls[0].dx, GetParam().kb);
    // The driver really holds that much.
    EXPECT_EQ(xms_query_free(), (XMSDRV_DEFAULT_CAPACITY_KB - GetParam().kb) * 1024u);
}

// A partial KiB counts as a whole one: 1025 bytes need 2, and 282752 bytes, which is 276 KiB and
// 128 bytes, need 277. A size of 0 asks for 0 KiB and still yields a handle.
INSTANTIATE_TEST_SUITE_P(Sizes, XmsAllocRounding,
                         ::testing::Values(AllocCase{0, 0}, AllocCase{1, 1}, AllocCase{1024, 1},
                                           AllocCase{1025, 2}, AllocCase{65520, 64},
                                           AllocCase{282752, 277}));

TEST_F(XmsClientTest, AllocBeyondTheRegisterRangeIsRefusedWithoutWrapping) {
    // 64 MiB + 1 KiB would be 1 KiB in a 16-bit register.
    xmsdrv_configure(true, 200000);
    // The driver has 200000 KiB, so the refusal cannot come from a lack of memory.
    EXPECT_EQ(xms_alloc(65536u * 1024u + 1024u), -1);
    // Rounding this size up by adding 1023 in 32 bits would wrap to 1022 and so to 0 KiB, a
    // request the driver would grant.
    EXPECT_EQ(xms_alloc(0xFFFFFFFFu), -1);
    EXPECT_TRUE(xms_spy.calls.empty());
}

// Whole KiB decide: 5000 bytes need 5 of the 4 available, 4096 take all 4, and then a single byte
// needs one more.
TEST_F(XmsClientTest, AllocFailsWhenTheDriverIsFull) {
    xmsdrv_configure(true, 4);
    EXPECT_EQ(xms_alloc(5000), -1);
    EXPECT_GT(xms_alloc(4096), 0);
    EXPECT_EQ(xms_alloc(1), -1);
}

TEST_F(XmsClientTest, QueryFreeTurnsKiBIntoBytes) {
    xmsdrv_configure(true, 37);
    EXPECT_EQ(xms_query_free(), 37u * 1024u);
    xmsdrv_configure(true, 0);
    EXPECT_EQ(xms_query_free(), 0u);
}

TEST_F(XmsClientTest, FreeReportsTheDriversAnswer) {
    int32_t h = xms_alloc(10);
    ASSERT_GT(h, 0);
    EXPECT_EQ(xms_free(static_cast<uint16_t>(h)), 0);
    // The client keeps no record of freed handles: the second call reaches the driver too, and its
    // refusal comes back as -1.
    EXPECT_EQ(xms_free(static_cast<uint16_t>(h)), -1);
    ASSERT_EQ(xms_spy.calls.back().function, 0x0A);
    EXPECT_EQ(xms_spy.calls.back().dx, h);
}

// How a read or write of count bytes at offset travels to the driver.
struct MoveCase {
    const char* what;
    bool write;
    uint32_t offset;
    uint16_t count;
    // Each move in order: 'r' block to host or 'w' host to block, its
    // length and its block offset.
    struct Expected {
        char dir;
        uint32_t length;
        uint32_t offset;
    };
    // Refused moves are listed as well, because the spy records what was asked for, not what
    // succeeded.
    std::vector<Expected> moves;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class XmsMoves : public XmsClientTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(XmsMoves, SplitAndResult) {
    const MoveCase& c = GetParam();
    uint16_t h = filled_block();
    // Eight guard bytes follow the requested count and must still be 0xEE after a read.
    std::vector<uint8_t> buf(c.count + 8, 0xEE);
    std::vector<uint8_t> src(c.count + 8);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(0xC0 ^ i);

    int rc = c.write ? xms_write(h, src.data(), c.offset, c.count)
                     : xms_read(h, buf.data(), c.offset, c.count);
    EXPECT_EQ(rc, 0);

    std::vector<XmsMove> moves = xms_spy_moves();
    ASSERT_EQ(moves.size(), c.moves.size());
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].length, c.moves[i].length) << "move " << i;
        // The direction tells which end of the move is the block; the other end must carry handle
        // 0.
        bool from_block = c.moves[i].dir == 'r';
        uint64_t block_offset = from_block ? moves[i].source_offset : moves[i].dest_offset;
        EXPECT_EQ(from_block ? moves[i].source_handle : moves[i].dest_handle, h) << "move " << i;
        EXPECT_EQ(from_block ? moves[i].dest_handle : moves[i].source_handle, 0) << "move " << i;
        EXPECT_EQ(block_offset, c.moves[i].offset) << "move " << i;
    }

    std::vector<uint8_t> block = block_bytes(h);
    if (c.write) {
        for (uint32_t i = 0; i < 1024; ++i) {
            // Bytes outside the range must keep their fill value, including the neighbour that
            // shares a word with an odd last byte.
            bool inside = i >= c.offset && i < c.offset + c.count;
            uint8_t want = inside ? src[i - c.offset] : fill(i);
            ASSERT_EQ(block[i], want) << "block byte " << i;
        }
    } else {
        for (uint32_t i = 0; i < buf.size(); ++i) {
            uint8_t want = i < c.count ? fill(c.offset + i) : 0xEE;
            ASSERT_EQ(buf[i], want) << "destination byte " << i;
        }
        EXPECT_EQ(block, block_bytes(h));
    }
}

// Even counts go in one move. An odd read of 31 at 64 moves 30 bytes, then the word at 94, of
// which one byte is used. An odd write reads the last word, changes one byte and writes it back.
// At offset 1023 that word would end at 1025, past the 1024-byte block, so the driver refuses it
// and the client turns to the word at 1022, whose second byte is the one wanted.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmsMoves,
    ::testing::Values(
        MoveCase{"read_32", false, 64, 32, {{'r', 32, 64}}},
        MoveCase{"read_31", false, 64, 31, {{'r', 30, 64}, {'r', 2, 94}}},
        MoveCase{"read_1", false, 7, 1, {{'r', 2, 7}}},
        MoveCase{"read_0", false, 5, 0, {{'r', 0, 5}}},
        MoveCase{"write_32", true, 100, 32, {{'w', 32, 100}}},
        MoveCase{"write_1", true, 9, 1, {{'r', 2, 9}, {'w', 2, 9}}},
        MoveCase{"write_3", true, 10, 3, {{'w', 2, 10}, {'r', 2, 12}, {'w', 2, 12}}},
        MoveCase{"write_0", true, 5, 0, {{'w', 0, 5}}},
        // The odd byte is the block's last: the word ending with it is used,
        // so nothing past the block is asked for and the read still works.
        MoveCase{"read_1_last_byte", false, 1023, 1, {{'r', 2, 1023}, {'r', 2, 1022}}},
        MoveCase{
            "read_3_to_the_end", false, 1021, 3, {{'r', 2, 1021}, {'r', 2, 1023}, {'r', 2, 1022}}},
        MoveCase{
            "write_1_last_byte", true, 1023, 1, {{'r', 2, 1023}, {'r', 2, 1022}, {'w', 2, 1022}}},
        MoveCase{"write_3_to_the_end",
                 true,
                 1021,
                 3,
                 {{'w', 2, 1021}, {'r', 2, 1023}, {'r', 2, 1022}, {'w', 2, 1022}}}),
    [](const auto& info) { return std::string(info.param.what); });

// The byte travels in the word at 200, which also holds byte 201, so that neighbour is rewritten
// and must come back with its old value.
TEST_F(XmsClientTest, WriteOfOneByteKeepsTheNextByte) {
    uint16_t h = filled_block();
    uint8_t b = 0x5A;
    ASSERT_EQ(xms_write(h, &b, 200, 1), 0);
    std::vector<uint8_t> block = block_bytes(h);
    EXPECT_EQ(block[200], 0x5A);
    EXPECT_EQ(block[201], fill(201));
    EXPECT_EQ(block[199], fill(199));
}

struct RefusedCase {
    const char* what;
    bool write;
    // Relative to a block of 1024 bytes, the size filled_block makes.
    uint32_t offset;
    uint16_t count;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class XmsRefused : public XmsClientTest, public ::testing::WithParamInterface<RefusedCase> {};

// For an odd count the even part goes first, so its refusal ends the write before the last word is
// touched: 31 bytes at 1000 start with a 30-byte move that would end at 1030.
TEST_P(XmsRefused, ReturnsMinusOneAndTouchesNothingOutside) {
    const RefusedCase& c = GetParam();
    uint16_t h = filled_block();
    std::vector<uint8_t> buf(c.count, 0xEE), src(c.count, 0x77);
    int rc = c.write ? xms_write(h, src.data(), c.offset, c.count)
                     : xms_read(h, buf.data(), c.offset, c.count);
    EXPECT_EQ(rc, -1);
    if (!c.write) {
        // The driver refused the first move, so nothing was delivered.
        EXPECT_EQ(buf, std::vector<uint8_t>(c.count, 0xEE));
    } else {
        std::vector<uint8_t> block = block_bytes(h);
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(block[i], fill(i)) << i;
    }
}

// A single byte at 1024 must fail even with the fallback for a last byte, since the word at 1023
// also ends past the block. The far offsets would wrap in 32 bits: 0xFFFFFFF0 + 32 gives 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmsRefused,
    ::testing::Values(RefusedCase{"read_across_end", false, 1000, 32},
                      RefusedCase{"read_at_end", false, 1024, 2},
                      RefusedCase{"read_1_at_end", false, 1024, 1},
                      RefusedCase{"read_far_after_end", false, 0xFFFFFFF0u, 32},
                      RefusedCase{"write_across_end", true, 1000, 32},
                      RefusedCase{"write_odd_across_end", true, 1000, 31},
                      RefusedCase{"write_1_at_end", true, 1024, 1},
                      RefusedCase{"write_far_after_end", true, 0xFFFFFFFFu, 3}),
    [](const auto& info) { return std::string(info.param.what); });

// No block is allocated in this test, so handle 31 belongs to nothing. The even read and the odd
// write must both pass on the driver's refusal.
TEST_F(XmsClientTest, UnknownHandleIsRefused) {
    uint8_t buf[4] = {};
    EXPECT_EQ(xms_read(31, buf, 0, 4), -1);
    EXPECT_EQ(xms_write(31, buf, 0, 3), -1);
}

}  // namespace
