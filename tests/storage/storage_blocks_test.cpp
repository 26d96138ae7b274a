// Storage blocks over both kinds of memory: the table, reads and writes by
// 32-bit offset, whole-file loads and saves, and the free memory figure.
#include "storage/storage_blocks.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "platform/farheap.h"
#include "platform/xmsdrv.h"
#include "storage/xms_client.h"
#include "storage_test_support.h"
#include "xms_spy.h"

namespace {

// A multiple of 1 KiB, so both kinds of block end at the same byte.
constexpr uint32_t BLOCK = 200704;

// Runs its tests once per kind of memory. With the parameter true the driver is present and blocks
// must come from extended memory; with false it is absent and they must come from the far heap.
// The expected contents and return values are the same for both.
class StorageKindTest : public StorageTest, public ::testing::WithParamInterface<bool> {
   protected:
    bool xms() const { return GetParam(); }
    uint16_t kind() const { return xms() ? STORAGE_XMS : STORAGE_HEAP; }

    // A BLOCK-byte block filled with the test pattern.
    int16_t patterned_block() {
        // Storage is started here, so a test that calls this helper must not start it itself.
        // Nothing is allocated yet, so the block lands in slot 0.
        start_storage(xms());
        int16_t h = fstore_alloc(BLOCK);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(storage_table[0].kind, kind());
        std::string bytes = pattern_bytes(0, BLOCK);
        // fstore_write takes a 16-bit count, so the 200704 bytes go in pieces: four of 50000 and a
        // last one of 704 at offset 200000.
        for (uint32_t at = 0; at < BLOCK; at += 50000) {
            uint32_t n = BLOCK - at < 50000 ? BLOCK - at : 50000;
            EXPECT_EQ(fstore_write(h, bytes.data() + at, at, static_cast<uint16_t>(n)), 0);
        }
        return h;
    }
};

// Becomes the suffix of the test name, where gtest allows only letters, digits and underscores.
std::string kind_name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Xms" : "FarHeap";
}

struct Range {
    const char* what;
    uint32_t offset;
    uint16_t count;
};

// Ranges chosen around the places where an access may have to be split: 65520, the size of one
// load pass, and 65536, where a 16-bit offset runs out. For example 65504 + 32 ends at 65536 and
// so spans 65520, while 65535 + 3 spans 65536 with an odd start and an odd count. The last entry
// starts exactly at the block's end, which is allowed because it moves nothing.
const Range INSIDE[] = {
    {"start", 0, 32},
    {"glyph_sized_odd", 33, 31},
    {"up_to_chunk_edge", 65488, 32},
    {"across_chunk_edge", 65504, 32},
    {"across_64k", 65520, 32},
    {"odd_across_64k", 65535, 3},
    {"one_byte_at_64k", 65536, 1},
    {"long_odd_run", 70001, 65535},
    {"last_32", BLOCK - 32, 32},
    {"last_31", BLOCK - 31, 31},
    {"last_byte", BLOCK - 1, 1},
    {"empty_at_end", BLOCK, 0},
};

