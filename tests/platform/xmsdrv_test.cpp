// The extended-memory driver model: detection, the four functions, and the
// checks that keep a move inside its blocks.
#include "platform/xmsdrv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

namespace {

// The driver's configuration and blocks are global. Configuring before and after each test
// releases its blocks and undoes a changed capacity or an absent driver.
class XmsDriverTest : public ::testing::Test {
   protected:
    void SetUp() override { xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB); }
    void TearDown() override { xmsdrv_configure(true, XMSDRV_DEFAULT_CAPACITY_KB); }
};

// Makes one driver call the way a real-mode caller would: the function number goes in the high
// byte of AX, so 0x09 is passed as 0x0900. The driver answers in the same registers, with AX 0 for
// failure and the error code in the low byte of BX.
XmsRegs call(uint8_t function, uint16_t dx = 0, const void* si = nullptr) {
    XmsRegs regs;
    regs.ax = static_cast<uint16_t>(function << 8);
    regs.dx = dx;
    regs.si = si;
    xmsdrv_call(regs);
    return regs;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the test therefore carries on with whatever DX held.
uint16_t alloc_kb(uint16_t kb) {
    XmsRegs r = call(0x09, kb);
    EXPECT_EQ(r.ax, 1) << "allocating " << kb << " KiB";
    return r.dx;
}

// A move's offset field is 64 bits wide and, with handle 0, carries a host address instead of a
// position in a block.
uint64_t host(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Arguments run length, source handle and offset, then destination handle and offset. The
// descriptor is a local, which is enough because the driver has finished with it when the call
// returns.
XmsRegs move(uint32_t length, uint16_t sh, uint64_t so, uint16_t dh, uint64_t doff) {
    XmsMove mv{length, sh, so, dh, doff};
    return call(0x0B, 0, &mv);
}

TEST_F(XmsDriverTest, DetectionThroughInterrupt2F) {
    // Detection takes two steps: AX 0x4300 asks whether a driver is present, answered by 0x80 in
    // AL, and 0x4310 then fetches the entry point that later calls go through.
    Int2fRegs r;
    r.ax = 0x4300;
    xmsdrv_int2f(r);
    EXPECT_EQ(r.ax & 0xFF, 0x80);
    r.ax = 0x4310;
    xmsdrv_int2f(r);
    EXPECT_EQ(r.es_bx, &xmsdrv_call);
}

TEST_F(XmsDriverTest, AbsentDriverLeavesTheRegistersAlone) {
    xmsdrv_configure(false, XMSDRV_DEFAULT_CAPACITY_KB);
    Int2fRegs r;
    r.ax = 0x4300;
    xmsdrv_int2f(r);
    EXPECT_EQ(r.ax, 0x4300);
    r.ax = 0x4310;
    xmsdrv_int2f(r);
    EXPECT_EQ(r.es_bx, nullptr);
}

TEST_F(XmsDriverTest, QueryFreeFollowsAllocations) {
    xmsdrv_configure(true, 100);
    // With nothing allocated, the largest free block in AX and the total in DX are the same 100
    // KiB.
    XmsRegs r = call(0x08);
    EXPECT_EQ(r.ax, 100);
    EXPECT_EQ(r.dx, 100);
    uint16_t h = alloc_kb(30);
    EXPECT_EQ(call(0x08).ax, 70);
    EXPECT_EQ(call(0x0A, h).ax, 1);
    EXPECT_EQ(call(0x08).ax, 100);
}

TEST_F(XmsDriverTest, QueryFreeOfAFullDriverIsZeroWithItsError) {
    xmsdrv_configure(true, 8);
    alloc_kb(8);
    XmsRegs r = call(0x08);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx & 0xFF, XMSDRV_ERR_OUT_OF_MEMORY);
}

TEST_F(XmsDriverTest, QueryFreeBeyond64MiBReadsAsTheRegisterLimit) {
    // 100000 does not fit in 16 bits. Cutting it off would report 100000 - 65536 = 34464 KiB, so
    // the answer stops at 65535 instead.
    xmsdrv_configure(true, 100000);
    EXPECT_EQ(call(0x08).ax, 0xFFFF);
}

TEST_F(XmsDriverTest, AllocationRefusedBeyondCapacityAndHandles) {
    xmsdrv_configure(true, 10);
    XmsRegs r = call(0x09, 11);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx & 0xFF, XMSDRV_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(call(0x08).ax, 10) << "a refused request takes nothing";

    // Reconfiguring starts again with enough memory that one-KiB blocks use up the handles first,
    // which separates this error from running out of memory.
    xmsdrv_configure(true, 1000);
    std::vector<uint16_t> handles;
    for (int i = 0; i < XMSDRV_HANDLES; ++i) handles.push_back(alloc_kb(1));
    r = call(0x09, 1);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx & 0xFF, XMSDRV_ERR_OUT_OF_HANDLES);
    // Handles are distinct and never 0, which stands for conventional memory.
    for (size_t i = 0; i < handles.size(); ++i) {
        EXPECT_NE(handles[i], 0);
        for (size_t j = i + 1; j < handles.size(); ++j) EXPECT_NE(handles[i], handles[j]);
    }
    EXPECT_EQ(call(0x0A, handles[5]).ax, 1);
    EXPECT_EQ(call(0x09, 1).ax, 1) << "a freed handle can be issued again";
}

