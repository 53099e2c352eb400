/*
 * Checks the chunk layout that the kdata writer produces and the ChunkFile reader reads back. Each
 * chunk is an 8-byte header, a little-endian id and then a little-endian payload size, followed by
 * the payload. Fixtures are built in memory with ByteWriter, written into a temporary folder and
 * opened by path, so every ChunkFileTell offset counts from the start of that file. Most tests
 * drive the reader the way a loader does, header by header. They check that a size that does not
 * fit the file or the chunk leaves the file failed, after which reads return 0, while a clean end
 * between chunks does not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/chunk_file.h"
#include "support/test_support.h"
#include "tools/kdata/chunk_writer.h"

namespace {

using kdata::ByteWriter;

// Turns a brace list into a vector so expected bytes compare directly with a writer's Data().
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list) { return list; }

// Writes the fixture and opens it.
void OpenFixture(test::TempFolder& folder, ChunkFile& cf, const std::vector<uint8_t>& bytes) {
    folder.Write("data/test.csf", bytes);
    // An ASSERT inside a void helper returns only from the helper, so the calling test goes on
    // with an unopened ChunkFile if this fails.
    ASSERT_TRUE(ChunkFileOpen(cf, "data/test.csf", "rb"));
}

TEST(ChunkWriter, LaysOutHeadersChunksAndStridedElements) {
    ByteWriter w;
    const uint8_t payload[] = {0xAA, 0xBB, 0xCC};
    // Id 0x01020304 appears as 04 03 02 01 because both header words are little-endian; the size
    // word holds the payload length 3.
    kdata::WriteChunk(w, 0x01020304, payload, 3);
    // Elements of 2 bytes taken every 3 bytes: 11 22 | 44 55.
    const uint8_t spread[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // Takes 2-byte elements, 2 of them, every 3 bytes of the source, so the header size is 2 * 2 =
    // 4, not the 6 source bytes.
    kdata::WriteStridedChunk(w, 7, spread, 2, 2, 3);
    // BeginChunk returns where the header went so EndChunk can patch in the size once the payload
    // length, here 1, is known.
    const size_t at = kdata::BeginChunk(w, 9);
    w.U8(0xEE);
    kdata::EndChunk(w, at);
    // With a null source none of these three calls writes anything, not even a header, which is
    // why the expected bytes end at 0xEE.
    kdata::WriteChunk(w, 5, nullptr, 4);           // nothing: no data
    kdata::WriteStridedChunk(w, 5, nullptr, 4, 2, 4);
    kdata::WriteChunkBytes(w, nullptr, 4);
    EXPECT_EQ(w.Data(), Bytes({0x04, 0x03, 0x02, 0x01, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC,  //
                               7, 0, 0, 0, 4, 0, 0, 0, 0x11, 0x22, 0x44, 0x55,       //
                               9, 0, 0, 0, 1, 0, 0, 0, 0xEE}));
    // Three 8-byte headers: 3 * 8 = 24.
    EXPECT_EQ(kdata::ChunkHeadersSize(3), 24u);

    ByteWriter u;
    // The UBFC marker is written as a chunk header of size 0 with no payload.
    kdata::WriteUbfcHeader(u);
    EXPECT_EQ(u.Data(), Bytes({'U', 'B', 'F', 'C', 0, 0, 0, 0}));
}

// The loop every file reader runs: check "UBFC", then dispatch on ids, skip the rest.
TEST(ChunkFile, ReadsAWellFormedFileTheWayLoadersDo) {
    test::TempFolder folder;
    ByteWriter w;
    kdata::WriteUbfcHeader(w);
    kdata::WriteChunkHeader(w, 2, 4);
    w.U32(2);
    kdata::WriteChunkHeader(w, 0x777, 5);  // unknown: skipped by its size
    w.Zeros(5);
    const char names[2][8] = {"stone", "grass"};
    kdata::WriteChunk(w, 3, names, sizeof names);
    const uint32_t pairs[4] = {10, 11, 20, 21};
    kdata::WriteStridedChunk(w, 4, pairs, 4, 2, 8);  // the first word of each pair: 10, 20

    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    uint32_t id = 0, size = 0;
    // The first header must be the UBFC marker; 4 is the result the loop below takes as a complete
    // header.
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    EXPECT_EQ(id, ChunkIdUbfc);

    uint32_t count = 0;
    char read[2][8] = {};
    uint32_t spread[4] = {};
    int dispatched = 0;
    // The loop stops on any other result, both at the end of the file and on damage;
    // ChunkFileFailed afterwards tells the two apart.
    while (ChunkFileReadHeader(cf, id, size) == 4) {
        ASSERT_TRUE(ChunkFilePayloadFits(cf));
        // ReadIf reads only when the current chunk has the given id, so the chain tries each known
        // id in turn and falls through to a skip.
        if (ChunkFileReadIf(cf, 2, &count, 4)) {
            ++dispatched;
        } else if (id == 3 && size == sizeof read && ChunkFileReadIf(cf, 3, read, size)) {
            ++dispatched;
        } else if (ChunkFileReadStridedIf(cf, 4, spread, 4, 2, 8)) {
            ++dispatched;
        } else {
            ASSERT_EQ(ChunkFileSkip(cf, size), 1);
        }
    }
    EXPECT_FALSE(ChunkFileFailed(cf));
    EXPECT_EQ(dispatched, 3);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(read[1], "grass");
    EXPECT_EQ(spread[0], 10u);
    EXPECT_EQ(spread[1], 0u);
    EXPECT_EQ(spread[2], 20u);
    // Once every chunk is consumed, the position equals the file length.
    EXPECT_EQ(ChunkFileTell(cf), int64_t(w.Size()));
    ChunkFileClose(cf);
    // Closing resets the position to 0.
    EXPECT_EQ(ChunkFileTell(cf), 0);
}

TEST(ChunkFile, OpensThroughTheResolver) {
    test::TempFolder folder;
    folder.Write("data/models/Sky.cmf", Bytes({'U', 'B', 'F', 'C', 0, 0, 0, 0}));
    ChunkFile cf;
    // A differently cased name with backslashes still resolves to data/models/Sky.cmf.
    EXPECT_TRUE(ChunkFileOpen(cf, "DATA\\models\\sky.CMF", "rb"));
    EXPECT_FALSE(ChunkFileOpen(cf, "data/models/missing.cmf", "rb"));
    // A path that climbs out of the folder with .. does not open.
    EXPECT_FALSE(ChunkFileOpen(cf, "../outside.cmf", "rb"));
}

TEST(ChunkFile, EveryOperationIsInertWithoutAFile) {
    ChunkFile cf;
    uint32_t id = 9, size = 9;
    char buffer[8];
    // A default ChunkFile has no file: the header read returns 0 and sets size, which started at
    // 9, to 0.
    EXPECT_EQ(ChunkFileReadHeader(cf, id, size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(ChunkFileRead(cf, buffer, 4), 0);
    EXPECT_EQ(ChunkFileReadStrided(cf, buffer, 2, 2, 4), 0);
    EXPECT_EQ(ChunkFileReadIf(cf, 0, buffer, 4), 0);
    EXPECT_EQ(ChunkFileReadStridedIf(cf, 0, buffer, 2, 2, 4), 0);
    EXPECT_EQ(ChunkFileTell(cf), 0);
    EXPECT_EQ(ChunkFileSkip(cf, 4), 0);
    EXPECT_EQ(ChunkFileUnreadHeader(cf), 0);
    // ReadPayload reports -1 here, not the 0 the other reads return.
    EXPECT_EQ(ChunkFileReadPayload(cf, buffer, sizeof buffer), -1);
    EXPECT_EQ(ChunkFileRemaining(cf), 0);
    // None of these calls marks the file as failed.
    EXPECT_FALSE(ChunkFileFailed(cf));
    ChunkFileClose(cf);
}

TEST(ChunkFile, SizeZeroChunkHasNoPayloadAndTheNextHeaderIsTheEnd) {
    test::TempFolder folder;
    ByteWriter w;
    kdata::WriteChunkHeader(w, 0x1003, 0);
    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    uint32_t id = 0, size = 1;
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    EXPECT_EQ(size, 0u);
    char buffer[4];
    // A zero-size payload reads as 0 bytes, not the -1 of a payload that does not fit the buffer.
    EXPECT_EQ(ChunkFileReadPayload(cf, buffer, sizeof buffer), 0);
    EXPECT_EQ(ChunkFileReadHeader(cf, id, size), 0);
    EXPECT_FALSE(ChunkFileFailed(cf));  // a clean end is not damage
}

TEST(ChunkFile, ReadIfUnderAnotherIdLeavesThePosition) {
    test::TempFolder folder;
    ByteWriter w;
    kdata::WriteChunkHeader(w, 5, 8);
    w.U32(1), w.U32(2);
    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    uint32_t id, size;
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    uint32_t value[2] = {77, 77};
    EXPECT_EQ(ChunkFileReadIf(cf, 6, value, 8), 0);
    EXPECT_EQ(ChunkFileReadStridedIf(cf, 6, value, 4, 2, 4), 0);
    // After the 8-byte header the position is 8, and both mismatched reads left it there with
    // value untouched.
    EXPECT_EQ(ChunkFileTell(cf), 8);
    EXPECT_EQ(value[0], 77u);
    EXPECT_FALSE(ChunkFileFailed(cf));
    // The matching id reads all 8 bytes, so value[1] becomes 2.
    EXPECT_EQ(ChunkFileReadIf(cf, 5, value, 8), 1);
    EXPECT_EQ(value[1], 2u);
}

TEST(ChunkFile, UnreadStepsBackOneHeaderAtATime) {
    test::TempFolder folder;
    ByteWriter w;
    kdata::WriteChunkHeader(w, 1, 12);
    w.Zeros(12);
    kdata::WriteChunkHeader(w, 2, 0);
    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    // Moves past the first 8-byte header and its 12-byte payload to 20, the start of the second
    // header.
    ASSERT_EQ(ChunkFileSkip(cf, 20), 1);
    uint32_t id, size;
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    EXPECT_EQ(id, 2u);
    // Unread moves back 8 bytes, from 28 to 20.
    ASSERT_EQ(ChunkFileUnreadHeader(cf), 1);
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);  // a nested reader sees it again
    EXPECT_EQ(id, 2u);
    ASSERT_EQ(ChunkFileUnreadHeader(cf), 1);
    // The second unread still steps back 8 bytes, from 20 to 12, even though no header starts
    // there.
    ASSERT_EQ(ChunkFileUnreadHeader(cf), 1);
    EXPECT_EQ(ChunkFileTell(cf), 28 - 16);  // into the first chunk's payload

    // Skip accepts a negative count to move backwards: 12 - 12 = 0.
    ASSERT_EQ(ChunkFileSkip(cf, -12), 1);
    EXPECT_EQ(ChunkFileTell(cf), 0);
    EXPECT_EQ(ChunkFileUnreadHeader(cf), 0);  // nothing before the start
    // Stepping back before the start marks the file as failed and leaves the position at 0.
    EXPECT_TRUE(ChunkFileFailed(cf));
    EXPECT_EQ(ChunkFileTell(cf), 0);
}

// A file cut inside a header: what ReadHeader returns and whether the file counts as damaged.
TEST(ChunkFile, TruncatedHeaders) {
    struct Case {
        size_t keep;  // bytes of the second header left
        int result;
        bool failed;
    } cases[] = {{0, 0, false}, {2, 0, true}, {4, 0, true}, {6, 2, true}, {8, 4, false}};
    // Per row: keep 0 is a clean end; 2 and 4 bytes give 0 and fail; 6 bytes give 2 and fail; a
    // full 8 bytes read normally.
    for (const Case& c : cases) {
        test::TempFolder folder;
        ByteWriter w;
        kdata::WriteChunkHeader(w, 1, 0);
        kdata::WriteChunkHeader(w, 0x2011, 0);
        std::vector<uint8_t> bytes = w.Data();
        // Keeps the 8 bytes of the first header plus keep bytes of the second.
        bytes.resize(8 + c.keep);
        ChunkFile cf;
        OpenFixture(folder, cf, bytes);
        uint32_t id, size;
        ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
        // Set to 99 so the check below sees that a short header resets size to 0.
        id = 99, size = 99;
        EXPECT_EQ(ChunkFileReadHeader(cf, id, size), c.result) << c.keep;
        EXPECT_EQ(ChunkFileFailed(cf), c.failed) << c.keep;
        if (c.result != 4) {
            EXPECT_EQ(size, 0u) << c.keep;
            EXPECT_EQ(cf.currentId, 1u) << c.keep;  // an incomplete header is not remembered
            // A short header is final: the next read also returns 0.
            EXPECT_EQ(ChunkFileReadHeader(cf, id, size), 0);
        }
    }
}

TEST(ChunkFile, TruncatedPayloadStopsTheLoopAndIsReported) {
    test::TempFolder folder;
    ByteWriter w;
    kdata::WriteChunkHeader(w, 0x2023, 24);  // two positions declared
    w.F32(1), w.F32(2), w.F32(3), w.F32(4);  // ...one and a third present
    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    uint32_t id, size;
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    // PayloadFits compares the declared 24 bytes with the 16 left in the file.
    EXPECT_FALSE(ChunkFilePayloadFits(cf));
    EXPECT_EQ(ChunkFilePayloadRemaining(cf), 24);
    EXPECT_EQ(ChunkFileRemaining(cf), 16);
    float positions[6] = {};
    // Asking for the full 24 bytes fails the file without copying the 16 bytes that do exist.
    EXPECT_EQ(ChunkFileReadIf(cf, 0x2023, positions, sizeof positions), 0);
    EXPECT_TRUE(ChunkFileFailed(cf));
    EXPECT_EQ(positions[0], 0.0f);  // nothing half-read
    // After the failure, reads return 0 even for bytes still in the file.
    EXPECT_EQ(ChunkFileReadHeader(cf, id, size), 0);
    EXPECT_EQ(ChunkFileRead(cf, positions, 4), 0);
}

// Sizes that do not match the file: every one is an error, never a read or skip out of bounds.
TEST(ChunkFile, LyingSizesAreErrors) {
    enum Op { Skip, Payload, ReadPastChunk, Strided, StridedPastChunk };
    struct Case {
        const char* what;
        uint32_t declared;
        Op op;
    } cases[] = {
        {"skip past the end", 1000, Skip},
        {"payload past the end", 1000, Payload},
        {"read beyond the declared chunk", 4, ReadPastChunk},
        {"strided past the end", 1000, Strided},
        {"strided beyond the declared chunk", 4, StridedPastChunk},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        ByteWriter w;
        kdata::WriteChunkHeader(w, 3, c.declared);
        // The file is 8 + 16 + 8 = 32 bytes, so a declared 1000 runs past its end, while a
        // declared 4 lies inside it but is shorter than the reads below.
        w.Zeros(16);
        kdata::WriteChunkHeader(w, 4, 0);
        ChunkFile cf;
        OpenFixture(folder, cf, w.Data());
        uint32_t id, size;
        ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
        std::vector<uint8_t> buffer(4096, 0);
        int ok = 0;
        switch (c.op) {
        case Skip: ok = ChunkFileSkip(cf, size); break;
        // The 4096-byte buffer is large enough, so a negative result here comes from the declared
        // size, not from the buffer.
        case Payload: ok = ChunkFileReadPayload(cf, buffer.data(), buffer.size()) >= 0; break;
        case ReadPastChunk: ok = ChunkFileRead(cf, buffer.data(), 8); break;
        // size / 4 = 250 elements with an 8-byte stride, far more than the 16 payload bytes.
        case Strided: ok = ChunkFileReadStrided(cf, buffer.data(), 4, size / 4, 8); break;
        // Two 4-byte elements need 8 bytes, more than the declared 4.
        case StridedPastChunk: ok = ChunkFileReadStrided(cf, buffer.data(), 4, 2, 4); break;
        }
        EXPECT_EQ(ok, 0) << c.what;
        EXPECT_TRUE(ChunkFileFailed(cf)) << c.what;
        // Every refused operation leaves the position just after the header, at 8.
        EXPECT_EQ(ChunkFileTell(cf), 8) << c.what;
        EXPECT_EQ(ChunkFileReadHeader(cf, id, size), 0) << c.what;
    }
}

TEST(ChunkFile, PayloadLargerThanTheBufferCanBeSkipped) {
    test::TempFolder folder;
    ByteWriter w;
    // 23 characters plus the terminating zero make the 24-byte payload.
    kdata::WriteChunk(w, 0x1003, "a very long sector name", 24);
    kdata::WriteChunk(w, 0x1003, "hall", 5);
    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    char name[8] = {};
    uint32_t id, size;
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    // A payload too big for the buffer returns -1 but, unlike one past the file end, neither fails
    // the file nor moves.
    EXPECT_EQ(ChunkFileReadPayload(cf, name, sizeof name), -1);
    EXPECT_FALSE(ChunkFileFailed(cf));
    EXPECT_EQ(ChunkFileTell(cf), 8);
    // SkipPayload passes over the unread 24 bytes to the next header.
    ASSERT_EQ(ChunkFileSkipPayload(cf), 1);
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    EXPECT_EQ(ChunkFileReadPayload(cf, name, sizeof name), 5);
    EXPECT_STREQ(name, "hall");
    EXPECT_EQ(ChunkFileReadHeader(cf, id, size), 0);
    EXPECT_FALSE(ChunkFileFailed(cf));
}

TEST(ChunkFile, PayloadReadInPiecesStaysInsideTheChunk) {
    test::TempFolder folder;
    ByteWriter w;
    kdata::WriteChunkHeader(w, 1, 6);
    w.Bytes("abcdef", 6);
    kdata::WriteChunkHeader(w, 2, 0);
    ChunkFile cf;
    OpenFixture(folder, cf, w.Data());
    uint32_t id, size;
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    char piece[4] = {};
    ASSERT_EQ(ChunkFileRead(cf, piece, 4), 1);
    EXPECT_EQ(ChunkFilePayloadRemaining(cf), 2);
    // Only the 2 bytes left in the chunk are read, into the start of the buffer: "ef" replaces
    // "ab", leaving "efcd".
    EXPECT_EQ(ChunkFileReadPayload(cf, piece, sizeof piece), 2);
    EXPECT_EQ(std::memcmp(piece, "efcd", 4), 0);
    EXPECT_EQ(ChunkFileSkipPayload(cf), 1);  // nothing left: no move
    ASSERT_EQ(ChunkFileReadHeader(cf, id, size), 4);
    EXPECT_EQ(id, 2u);
}

} // namespace