// Keeps a copy of what the block should hold in expected and updates it with each write. The
// ranges overlap, so a read is checked against that copy and not against the fresh pattern: bytes
// 65504 to 65519 have already been inverted by the case before "across_chunk_edge".
TEST_P(StorageKindTest, WriteThenReadInsideTheBlock) {
    int16_t h = patterned_block();
    std::vector<uint8_t> expected(BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) expected[i] = pattern_byte(i);
    for (const Range& r : INSIDE) {
        SCOPED_TRACE(r.what);
        // The extra last byte of out is a guard. An odd count may travel as whole words, and the
        // guard shows if the spare byte of the last word reaches the caller.
        std::vector<uint8_t> in(r.count), out(r.count + 1, 0xEE);
        // The inverted pattern differs from the pattern in every bit, so a write that went missing
        // cannot pass as one that worked.
        for (uint32_t i = 0; i < r.count; ++i)
            in[i] = static_cast<uint8_t>(~pattern_byte(r.offset + i));
        // Reading first gives the pattern that is there.
        ASSERT_EQ(fstore_read(h, out.data(), r.offset, r.count), 0);
        for (uint32_t i = 0; i < r.count; ++i) ASSERT_EQ(out[i], expected[r.offset + i]) << i;
        EXPECT_EQ(out[r.count], 0xEE) << "one byte too many delivered";

        ASSERT_EQ(fstore_write(h, in.data(), r.offset, r.count), 0);
        // With a count of zero the vector is empty and its data() may be null, which memcpy must
        // not be given even for zero bytes.
        if (r.count != 0) std::memcpy(expected.data() + r.offset, in.data(), r.count);
        ASSERT_EQ(fstore_read(h, out.data(), r.offset, r.count), 0);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    }
    // Compares the whole block, which catches an odd write that spoils the byte next to its range.
    EXPECT_EQ(block_contents(h, BLOCK), expected) << "bytes outside the written ranges changed";
}

// The last two entries would look valid if offset and count were added in 32 bits: 0xFFFFFFF0 + 32
// wraps to 16 and 0xFFFFFFFF + 2 wraps to 1. A count of zero does not excuse an offset beyond the
// end, so BLOCK + 1 is refused where BLOCK itself is accepted.
const Range OUTSIDE[] = {
    {"one_at_end", BLOCK, 1},
    {"two_at_end", BLOCK, 2},
    {"across_end", BLOCK - 16, 32},
    {"odd_across_end", BLOCK - 15, 31},
    {"long_across_end", BLOCK - 100, 65535},
    {"after_end", BLOCK + 1000, 16},
    {"empty_after_end", BLOCK + 1, 0},
    {"near_4g", 0xFFFFFFF0u, 32},
    {"last_offset", 0xFFFFFFFFu, 2},
};

TEST_P(StorageKindTest, ReachingPastTheBlockIsRefused) {
    int16_t h = patterned_block();
    for (const Range& r : OUTSIDE) {
        SCOPED_TRACE(r.what);
        // One byte more than the count keeps both buffers non-empty, so the zero-length case still
        // passes a real pointer and is refused for its offset.
        std::vector<uint8_t> out(r.count + 1, 0xEE), in(r.count + 1, 0x42);
        EXPECT_EQ(fstore_read(h, out.data(), r.offset, r.count), -1);
        // A refused read delivers nothing, not even the part that lies inside the block, such as
        // the first 16 bytes of "across_end".
        EXPECT_EQ(out, std::vector<uint8_t>(r.count + 1, 0xEE));
        EXPECT_EQ(fstore_write(h, in.data(), r.offset, r.count), -1);
    }
    // Checked once after the whole set of refused writes: a write that stored its valid front part
    // before failing would show as 0x42 bytes near the block's end.
    std::vector<uint8_t> expected(BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) expected[i] = pattern_byte(i);
    EXPECT_EQ(block_contents(h, BLOCK), expected);
}

TEST_P(StorageKindTest, FreeSlotsAndBadHandlesAreRefused) {
    start_storage(xms());
    uint8_t buf[4] = {1, 2, 3, 4};
    // Handles 0 and 9 are the first and last slots of the table and are free here; the other four
    // lie outside it, at its edges and at the limits of int16_t.
    for (int16_t h :
         {int16_t(0), int16_t(9), int16_t(-1), int16_t(10), int16_t(32767), int16_t(-32768)}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(fstore_free(h), -1);
        EXPECT_EQ(fstore_read(h, buf, 0, 4), -1);
        EXPECT_EQ(fstore_write(h, buf, 0, 4), -1);
    }
    int16_t h = fstore_alloc(64);
    ASSERT_EQ(h, 0);
    EXPECT_EQ(fstore_free(h), 0);
    // The first free marks the slot STORAGE_FREE, and that mark is what makes a second free of the
    // same handle fail.
    EXPECT_EQ(fstore_free(h), -1) << "freed twice";
    EXPECT_EQ(fstore_read(h, buf, 0, 4), -1);
    EXPECT_EQ(storage_table[0].kind, STORAGE_FREE);
}

