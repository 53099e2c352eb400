/*
 * Encodes interleaved 16-bit PCM into an in-memory Ogg Vorbis stream with libvorbis and libogg.
 * OggVorbisFile sets up the encoder and writes the three header packets on their own pages. It
 * then feeds the samples in blocks and calls DrainEncoder after each one to move finished packets
 * into pages. All encoder state is local and is cleared before the function returns.
 */
#include "tools/kdata/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>

namespace kdata {
namespace {

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Moves every finished packet of the encoder into the stream and every full page out.
void DrainEncoder(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream,
                  std::vector<uint8_t>& out) {
    ogg_packet packet;
    ogg_page page;
    // Only full pages come out here; the last partial page waits for the flush at the end of the
    // stream.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page)) AppendPage(out, page);
        }
    }
}

} // namespace

std::vector<uint8_t> OggVorbisFile(const OggFileDesc& desc) {
    std::vector<uint8_t> out;
    // Only mono and stereo are accepted. Anything else returns an empty vector, as does a rate or
    // quality the encoder rejects.
    if (desc.channels < 1 || desc.channels > 2) return out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, desc.channels, long(desc.sampleRate), desc.quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "kdata");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x6b646174);  // a fixed serial keeps the output reproducible

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);  // audio starts on a new page

    // A trailing sample that does not fill a whole frame is ignored. Samples are scaled by
    // 1/32768, so -32768 becomes -1.0.
    const size_t frames = desc.samples.size() / size_t(desc.channels);
    const size_t chunk = 4096;
    for (size_t at = 0; at < frames; at += chunk) {
        const size_t n = frames - at < chunk ? frames - at : chunk;
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < desc.channels; ++c)
                buffer[c][i] = float(desc.samples[(at + i) * size_t(desc.channels) + size_t(c)]) / 32768.0f;
        vorbis_analysis_wrote(&dsp, int(n));
        DrainEncoder(dsp, block, stream, out);
    }
    vorbis_analysis_wrote(&dsp, 0);  // end of stream
    DrainEncoder(dsp, block, stream, out);
    while (ogg_stream_flush(&stream, &page)) AppendPage(out, page);

    // State is released in the reverse order of its setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace kdata
