/*
 * Decodes an Ogg Vorbis image held in memory through libvorbisfile, which reads it through a
 * callback over a MemoryCursor instead of a file. Open checks the stream's channel count and rate,
 * keeps them, and scans the image's tail once to learn whether it ends with a complete last page.
 * Read then pulls interleaved 16-bit frames and marks the reader damaged the first time
 * libvorbisfile fails or a link differs from the first. Rewind reopens from byte 0 on the same
 * cursor, because the callbacks offer no seek.
 */
#include "quillon/ogg_reader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace quillon {
namespace {

// A read cursor over the image, for libvorbisfile's callbacks.
struct MemoryCursor {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Reads whole items only. With 10 bytes left and 4-byte items it copies 8 bytes and returns 2,
// leaving the partial item unread. A return of 0 items tells libvorbisfile the data is over.
size_t ReadMemory(void* out, size_t itemSize, size_t count, void* source) {
    auto* cursor = static_cast<MemoryCursor*>(source);
    if (itemSize == 0 || count == 0) return 0;
    const size_t left = cursor->size - cursor->position;
    const size_t items = std::min(count, left / itemSize);
    std::memcpy(out, cursor->bytes + cursor->position, items * itemSize);
    cursor->position += items * itemSize;
    return items;
}


// An Ogg page header is 27 bytes before its segment table; byte 5 holds the flags and byte 26 the
// segment count.
constexpr size_t kPageHeader = 27;
constexpr uint8_t kEndOfStream = 0x04;

} // namespace

struct OggReader::State {
    MemoryCursor cursor;
    OggVorbis_File file{};
};

// Opened as a stream that cannot seek: it is read once from the front, as it plays, and
// nothing is searched for at its end, so a cut file plays up to the cut.
bool OggReader::OpenFromStart(State& state) {
    state.cursor.position = 0;
    // Only the read callback is given, so libvorbisfile has no seek, close or tell for this
    // source.
    const ov_callbacks callbacks = {ReadMemory, nullptr, nullptr, nullptr};
    return ov_open_callbacks(&state.cursor, &state.file, nullptr, 0, callbacks) == 0;
}

// Scans backward for the first "OggS" with stream version 0 whose header, segment table and body
// end exactly at the image's end. That page's end-of-stream flag gives the answer.
bool EndsWithLastPage(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kPageHeader) return false;
    // A page holds at most 27 + 255 + 255 * 255 bytes, so its start lies within that of the end.
    const size_t lowest = size > 65307 ? size - 65307 : 0;
    // The test at-- > lowest visits size - 27 down to lowest inclusive, so a header starting at
    // size - 27 (a page with no segments) is still tried.
    for (size_t at = size - kPageHeader + 1; at-- > lowest;) {
        if (std::memcmp(bytes + at, "OggS", 4) != 0 || bytes[at + 4] != 0) continue;
        const size_t segments = bytes[at + 26];
        // A candidate whose segment table would run past the image is a chance match inside the
        // data, not a page.
        if (size - at < kPageHeader + segments) continue;
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s) body += bytes[at + kPageHeader + s];
        // Example: "OggS" at 1000 with 2 segments of 255 and 10 bytes ends at 1000 + 27 + 2 + 265
        // = 1294; only a 1294-byte image treats it as the last page.
        if (at + kPageHeader + segments + body == size) return (bytes[at + 5] & kEndOfStream) != 0;
    }
    return false;
}

OggReader::OggReader() = default;
OggReader::~OggReader() { Close(); }

bool OggReader::IsOpen() const { return state_ != nullptr; }

// Any earlier stream is closed first, so a failed Open leaves the reader closed with every field
// zeroed.
bool OggReader::Open(const uint8_t* bytes, size_t size) {
    Close();
    if (!bytes || size == 0) return false;
    auto state = std::make_unique<State>();
    state->cursor = {bytes, size, 0};
    if (!OpenFromStart(*state)) return false;
    const vorbis_info* info = ov_info(&state->file, -1);
    // Only mono or stereo with a positive rate up to 192000 is kept, so Read's frame is always 2
    // or 4 bytes.
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0 || info->rate > 192000) {
        ov_clear(&state->file);
        return false;
    }
    rate_ = uint32_t(info->rate);
    channels_ = info->channels;
    // The tail is checked here on the raw bytes, because the unseekable stream never looks at the
    // file's end.
    complete_ = EndsWithLastPage(bytes, size);
    damaged_ = false;
    state_ = std::move(state);
    return true;
}

void OggReader::Close() {
    if (state_) ov_clear(&state_->file);
    state_.reset();
    rate_ = 0;
    channels_ = 0;
    complete_ = false;
    damaged_ = false;
}

// Asks ov_read for little-endian signed 16-bit words. Each call may return fewer bytes than asked,
// so the loop writes after the frames already decoded until the request is filled or the stream
// ends.
long OggReader::Read(int16_t* out, long frames) {
    if (!state_ || damaged_) return -1;
    if (!out || frames <= 0) return 0;
    const long bytesPerFrame = 2L * channels_;
    long got = 0;
    while (got < frames) {
        int link = 0;
        char* at = reinterpret_cast<char*>(out + got * channels_);
        // Caps each call at 1 MiB, which also keeps the count within an int.
        const long n = ov_read(&state_->file, at, int(std::min<long>((frames - got) * bytesPerFrame, 1 << 20)), 0, 2, 1, &link);
        if (n == 0) break;
        const vorbis_info* info = n > 0 ? ov_info(&state_->file, link) : nullptr;
        // A later link with other channels or rate would change the frame layout, and a byte count
        // that is not a whole number of frames would split one. Either ends decoding for good, yet
        // frames already written in this call are still returned.
        if (n < 0 || !info || info->channels != channels_ || uint32_t(info->rate) != rate_ || n % bytesPerFrame != 0) {
            damaged_ = true;
            return got > 0 ? got : -1;
        }
        got += n / bytesPerFrame;
    }
    return got;
}

// ov_clear releases the decoder first; OpenFromStart then resets the cursor to 0 and reads the
// headers again.
bool OggReader::Rewind() {
    if (!state_ || damaged_) return false;
    ov_clear(&state_->file);
    if (OpenFromStart(*state_)) return true;
    state_.reset();  // the same bytes opened before: only a failing allocation gets here
    // With no state, IsOpen turns false and Read returns -1.
    damaged_ = true;
    return false;
}

} // namespace quillon
