// A test audio driver held open by the test too, so its record outlives the engine's unload.
#pragma once

#include "audio/fake_driver.h"
#include "platform/platform.h"

namespace test {

struct HeldDriver {
    explicit HeldDriver(const char* name) {
        library = platform::LoadLibrary(name);
        auto fn = reinterpret_cast<FakeAudioRecordFn>(platform::FindSymbol(library, "FakeAudio_Record"));
        record = fn ? fn() : nullptr;
        if (record) *record = FakeAudioRecord{};
    }
    ~HeldDriver() { platform::FreeLibrary(library); }
    HeldDriver(const HeldDriver&) = delete;
    HeldDriver& operator=(const HeldDriver&) = delete;
    void* library = nullptr;
    FakeAudioRecord* record = nullptr;
};

} // namespace test