TEST_F(XmsDriverTest, FreeOfAnUnknownHandleFails) {
    // Only one block exists, so the neighbouring handle h + 1 was never issued. The other values
    // cover conventional memory, a number past the handle table and the largest register value.
    uint16_t h = alloc_kb(1);
    for (uint16_t bad :
         {uint16_t(0), uint16_t(h + 1), uint16_t(XMSDRV_HANDLES + 1), uint16_t(0xFFFF)}) {
        XmsRegs r = call(0x0A, bad);
        EXPECT_EQ(r.ax, 0) << bad;
        EXPECT_EQ(r.bx & 0xFF, XMSDRV_ERR_BAD_HANDLE) << bad;
    }
    EXPECT_EQ(call(0x0A, h).ax, 1);
    EXPECT_EQ(call(0x0A, h).ax, 0) << "freed twice";
}

TEST_F(XmsDriverTest, MovesRoundTripBetweenHostAndBlocks) {
    uint16_t a = alloc_kb(2);
    uint16_t b = alloc_kb(1);
    std::vector<uint8_t> in(512), out(512, 0xEE);
    // Since 37 is odd, any 256 consecutive bytes are all different, so a copy shifted by a few
    // bytes would not compare equal.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + 5);
    // The data goes host to a, a to b, then b to host, so each kind of move is used. The ranges
    // end at 1500 + 512 = 2012 of 2048 and 100 + 512 = 612 of 1024.
    EXPECT_EQ(move(512, 0, host(in.data()), a, 1500).ax, 1);
    EXPECT_EQ(move(512, a, 1500, b, 100).ax, 1);
    EXPECT_EQ(move(512, b, 100, 0, host(out.data())).ax, 1);
    EXPECT_EQ(in, out);
    // Length 0 succeeds and moves nothing, even at the block's end.
    EXPECT_EQ(move(0, a, 2048, 0, host(out.data())).ax, 1);
}

TEST_F(XmsDriverTest, FreshBlocksAreZero) {
    uint16_t a = alloc_kb(1);
    // The filler is nonzero so that bytes the move failed to write would show up.
    std::vector<uint8_t> out(1024, 0xEE);
    ASSERT_EQ(move(1024, a, 0, 0, host(out.data())).ax, 1);
    EXPECT_EQ(out, std::vector<uint8_t>(1024, 0));
}

