#include <gtest/gtest.h>

#include <algorithm>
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

// Runs the demo with mirrane capturing what it mixes (into "start.wav" until the walk names
// another file) at 20 frames a second, with the procedure `name` of `walk`, which counts its
// frames in `counter`, called from the tour's frame 9 on; the run must end cleanly.
void RunWalk(e2e::DataTree& tree, const char* walk, const std::string& name, const std::string& counter) {
    tree.Append("autoexec.cfg", "\naudio_driver 1\ns.capture start.wav\nr.forcedfps 20\n");
    tree.Append("data/areas/demo/scripts/vars.cfg", "\nfloat " + counter + "\n");
    ASSERT_TRUE(e2e::AddToTour(tree, "// One frame of the tour", walk));
    ASSERT_TRUE(e2e::AddToTour(tree, "tour_frame = tour_frame + 1\n", "if (tour_frame = 9)\n{\ncall " + name + "\n}\n"));
    const e2e::RunResult run = tree.Run({"-map", "demo"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree.Read("errors.log"), "");
    EXPECT_NE(tree.Read("audio2d.log").find("AUDIO: Capturing to start.wav"), std::string::npos);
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
    RunWalk(tree, kSoundWalk, "sound_walk", "sound_frame");
    if (HasFatalFailure()) return;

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


// The mono mix of stereo samples through two one-pole low passes at about 150 Hz: the wind's
// band, in which the tower's drops (500 Hz and above) and the torch's hiss hardly show.
std::vector<double> WindBand(const std::vector<int16_t>& stereo) {
    const double a = 1.0 - std::exp(-2.0 * 3.14159265358979 * 150.0 / double(kRate));
    std::vector<double> out(stereo.size() / 2);
    double first = 0.0, second = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        first += a * (0.5 * (double(stereo[2 * i]) + double(stereo[2 * i + 1])) - first);
        second += a * (first - second);
        out[i] = second;
    }
    return out;
}

double RmsOf(const std::vector<double>& v, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < v.size(); ++i) sum += v[i] * v[i];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// The start of each 50 ms window (after the first) whose level (both channels) rises above
// `level` when the window before it was below: the onsets of short sounds such as drops.
std::vector<size_t> Onsets(const Heard& heard, double level) {
    constexpr size_t kWindow = kRate / 20;
    std::vector<size_t> onsets;
    bool above = true;
    for (size_t at = 0; at + kWindow <= heard.frames; at += kWindow) {
        const double rms = test::Rms(heard.samples.data() + 2 * at, 2 * kWindow, 1);
        if (rms > level && !above) onsets.push_back(at);
        above = rms > level;
    }
    return onsets;
}

// A walk with the music off (the demo's tune would cover the quieter sounds), at the forced
// 20 frames a second, each stop with its own capture: on the open land south-west of the
// house, far from every placed sound (3 s); then by the lake, in the shore's sound zone, after
// 1.5 s for the last gusts to end (2 s); then in the tower, by its pool (3 s).
constexpr const char* kAmbientWalk = R"(
procedure ambient_walk
{
ambient_frame = ambient_frame + 1
if (ambient_frame = 1)
{
command "a.pause lift"
command "c.camdist 0"
command "pl_pos_x 126976"
command "pl_pos_y 600"
command "pl_pos_z 122880"
command "s.capture open.wav"
}
if (ambient_frame = 61)
{
command "pl_pos_x 128256"
command "pl_pos_y 420"
command "pl_pos_z 138496"
command "s.capture gap.wav"
}
if (ambient_frame = 91)
{
command "s.capture shore.wav"
}
if (ambient_frame = 131)
{
command "pl_pos_x 143560"
command "pl_pos_y 600"
command "pl_pos_z 131272"
command "s.capture tower.wav"
}
if (ambient_frame = 191)
{
command "quit"
}
tour_frame = 8
}

)";

// The ambients' random sounds: gusts of wind all round on the open land, none on the lake's
// shore (its own sound zone) or in the tower (the tower's ambient), where drops fall into the
// pool instead, the first within 4/3 of their 1 s period.
TEST(SoundRun, TheWindBlowsOnTheOpenLandAndDropsFallInTheTower) {
    e2e::DataTree tree;
    const std::string actions = tree.Read("data/areas/demo/scripts/action.cfg");
    ASSERT_NE(actions.find("audio_setmusic 0.8"), std::string::npos);
    tree.Write("data/areas/demo/scripts/action.cfg", e2e::Replaced(actions, "audio_setmusic 0.8", ""));
    RunWalk(tree, kAmbientWalk, "ambient_walk", "ambient_frame");
    if (HasFatalFailure()) return;

    const Heard open = Hear(tree, "open.wav"), shore = Hear(tree, "shore.wav"), tower = Hear(tree, "tower.wav");
    ASSERT_GE(open.frames, 2 * kRate);
    ASSERT_GE(shore.frames, kRate);
    ASSERT_GE(tower.frames, 2 * kRate);
    const std::vector<double> openWind = WindBand(open.samples), shoreWind = WindBand(shore.samples),
                              towerWind = WindBand(tower.samples);
    const double openLevel = RmsOf(openWind, 0, openWind.size());
    const double shoreLevel = RmsOf(shoreWind, 0, shoreWind.size());
    const double towerLevel = RmsOf(towerWind, 0, towerWind.size());

    // On the open land gusts blow (one every 1.9 s at the longest; each swells for 1.5 s). The
    // capture follows the clock while the game's 20 frames a second may take longer on a busy
    // machine, so the times here are not measured against the game's.
    constexpr size_t kQuarter = kRate / 4;
    double loudest = 0.0;
    for (size_t at = 0; at + kQuarter <= openWind.size(); at += kQuarter)
        loudest = std::max(loudest, RmsOf(openWind, at, kQuarter));
    EXPECT_GT(loudest, 40.0);
    // By the lake and in the tower the wind is not heard (measured: 137 on the open land, 0 by
    // the lake, 17 in the tower, where the drops leave a little in the band).
    EXPECT_GT(Db(openLevel / shoreLevel), 12.0);
    EXPECT_GT(Db(openLevel / towerLevel), 12.0);

    // In the tower drops fall, two or more in its 3 s (the first comes within 4/3 of their 1 s
    // period, the next ones within 1.25 s of each other).
    EXPECT_GE(Onsets(tower, 200.0).size(), 2u);
    EXPECT_TRUE(Onsets(shore, 200.0).empty());
}

} // namespace
