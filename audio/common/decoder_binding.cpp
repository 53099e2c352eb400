/*
 * Binds the music decoder library by symbol name into a DecoderApi and routes the decoder's
 * optional report callback into the driver log. LoadDecoder frees any earlier binding, loads the
 * library, resolves the six required entry points in order and unloads everything when one is
 * missing. FreeDecoder detaches the report callback before unloading and clears every pointer.
 */
#include "audio/common/driver_common.h"

#include <cstdio>

namespace {

// The decoder's one-line reports, each ending its own line in either log style.
void WriteDecoderReport(void* context, const char* text) {
    if (!context || !text) return;
    char line[256];
    // A report longer than 254 characters is cut and loses its added line feed, so in the
    // KeepOpenLines style the next text continues that line.
    std::snprintf(line, sizeof line, "%s\n", text);
    LogLine(*static_cast<const DriverLog*>(context), line);
}

template <typename Fn>
bool Bind(DecoderApi& decoder, Fn& slot, const char* name, DriverLog& log) {
    slot = reinterpret_cast<Fn>(platform::FindSymbol(decoder.library, name));
    if (!slot) LogFormat(log, "AUDIO: Can't find procedure address: %s\n", name);
    return slot != nullptr;
}

} // namespace

bool DecoderBound(const DecoderApi& decoder) { return decoder.library != nullptr; }

bool LoadDecoder(DecoderApi& decoder, DriverLog& log, const char* libraryName) {
    FreeDecoder(decoder);
    decoder.library = platform::LoadLibrary(libraryName);
    if (!decoder.library) {
        LogFormat(log, "AUDIO: Could not load decoder dll: %s\n", libraryName);
        return false;
    }
    // The && chain stops at the first missing name, so only that one is logged and the later ones
    // stay null.
    const bool bound = Bind(decoder, decoder.openStream, "OGG_OpenStream", log) &&
                       Bind(decoder, decoder.closeStream, "OGG_CloseStream", log) &&
                       Bind(decoder, decoder.play, "OGG_Play", log) &&
                       Bind(decoder, decoder.setGain, "OGG_SetGain", log) &&
                       Bind(decoder, decoder.getVersion, "OGG_GetVersion", log) &&
                       Bind(decoder, decoder.update, "OGG_Update", log);
    if (!bound) {
        FreeDecoder(decoder);
        return false;
    }
    decoder.setLog = reinterpret_cast<OggSetLogFn>(platform::FindSymbol(decoder.library, "OGG_SetLog"));
    if (decoder.setLog) decoder.setLog(WriteDecoderReport, &log);
    LogFormat(log, "AUDIO: Decoder loaded (version %d)\n", int(decoder.getVersion()));
    return true;
}

void FreeDecoder(DecoderApi& decoder) {
    // Detached first, so the decoder keeps no pointer to the log once the library is gone.
    if (decoder.setLog) decoder.setLog(nullptr, nullptr);
    void* library = decoder.library;
    decoder = DecoderApi{};
    platform::FreeLibrary(library);
}
