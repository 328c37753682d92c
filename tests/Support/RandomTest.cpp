/*
 * Compares the random generator with a Python model of WELL512 and checks the rules of its real
 * and integer forms. The generator keeps its state in one global, RandomState, so each sequence
 * test reseeds before drawing and the order of draws matters. Commands go to the model as text,
 * one per line, and its answers come back as lists of numbers that are compared with the words or
 * outputs taken here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Support/Random.h"
#include "support/Oracle.h"

namespace {

// Taken before any test runs, so the start-up state is seen untouched.
const SRandomState kStartState = RandomState;

// Runs the WELL512 model over the commands and answers its numbers, one
// list per printed line.
std::vector<std::vector<uint64_t>> RunModel(const std::string& commands)
{
    std::string script = ReadWholeFile(TEST_SOURCE_DIR "/Support/oracles/well512.py");
    std::string out;
    // The function returns a value, so ASSERT cannot be used; a failed run shows up again in the
    // callers' check of the line count.
    EXPECT_FALSE(script.empty());
    EXPECT_TRUE(Oracle_RunPython(script, commands, &out)) << out;
    std::vector<std::vector<uint64_t>> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        lines.emplace_back();
        // Extraction stops at the end of the line. An empty line still yields an empty list, so
        // list positions keep matching printed lines.
        for (uint64_t n; words >> n;) lines.back().push_back(n);
    }
    return lines;
}

// Each draw moves the global state on by one step, so callers reseed to see the same numbers
// again.
std::vector<uint64_t> Draw(int count)
{
    std::vector<uint64_t> outputs;
    for (int i = 0; i < count; i++) outputs.push_back(Random_NextUInt32());
    return outputs;
}

std::vector<uint64_t> StateWords()
{
    // Sixteen state words followed by the index, 17 numbers in the order of the model's "state"
    // line.
    std::vector<uint64_t> words(RandomState.state, RandomState.state + 16);
    words.push_back(RandomState.index);
    return words;
}

} // namespace

TEST(Random, StartUpStateIsSeedZero)
{
    const uint32_t expected[16] = {38,    162,   567,   1890,  6210,  20317, 849,  2811,
                                   9218,  30140, 32927, 42028, 6212,  20324, 872,  2886};
    for (int i = 0; i < 16; i++) EXPECT_EQ(kStartState.state[i], expected[i]) << "word " << i;
    EXPECT_EQ(kStartState.index, 0u);
    EXPECT_EQ(kStartState.seed, 0);
    EXPECT_FALSE(kStartState.oldVersion);

    // Seeding with 0 explicitly has to reach the same words as the start-up state above.
    Random_SetSeed(0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(RandomState.state[i], expected[i]) << "word " << i;
}

TEST(Random, SeededSequencesMatchTheModel)
{
    const int32_t seeds[] = {0, 12345, -1, INT32_MIN, INT32_MAX, -987654321};
    std::string commands;
    for (int32_t seed : seeds) commands += "seed " + std::to_string(seed) + "\nstate\nnext 20\n";
    auto model = RunModel(commands);
    ASSERT_EQ(model.size(), 2 * std::size(seeds));

    Random_UseOldVersion(false);
    for (size_t k = 0; k < std::size(seeds); k++) {
        EXPECT_EQ(Random_SetSeed(seeds[k]), seeds[k]);
        EXPECT_EQ(RandomState.seed, seeds[k]);
        // The state is compared before drawing, since the draws on the next line change it.
        EXPECT_EQ(StateWords(), model[2 * k]) << "state for seed " << seeds[k];
        EXPECT_EQ(Draw(20), model[2 * k + 1]) << "outputs for seed " << seeds[k];
        // The same seed replays the same outputs.
        Random_SetSeed(seeds[k]);
        EXPECT_EQ(Draw(20), model[2 * k + 1]) << "replay for seed " << seeds[k];
    }
}

// The two tempering masks differ only in bit 2, which (a << 5) never sets,
// so both variants produce the same numbers; the switch must still leave the
// state alone and survive reseeding.
TEST(Random, OldVersionSwitchKeepsStateAndFollowsTheModel)
{
    // The four "next" commands print the four lists. The first three add up to 7 + 9 + 5 = 21
    // draws, the length of the fourth, which runs wholly in the old mode.
    auto model = RunModel("seed 777\nnext 7\nold 1\nnext 9\nold 0\nnext 5\n"
                          "seed 777\nold 1\nnext 21\n");
    ASSERT_EQ(model.size(), 4u);

    Random_SetSeed(777);
    Random_UseOldVersion(false);
    EXPECT_EQ(Draw(7), model[0]);
    Random_UseOldVersion(true);
    EXPECT_TRUE(RandomState.oldVersion);
    EXPECT_EQ(Draw(9), model[1]);
    Random_UseOldVersion(false);
    EXPECT_EQ(Draw(5), model[2]);

    // Set before seeding on purpose: a reseed that cleared the switch would fail the check below.
    Random_UseOldVersion(true);
    Random_SetSeed(777);
    EXPECT_TRUE(RandomState.oldVersion);
    EXPECT_EQ(Draw(21), model[3]);
    // The switch is global and would otherwise stay on for later tests.
    Random_UseOldVersion(false);
}

TEST(Random, NextRealIsAScaledOutput)
{
    Random_SetSeed(2024);
    for (int i = 0; i < 1000; i++) {
        SRandomState before = RandomState;
        double r = Random_NextReal(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        // Multiplying by 2^32 is exact in a double, so a result built from one 32-bit output must
        // come out as a whole number.
        double scaled = std::ldexp(r, 32);
        ASSERT_EQ(scaled, std::floor(scaled)) << r;

        // The same step through the integer path gives the same output.
        RandomState = before;
        // Drawing from the restored state also leaves the generator one step further on, so the
        // next round tests a new output.
        ASSERT_EQ(scaled, double(Random_NextUInt32()));
    }
    Random_SetSeed(99);
    uint32_t out = Random_NextUInt32();
    Random_SetSeed(99);
    EXPECT_EQ(Random_NextReal(2147483647.0), double(out) / 4294967296.0 * 2147483647.0);
}

TEST(Random, NextIntBelowTakesTheMagnitude)
{
    struct Case {
        int32_t n;
        // 64 bits wide like the drawn outputs; the magnitude of INT32_MIN, 2147483648, would not
        // fit an int32_t.
        uint64_t modulus; // 0: the answer is 0
    };
    const Case cases[] = {
        {1, 1}, {7, 7}, {-7, 7}, {100, 100}, {-1, 1},
        {INT32_MAX, 2147483647u}, {INT32_MIN, 2147483648u}, {0, 0},
    };
    for (const Case& c : cases) {
        Random_SetSeed(31337);
        // Fifty outputs to compare with and one more to show where the generator stands after
        // fifty calls.
        std::vector<uint64_t> outputs = Draw(51);
        Random_SetSeed(31337);
        for (int i = 0; i < 50; i++) {
            uint32_t below = Random_NextIntBelow(c.n);
            // An output of 100 with n = -7 gives 100 % 7 = 2. The test for 0 keeps the expected
            // value from dividing by zero.
            ASSERT_EQ(below, c.modulus == 0 ? 0 : outputs[i] % c.modulus) << "n = " << c.n;
        }
        // Every call takes exactly one step, 0 included.
        EXPECT_EQ(Random_NextUInt32(), outputs[50]) << "n = " << c.n;
    }
}