TEST_P(StorageKindTest, TenBlocksThenNoneWithoutTouchingMemory) {
    start_storage(xms());
    for (int16_t i = 0; i < STORAGE_SLOTS; ++i) {
        EXPECT_EQ(fstore_alloc(1000), i);
        EXPECT_EQ(storage_table[i].kind, kind());
    }
    // Both figures are taken with the table already full, so the eleventh request must fail
    // without claiming memory that no slot could record.
    uint32_t heap_before = farheap_free_bytes();
    uint32_t xms_before = xms() ? xms_query_free() : 0;
    EXPECT_EQ(fstore_alloc(1000), -1);
    EXPECT_EQ(farheap_free_bytes(), heap_before);
    if (xms()) {
        EXPECT_EQ(xms_query_free(), xms_before);
    }
}

TEST_P(StorageKindTest, FreedSlotIsTakenAgainAndItsMemoryReturned) {
    start_storage(xms());
    uint32_t heap_start = farheap_free_bytes();
    uint32_t xms_start = xms() ? xms_query_free() : 0;
    ASSERT_EQ(fstore_alloc(5000), 0);
    ASSERT_EQ(fstore_alloc(5000), 1);
    ASSERT_EQ(fstore_alloc(5000), 2);
    EXPECT_EQ(fstore_free(1), 0);
    EXPECT_EQ(storage_table[1].kind, STORAGE_FREE);
    // The lowest free slot is taken first: slot 1 is reused although slot 3 is also free, and the
    // next request gets 3. The new block is larger than the one freed, so the slot cannot simply
    // have kept its old memory.
    EXPECT_EQ(fstore_alloc(7000), 1);
    EXPECT_EQ(fstore_alloc(10), 3);
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(fstore_free(i), 0);
    // Equal totals show that the block that lived in slot 1 first was returned as well as its
    // successor.
    EXPECT_EQ(farheap_free_bytes(), heap_start);
    if (xms()) {
        EXPECT_EQ(xms_query_free(), xms_start);
    }
}

// Load a file of size bytes (the pattern from 1000 on) into a patterned
// block at offset; the block must hold the file there and the pattern
// everywhere else.
struct LoadCase {
    const char* what;
    // The save test uses the same table and takes this as the length of the range to write out.
    uint32_t file_size;
    uint32_t offset;
};

// Sizes sit around the 65520-byte pass: one byte short of it, exactly one, one over, and two
// passes with and without a further byte. The final entry starts at 135167 and ends on the block's
// last byte.
const LoadCase LOADS[] = {
    {"empty", 0, 0},
    {"one_byte", 1, 0},
    {"odd_at_odd_offset", 333, 77},
    {"one_short_of_chunk", 65519, 0},
    {"one_chunk", 65520, 0},
    {"one_past_chunk", 65521, 0},
    {"two_chunks", 131040, 3},
    {"font_sized", 131041, 1000},
    {"up_to_the_end", 65537, BLOCK - 65537},
};

// The loads pile up in one block, and expected follows them, so each comparison also proves that a
// later load left the earlier results outside its own range alone.
TEST_P(StorageKindTest, LoadPutsTheFileAtTheOffset) {
    int16_t h = patterned_block();
    std::vector<uint8_t> expected(BLOCK);
    for (uint32_t i = 0; i < BLOCK; ++i) expected[i] = pattern_byte(i);
    for (const LoadCase& c : LOADS) {
        SCOPED_TRACE(c.what);
        // The starting index depends on the size, so the files differ from one another and a load
        // that did nothing does not match by luck.
        std::string file = pattern_bytes(1000 + c.file_size, c.file_size);
        write_file("song.bin", file);
        // Measured after the block was allocated, because in the far-heap run the block itself
        // comes out of the same pool.
        uint32_t heap_before = farheap_free_bytes();
        ASSERT_EQ(fstore_load_file("song.bin", h, c.offset, c.file_size), 0);
        EXPECT_EQ(farheap_free_bytes(), heap_before) << "the bounce buffer was kept";
        std::memcpy(expected.data() + c.offset, file.data(), c.file_size);
        ASSERT_EQ(block_contents(h, BLOCK), expected);
    }
}

