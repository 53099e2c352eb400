// The music decoder's reader: an Ogg Vorbis file image in memory, decoded to its end (and
// once more from its start when the file is whole), as the decoder streams music.
#include "fuzz/fuzz_support.h"
#include "quillon/ogg_reader.h"

FUZZ_TARGET(quillon_reader) {
    quillon::OggReader reader;
    if (!reader.Open(data, size)) return;
    static int16_t block[2 * 4096];
    bool rewound = false;
    // Bounded: a forged stream may claim hours of samples from a few bytes.
    for (int blocks = 0; blocks < 512; ++blocks) {
        const long n = reader.Read(block, 4096);
        if (n < 0) break;
        if (n > 4096) __builtin_trap();
        if (n == 0) {
            if (rewound || !reader.Complete() || !reader.Rewind()) break;
            rewound = true;
        }
    }
}