struct RefusedMove {
    const char* what;
    uint32_t length;
    bool from_block;  // block to host, else host to block
    uint64_t block_offset;
    bool bad_handle;
    uint8_t error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of dumping
// its raw bytes.
void PrintTo(const RefusedMove& c, std::ostream* os) { *os << c.what; }

class XmsRefusedMoveTest : public XmsDriverTest,
                           public ::testing::WithParamInterface<RefusedMove> {};

TEST_P(XmsRefusedMoveTest, LeavesTheDestinationAlone) {
    const RefusedMove& c = GetParam();
    uint16_t h = alloc_kb(1);
    std::vector<uint8_t> host_bytes(64, 0x11), block_before(1024), block_after(1024);
    // The block can only be read through the driver, so valid moves take a snapshot before and
    // after the refused one.
    ASSERT_EQ(move(1024, h, 0, 0, host(block_before.data())).ax, 1);
    // No other block is allocated, so h + 7 names none.
    uint16_t used = c.bad_handle ? uint16_t(h + 7) : h;
    // The block is the source in one direction and the destination in the other, so the same bad
    // value must give the error code of the matching side.
    XmsRegs r = c.from_block ? move(c.length, used, c.block_offset, 0, host(host_bytes.data()))
                             : move(c.length, 0, host(host_bytes.data()), used, c.block_offset);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx & 0xFF, c.error);
    EXPECT_EQ(host_bytes, std::vector<uint8_t>(64, 0x11));
    ASSERT_EQ(move(1024, h, 0, 0, host(block_after.data())).ax, 1);
    EXPECT_EQ(block_before, block_after);
}

// Reading 4 bytes at 1022 would end at 1026, past the 1024-byte block. The far offset matters
// because 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would then look in range. Each name becomes
// part of a test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmsRefusedMoveTest,
    ::testing::Values(
        RefusedMove{"odd_length_read", 3, true, 0, false, XMSDRV_ERR_BAD_LENGTH},
        RefusedMove{"odd_length_write", 1, false, 0, false, XMSDRV_ERR_BAD_LENGTH},
        RefusedMove{"read_past_end", 4, true, 1022, false, XMSDRV_ERR_BAD_SOURCE_OFFSET},
        RefusedMove{"write_past_end", 4, false, 1022, false, XMSDRV_ERR_BAD_DEST_OFFSET},
        RefusedMove{"read_after_end", 2, true, 1025, false, XMSDRV_ERR_BAD_SOURCE_OFFSET},
        RefusedMove{"write_far_after_end", 2, false, 0xFFFFFFFFull, false,
                    XMSDRV_ERR_BAD_DEST_OFFSET},
        RefusedMove{"read_bad_handle", 2, true, 0, true, XMSDRV_ERR_BAD_SOURCE_HANDLE},
        RefusedMove{"write_bad_handle", 2, false, 0, true, XMSDRV_ERR_BAD_DEST_HANDLE}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(XmsDriverTest, MoveUpToTheLastByteIsAllowed) {
    uint16_t h = alloc_kb(1);
    uint8_t in[2] = {0xAB, 0xCD}, out[2] = {0, 0};
    // The end is exclusive: 1022 + 2 = 1024 equals the block's size and still fits.
    EXPECT_EQ(move(2, 0, host(in), h, 1022).ax, 1);
    EXPECT_EQ(move(2, h, 1022, 0, host(out)).ax, 1);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
}

TEST_F(XmsDriverTest, ZeroSizedBlockRefusesEveryNonEmptyMove) {
    // A request for 0 KiB succeeds and uses up a real handle, which has to be freed like any
    // other.
    uint16_t h = alloc_kb(0);
    uint8_t w[2] = {1, 2};
    EXPECT_EQ(move(2, 0, host(w), h, 0).ax, 0);
    EXPECT_EQ(move(0, 0, host(w), h, 0).ax, 1);
    EXPECT_EQ(call(0x0A, h).ax, 1);
}

TEST_F(XmsDriverTest, UnknownFunctionIsNotImplemented) {
    XmsRegs r = call(0x42);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx & 0xFF, XMSDRV_ERR_NOT_IMPLEMENTED);
}

TEST_F(XmsDriverTest, ConfigureReleasesEveryBlock) {
    xmsdrv_configure(true, 4);
    // The block takes the whole capacity, so the 4 KiB reported free afterwards can only come from
    // its release.
    uint16_t h = alloc_kb(4);
    xmsdrv_configure(true, 4);
    EXPECT_EQ(call(0x08).ax, 4);
    EXPECT_EQ(call(0x0A, h).ax, 0) << "the old handle is gone";
}

}  // namespace