// The length argument decides how much is loaded, not the file's size. The 70000 bytes take a pass
// of 65520 and one of 4480, and the second must stop there although the file goes on.
TEST_P(StorageKindTest, LoadOfTheFirstBytesOfALongerFile) {
    int16_t h = patterned_block();
    write_file("long.bin", pattern_bytes(5, 100000));
    ASSERT_EQ(fstore_load_file("long.bin", h, 0, 70000), 0);
    std::vector<uint8_t> got = block_contents(h, BLOCK);
    for (uint32_t i = 0; i < 70000; ++i) ASSERT_EQ(got[i], pattern_byte(5 + i)) << i;
    for (uint32_t i = 70000; i < BLOCK; ++i) ASSERT_EQ(got[i], pattern_byte(i)) << i;
}

// The file holds 70000 bytes and 140000 are asked for. The first pass gets its 65520; the second
// wants as many again but finds 4480, so the load fails. Callers must therefore expect a failed
// load to have changed the front of the range.
TEST_P(StorageKindTest, ShortFileFailsInThePassThatComesUpShort) {
    int16_t h = patterned_block();
    write_file("short.bin", pattern_bytes(9, 70000));
    uint32_t heap_before = farheap_free_bytes();
    EXPECT_EQ(fstore_load_file("short.bin", h, 0, 140000), -1);
    EXPECT_EQ(farheap_free_bytes(), heap_before);
    EXPECT_EQ(storage_table[h].kind, kind()) << "the block is kept";
    std::vector<uint8_t> got = block_contents(h, BLOCK);
    // The first pass landed; nothing of the short second one did.
    for (uint32_t i = 0; i < FSTORE_CHUNK; ++i) ASSERT_EQ(got[i], pattern_byte(9 + i)) << i;
    for (uint32_t i = FSTORE_CHUNK; i < BLOCK; ++i) ASSERT_EQ(got[i], pattern_byte(i)) << i;
}

TEST_P(StorageKindTest, LoadFailuresReleaseTheBuffer) {
    int16_t h = patterned_block();
    write_file("big.bin", pattern_bytes(0, 4000));
    uint32_t heap_before = farheap_free_bytes();
    struct Case {
        const char* what;
        const char* name;
        int16_t handle;
        uint32_t offset;
        uint32_t length;
    } cases[] = {
        {"missing_file", "nothing.bin", h, 0, 10},
        {"free_slot", "big.bin", 5, 0, 10},
        {"past_the_block", "big.bin", h, BLOCK - 3000, 4000},
        {"offset_after_the_block", "big.bin", h, BLOCK + 1, 0},
        {"directory", ".", h, 0, 10},
    };
    // The failures arise at different points: a file that is not there, a slot never allocated, a
    // range running 1000 bytes over the end, an empty range starting beyond the end, and a
    // directory in place of a file. Whichever point is reached, the far heap must be back at its
    // earlier figure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fstore_load_file(c.name, c.handle, c.offset, c.length), -1);
        EXPECT_EQ(farheap_free_bytes(), heap_before);
    }
}

TEST_P(StorageKindTest, SaveWritesTheRangeToAFile) {
    int16_t h = patterned_block();
    for (const LoadCase& c : LOADS) {
        SCOPED_TRACE(c.what);
        // The old file is longer than some of the saved ranges, so a save that overwrote without
        // truncating would leave a tail. The empty case must leave a file of zero bytes.
        write_file("out.bin", "old contents that must go");
        uint32_t heap_before = farheap_free_bytes();
        ASSERT_EQ(fstore_save_file("out.bin", h, c.offset, c.file_size), 0);
        EXPECT_EQ(farheap_free_bytes(), heap_before);
        // Saving does not alter the block, so the pattern at the same offset is the expected file
        // in each case.
        EXPECT_EQ(read_file("out.bin"), pattern_bytes(c.offset, c.file_size));
    }
}

