// What both audio drivers share: the music streams with their crossfade, the volume table in
// hundredths of a decibel, the driver log, the driver lock and thread, and the binding of
// the music decoder "quillon" by name. Each driver library links its own copy of this module.
//
// Threads: a driver's exports run on the engine's main thread and its pass on the driver
// thread; both hold the driver's one DriverLock while they touch music records, voices,
// the listener or the log. Everything here that takes a record or a log expects the caller
// to hold that lock, except StartDriverThread and EndDriverThread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "quillon/quillon.h"
#include "audio/driver.h"
#include "platform/platform.h"

// ---- volume ---------------------------------------------------------------------------------

// Attenuation in hundredths of a decibel of linear level 0..255: entry 0 is -10000, entry i
// is 2000 * log10(i / 255) truncated toward zero, so 255 is 0. Any level outside 0..255 is
// clamped into it first (scripts hand negative volumes through).
int32_t VolumeDb(int32_t level);
// The whole table, for drivers that keep a pointer to it.
const int32_t* VolumeDbTable();
// The music gain of a product volume x fade (at most 255 x 256): -10000 when silent, else
// 833 * ln(h / 65535) truncated toward zero with h the product halved; 0 from h 65535 on.
int32_t GainFromLinear(uint32_t product);

// ---- voices -------------------------------------------------------------------------------

// The loop a voice plays, made safe against the sample's own numbers (a damaged sound file
// can give any): the loop end is held to 0..byte size, and a loop start of 0, negative, or
// at or past the loop end means the voice does not loop (start 0 then).
struct VoiceLoop {
    uint32_t start = 0;
    uint32_t end = 0;
    bool looping = false;
};
VoiceLoop LoopOfSample(const Sample& sample);

// ---- log ------------------------------------------------------------------------------------

enum class LogStyle : uint8_t {
    // brisola: a text ending in a line feed ends its line (CR LF); any other text is written
    // as it is and the next one continues the same line. An empty text writes nothing.
    KeepOpenLines,
    // mirrane: a trailing line feed is dropped and every text ends with CR LF.
    EndEveryText,
};

constexpr size_t kMaxLogBuffer = 1024;

// One driver's log file in the working folder, appended one text at a time (the file opened
// and closed for each), and the one buffer its formatted messages are built in.
struct DriverLog {
    const char* fileName = nullptr;  // "audio3d.log" or "audio2d.log"
    LogStyle style = LogStyle::EndEveryText;
    size_t bufferSize = kMaxLogBuffer;  // characters kept of a formatted text, NUL included
    char buffer[kMaxLogBuffer] = {};
};

// A null text writes nothing.
void LogLine(const DriverLog& log, const char* text);
// Formats into the log's buffer (a longer text is cut to fit) and writes it.
void LogFormat(DriverLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DeleteLog(const DriverLog& log);

// ---- decoder --------------------------------------------------------------------------------

// The decoder's entry points; all null while it is not bound.
struct DecoderApi {
    void* library = nullptr;
    OggOpenStreamFn openStream = nullptr;
    OggCloseStreamFn closeStream = nullptr;
    OggPlayFn play = nullptr;
    OggSetGainFn setGain = nullptr;
    OggGetVersionFn getVersion = nullptr;
    OggUpdateFn update = nullptr;
    OggSetLogFn setLog = nullptr;  // optional: a decoder without it reports nothing
};

// Loads "quillon.dll" and binds its six entry points in the order the log reports them;
// the decoder's own reports go to `log`. On failure logs why ("AUDIO: Could not load decoder
// dll: quillon.dll", "AUDIO: Can't find procedure address: <name>"), frees what it loaded and
// returns false; on success logs "AUDIO: Decoder loaded (version <n>)".
bool LoadDecoder(DecoderApi& decoder, DriverLog& log, const char* libraryName = "quillon.dll");
// Takes the decoder's reports back, frees the library and forgets the entry points.
void FreeDecoder(DecoderApi& decoder);
bool DecoderBound(const DecoderApi& decoder);

// ---- music ----------------------------------------------------------------------------------

// One music stream: the music handle (null for silence), its fade 0..256, its volume
// 0..255 and its decoder slot, which for record i is always i.
struct MusicStream {
    const SoundFileImage* handle = nullptr;
    uint32_t fade = 0;
    uint32_t volume = 0;
    uint32_t slot = 0;
};

// Each driver's two records and which of them is current (0 at start).
struct MusicState {
    MusicStream records[2] = {{nullptr, 0, 0, 0}, {nullptr, 0, 0, 1}};
    uint32_t current = 0;
};

constexpr uint32_t kFullFade = 256;
constexpr uint32_t kFadeStep = 4;  // per thread pass: a crossfade takes 64 passes

// (Re)opens the record's slot on `device` with its handle and plays it, at the gain of its
// volume and fade when the handle is set.
void StartMusicStream(const MusicStream& stream, const DecoderApi& decoder, void* device);
// The body of Audio_SetMusic once the driver is initialised: the music already current
// changes nothing (not even its volume); other music starts on the other record at fade 0
// and volume clamped to 0..255, and the fade steps bring it in while the old one goes out.
void SwitchMusic(MusicState& music, const DecoderApi& decoder, void* device, const SoundFileImage* handle,
                 int32_t volume);
// One thread pass: the current record fades in by 4, the other out by 4, each with its gain
// set while its handle is set; the other's slot is closed whenever its fade is 0 and its
// handle set (again at every pass, which the decoder accepts).
void StepMusicFade(MusicState& music, const DecoderApi& decoder);
// Audio_Stop and Audio_Shutdown: closes both slots (when the decoder is bound) and clears
// both records; the current index stays.
void StopMusicStreams(MusicState& music, const DecoderApi& decoder);

// ---- lock and thread ------------------------------------------------------------------------

using DriverLock = std::mutex;
using DriverLockGuard = std::lock_guard<std::mutex>;

// The driver thread: `pass` runs, then the thread sleeps `periodMs`, until it is ended. The
// pass takes the DriverLock itself for its whole body.
struct DriverThread {
    platform::Thread thread;
    std::atomic<bool> stopRequested{false};
    void (*pass)(void* context) = nullptr;
    void* context = nullptr;
    uint32_t periodMs = 10;
};

// Starts the thread at the highest priority the system grants; false when it cannot start.
bool StartDriverThread(DriverThread& thread, void (*pass)(void*), void* context, uint32_t periodMs);
// The first half of Audio_Shutdown: clears `initialised` under the lock, so no pass touches
// the driver again, then asks the thread to stop and waits for it WITHOUT the lock (the
// thread may be waiting for it). The caller then takes the lock to release its objects.
// Safe before the thread started and a second time.
void EndDriverThread(DriverLock& lock, bool& initialised, DriverThread& thread);
