// An Ogg Vorbis stream decoded from a file image in memory, into 16-bit PCM.
//
// The reader never reads outside the image it was opened on; the image must stay valid until
// Close. Streams of one or two channels are played; a chained stream whose later links change
// the channel count or the rate counts as damaged from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillon {

class OggReader {
public:
    OggReader();
    ~OggReader();
    OggReader(const OggReader&) = delete;
    OggReader& operator=(const OggReader&) = delete;

    // False when the bytes are not an Ogg Vorbis stream of 1 or 2 channels; the reader then
    // stays closed.
    bool Open(const uint8_t* bytes, size_t size);
    void Close();
    bool IsOpen() const;

    uint32_t Rate() const { return rate_; }
    int Channels() const { return channels_; }
    // True when the image ends with the stream's last page, complete: a file cut short, or
    // with bytes after its end, is not.
    bool Complete() const { return complete_; }

    // Decodes up to `frames` frames into `out` (channels interleaved). Returns the frames
    // decoded, 0 at the end of the data, -1 for damaged data (the reader then stays at its
    // end: every later read returns -1).
    long Read(int16_t* out, long frames);
    // Back to the first sample (the stream opened again from its first byte).
    bool Rewind();

private:
    struct State;
    static bool OpenFromStart(State& state);
    std::unique_ptr<State> state_;
    uint32_t rate_ = 0;
    int channels_ = 0;
    bool complete_ = false;
    bool damaged_ = false;
};

// True when the last Ogg page of the image ends exactly at its end and carries the
// end-of-stream flag.
bool EndsWithLastPage(const uint8_t* bytes, size_t size);

} // namespace quillon