// A whole block goes through several passes each way: three of 65520 bytes and a rest of 4144.
// Loading into a second block means the bytes can only have come from the file.
TEST_P(StorageKindTest, SaveThenLoadRoundTrip) {
    int16_t h = patterned_block();
    ASSERT_EQ(fstore_save_file("copy.bin", h, 0, BLOCK), 0);
    ASSERT_EQ(fstore_alloc(BLOCK), 1);
    ASSERT_EQ(fstore_load_file("copy.bin", 1, 0, BLOCK), 0);
    EXPECT_EQ(block_contents(1, BLOCK), block_contents(h, BLOCK));
}

TEST_P(StorageKindTest, SaveFailures) {
    int16_t h = patterned_block();
    uint32_t heap_before = farheap_free_bytes();
    EXPECT_EQ(fstore_save_file("no/such/folder/x.bin", h, 0, 10), -1);
    EXPECT_EQ(fstore_save_file("free.bin", 4, 0, 10), -1);
    // Ten bytes remain at that offset and eleven are asked for, so this range misses by a single
    // byte.
    EXPECT_EQ(fstore_save_file("past.bin", h, BLOCK - 10, 11), -1);
    EXPECT_EQ(farheap_free_bytes(), heap_before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StorageKindTest, ::testing::Values(true, false), kind_name);

TEST_F(StorageTest, InitFindsTheDriverOrNot) {
    start_storage(false);
    EXPECT_EQ(xms_present, 0);
    EXPECT_EQ(xms_entry, nullptr);
    start_storage(true);
    EXPECT_EQ(xms_present, 1);
    EXPECT_NE(xms_entry, nullptr);
}

// Extended memory is tried first for each request, not given up after one failure. Of the 8 KiB,
// the first block takes 4; 8192 bytes do not fit in the rest and go to the far heap; the next 4096
// fit exactly; after that even one byte needs the far heap.
TEST_F(StorageTest, BlocksFallBackToTheFarHeapWhenExtendedMemoryCannot) {
    start_storage(true, 8);
    EXPECT_EQ(fstore_alloc(4096), 0);
    EXPECT_EQ(storage_table[0].kind, STORAGE_XMS);
    EXPECT_EQ(fstore_alloc(8192), 1) << "larger than what is left";
    EXPECT_EQ(storage_table[1].kind, STORAGE_HEAP);
    EXPECT_EQ(fstore_alloc(4096), 2);
    EXPECT_EQ(storage_table[2].kind, STORAGE_XMS);
    EXPECT_EQ(fstore_alloc(1), 3) << "extended memory is full";
    EXPECT_EQ(storage_table[3].kind, STORAGE_HEAP);
}

TEST_F(StorageTest, BothFontsFitInEitherKindOfMemory) {
    for (bool xms : {true, false}) {
        SCOPED_TRACE(xms);
        start_storage(xms);
        int16_t gb = fstore_alloc(282752);
        int16_t asc = fstore_alloc(4096);
        EXPECT_EQ(gb, 0);
        EXPECT_EQ(asc, 1);
        EXPECT_EQ(storage_table[0].kind, xms ? STORAGE_XMS : STORAGE_HEAP);
        EXPECT_EQ(fstore_free(gb), 0);
        EXPECT_EQ(fstore_free(asc), 0);
        // Drops the flag the first round set, so the round without a driver starts with it at
        // zero, as SetUp leaves it.
        xms_present = 0;
    }
}

struct MarginCase {
    uint32_t size;
    uint32_t free_beyond;  // free far heap minus size
    // True when at least 65535 bytes of far heap would stay free after the request.
    bool accepted;
};

void PrintTo(const MarginCase& c, std::ostream* os) {
    *os << c.size << " bytes with " << c.free_beyond << " to spare";
}

class StorageMarginTest : public StorageTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(StorageMarginTest, FarHeapKeepsItsMargin) {
    const MarginCase& c = GetParam();
    start_storage(false);
    // Nothing has been allocated yet, so the capacity is also the free figure that fstore_alloc
    // will see.
    farheap_set_capacity(c.size + c.free_beyond);
    ASSERT_EQ(farheap_free_bytes(), c.size + c.free_beyond);
    int16_t h = fstore_alloc(c.size);
    if (c.accepted) {
        EXPECT_EQ(h, 0);
        EXPECT_EQ(storage_table[0].kind, STORAGE_HEAP);
    } else {
        EXPECT_EQ(h, -1);
        EXPECT_EQ(storage_table[0].kind, STORAGE_FREE);
        // A refusal must leave the heap as it was, with no block taken and then forgotten.
        EXPECT_EQ(farheap_free_bytes(), c.size + c.free_beyond);
    }
}

// Both sides of the limit, for a small and a large size: 10000 bytes are refused with 75534 free
// and granted with 75535.
INSTANTIATE_TEST_SUITE_P(Sizes, StorageMarginTest,
                         ::testing::Values(MarginCase{10000, 65534, false},
                                           MarginCase{10000, 65535, true},
                                           MarginCase{282752, 65534, false},
                                           MarginCase{282752, 65535, true},
                                           MarginCase{1, 65535, true},
                                           // A zero-byte request gets no far-heap block.
                                           MarginCase{0, 100000, false}));

// Adding the 65535-byte margin to these sizes in 32 bits would wrap to 65534 and to 0, which would
// make them look small enough to grant.
TEST_F(StorageTest, HugeRequestDoesNotWrapPastTheMargin) {
    start_storage(false);
    EXPECT_EQ(fstore_alloc(0xFFFFFFFFu), -1);
    EXPECT_EQ(fstore_alloc(0xFFFF0001u), -1);
    EXPECT_EQ(storage_table[0].kind, STORAGE_FREE);
}

TEST_F(StorageTest, ExtendedBlockTheDriverWillNotFreeStaysInItsSlot) {
    start_storage(true);
    ASSERT_EQ(fstore_alloc(2048), 0);
    uint16_t handle = storage_table[0].xms_handle;
    // Installed after the allocation, so the slot holds a real handle and just the free is made to
    // fail. Function 0x0A is the driver call that xms_free makes.
    xms_spy_install();
    xms_spy.refuse_function = 0x0A;
    EXPECT_EQ(fstore_free(0), -1);
    EXPECT_EQ(storage_table[0].kind, STORAGE_XMS);
    // The handle has to survive the failed free, since the retry below needs it to release the
    // block.
    EXPECT_EQ(storage_table[0].xms_handle, handle);
    EXPECT_EQ(fstore_alloc(10), 1) << "the slot is still taken";
    xms_spy.refuse_function = -1;
    EXPECT_EQ(fstore_free(0), 0);
    EXPECT_EQ(storage_table[0].kind, STORAGE_FREE);
}

// The passes a load makes, seen as the moves it sends to the driver.
struct PassCase {
    uint32_t file_size;
    std::vector<uint32_t> write_lengths;  // host-to-block moves
    std::vector<uint32_t> read_lengths;   // block-to-host moves (odd tails)
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.file_size << "-byte file"; }

class StoragePassTest : public StorageTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(StoragePassTest, LoadMovesAtMostOneChunkPerPass) {
    const PassCase& c = GetParam();
    start_storage(true);
    ASSERT_EQ(fstore_alloc(200000), 0);
    write_file("f.bin", pattern_bytes(0, c.file_size));
    xms_spy_install();
    ASSERT_EQ(fstore_load_file("f.bin", 0, 0, c.file_size), 0);
    std::vector<uint32_t> writes, reads;
    // Handle 0 in a move stands for host memory, so a non-zero destination handle marks a move
    // into the block.
    for (const XmsMove& m : xms_spy_moves()) (m.dest_handle ? writes : reads).push_back(m.length);
    EXPECT_EQ(writes, c.write_lengths);
    EXPECT_EQ(reads, c.read_lengths);
    // Takes the spy out again, so the check below reads the block straight through the driver.
    xms_entry = &xmsdrv_call;
    std::vector<uint8_t> got = block_contents(0, c.file_size);
    EXPECT_EQ(std::string(got.begin(), got.end()), pattern_bytes(0, c.file_size));
}

// A full pass is followed by another, so exact multiples of 65520 end in a move of length 0. A
// single left-over byte travels as a word: for 65521 the word is read from the block, its first
// byte replaced, and the word written back, giving one 2-byte read and one 2-byte write. Three
// left-over bytes, as in 131043, add a plain 2-byte write before that.
INSTANTIATE_TEST_SUITE_P(Sizes, StoragePassTest,
                         ::testing::Values(PassCase{0, {0}, {}}, PassCase{4096, {4096}, {}},
                                           PassCase{65520, {65520, 0}, {}},
                                           PassCase{65521, {65520, 2}, {2}},
                                           PassCase{131040, {65520, 65520, 0}, {}},
                                           PassCase{131043, {65520, 65520, 2, 2}, {2}}));

struct FreeMemoryCase {
    const char* what;
    bool xms;
    // Configured even when xms is false, so a case can give an absent driver a capacity that must
    // be ignored.
    uint32_t xms_kb;
    uint32_t heap;
    uint32_t expected;
};

void PrintTo(const FreeMemoryCase& c, std::ostream* os) { *os << c.what; }

class StorageFreeMemoryTest : public StorageTest,
                              public ::testing::WithParamInterface<FreeMemoryCase> {};

// The result is the larger of two figures, not their sum: the driver's free memory, and the far
// heap less its 65535-byte margin, taken as 0 when the heap is no larger than the margin.
TEST_P(StorageFreeMemoryTest, LargestBlockOnOffer) {
    const FreeMemoryCase& c = GetParam();
    start_storage(c.xms, c.xms_kb);
    farheap_set_capacity(c.heap);
    EXPECT_EQ(fstore_free_memory(), c.expected);
}

// With 589824 bytes of heap the far-heap figure is 524289, which beats 100 KiB of extended memory
// but not 16 MiB. In "equal" both sides come to 1024.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageFreeMemoryTest,
    ::testing::Values(FreeMemoryCase{"heap_only", false, 0, 589824, 589824 - 65535},
                      FreeMemoryCase{"extended_is_larger", true, 16384, 589824, 16777216},
                      FreeMemoryCase{"heap_is_larger", true, 100, 589824, 589824 - 65535},
                      FreeMemoryCase{"heap_within_margin", false, 0, 65535, 0},
                      FreeMemoryCase{"heap_one_past_margin", false, 0, 65536, 1},
                      FreeMemoryCase{"small_heap_small_xms", true, 1, 65535, 1024},
                      FreeMemoryCase{"equal", true, 1, 65535 + 1024, 1024},
                      // An absent driver's capacity does not count.
                      FreeMemoryCase{"absent_driver", false, 16384, 100000, 100000 - 65535}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StorageTest, FreeMemoryFollowsAllocations) {
    start_storage(true, 1000);
    // Leaves the far heap offering 34465 bytes, well below the extended figures, so the results
    // follow the driver's free memory.
    farheap_set_capacity(100000);
    ASSERT_EQ(fstore_alloc(300 * 1024), 0);
    EXPECT_EQ(fstore_free_memory(), 700u * 1024u);
    ASSERT_EQ(fstore_free(0), 0);
    EXPECT_EQ(fstore_free_memory(), 1000u * 1024u);
}

}  // namespace
