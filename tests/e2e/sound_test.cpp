#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "tests/support/signal_compare.h"

namespace {

constexpr size_t kRate = 44100;
// What the program mixes reaches the capture about 0.2 s later (the output's four blocks and
// the driver's pass): each stop's first 0.4 s is left out of the measures.
constexpr size_t kSettle = kRate * 4 / 10;

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// What was heard at one stop of the walk, from the end of its settling time on.
struct Heard {
    std::vector<int16_t> samples;
    size_t frames = 0;
    double left = 0.0, right = 0.0;  // RMS per channel
};

Heard Hear(const e2e::DataTree& tree, const std::string& name) {
    Heard heard;
    const std::vector<int16_t> all = test::ReadStereoWav(tree.path() + "/" + name);
    if (all.size() / 2 <= kSettle) return heard;
    heard.samples.assign(all.begin() + 2 * kSettle, all.end());
    heard.frames = heard.samples.size() / 2;
    heard.left = test::Rms(heard.samples.data(), heard.frames);
    heard.right = test::Rms(heard.samples.data() + 1, heard.frames);
    return heard;
}

// A walk that holds the tour at its frame 8 and listens at four stops of 40 frames each (2 s
// at the forced 20 frames a second), each into its own capture: by the lake, far from every
// placed sound, where only the music plays; 192 units east of the torch on the hall's west
// wall (131136, 832, 131584), on its line, facing north (the torch to the left), then south
// (to the right); 896 units east of it, facing north. The camera is the player's eyes, the
// lift stands still.
constexpr const char* kSoundWalk = R"(
procedure sound_walk
{
sound_frame = sound_frame + 1
if (sound_frame = 1)
{
command "a.pause lift"
command "c.camdist 0"
command "pl_pos_x 128256"
command "pl_pos_y 420"
command "pl_pos_z 138496"
command "s.capture music.wav"
}
if (sound_frame = 41)
{
command "pl_pos_x 131328"
command "pl_pos_y 520"
command "pl_pos_z 131584"
command "pl_alpha 0"
command "s.capture torch_left.wav"
}
if (sound_frame = 81)
{
command "pl_alpha 3.14159"
command "s.capture torch_right.wav"
}
if (sound_frame = 121)
{
command "pl_pos_x 132032"
command "pl_alpha 0"
command "s.capture torch_far.wav"
}
if (sound_frame = 161)
{
command "quit"
}
tour_frame = 8
}

)";

// The demo with the software mixer capturing what it mixes: the music plays, and the torch's
// crackle is placed: louder near than far, and on the side it stands.
TEST(SoundRun, TheMusicPlaysAndTheTorchIsHeardWhereItBurns) {
    e2e::DataTree tree;
    tree.Write("autoexec.cfg", tree.Read("autoexec.cfg") + "\naudio_driver 1\ns.capture start.wav\nr.forcedfps 20\n");
    tree.Write("data/areas/demo/scripts/vars.cfg", tree.Read("data/areas/demo/scripts/vars.cfg") + "\nfloat sound_frame\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "// One frame of the tour", kSoundWalk));
    ASSERT_TRUE(e2e::AddToTour(tree, "tour_frame = tour_frame + 1\n", "if (tour_frame = 9)\n{\ncall sound_walk\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"}, 90000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");
    EXPECT_NE(tree.Read("audio2d.log").find("AUDIO: Capturing to start.wav"), std::string::npos);

    const Heard music = Hear(tree, "music.wav"), left = Hear(tree, "torch_left.wav"),
                right = Hear(tree, "torch_right.wav"), far = Hear(tree, "torch_far.wav");
    // Every stop lasted at least its 40 frames.
    ASSERT_GE(music.frames, kRate);
    ASSERT_GE(left.frames, kRate);
    ASSERT_GE(right.frames, kRate);
    ASSERT_GE(far.frames, kRate);

    // The music alone: the same on both sides, and playing all along (its arpeggio's notes
    // fade, but no quarter of a second falls silent; silence measures about 1).
    EXPECT_GT(music.left, 300.0);
    EXPECT_NEAR(Db(music.left / music.right), 0.0, 0.5);
    constexpr size_t kQuarter = kRate / 4;
    for (size_t at = 0; at + kQuarter <= music.frames; at += kQuarter)
        EXPECT_GT(test::Rms(music.samples.data() + 2 * at, kQuarter), 30.0) << "at " << at;

    // Beside the torch it is far louder on its side than on the other (the music, the same on
    // both sides, takes a little of the difference); turned round, the sides change.
    EXPECT_GT(Db(left.left / left.right), 6.0);
    EXPECT_GT(Db(right.right / right.left), 6.0);
    EXPECT_NEAR(Db(left.left / right.right), 0.0, 1.5);
    // From across the hall it is quieter (the distance alone gives 11 dB), still on its side.
    EXPECT_GT(Db(left.left / far.left), 6.0);
    EXPECT_GT(Db(far.left / far.right), 2.0);
}

} // namespace
