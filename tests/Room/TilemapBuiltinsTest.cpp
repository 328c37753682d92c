// The tilemap and tile-word built-ins through the built-in table of the
// painted tilemap game: tile words against a Python model of the bit
// rules, the tilemap built-ins in one table (results and texts word for
// word), resizing, the animation clock and a restarted game.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "Background/Background_Main.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Room/Tilemap.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "TilemapTestGame.h"
#include "support/Oracle.h"

namespace {

// Runs the tile-word and tilemap built-ins of a painted game and compares their results and texts.
// Tile words are checked against a Python model fed with the same random input, the tilemap
// built-ins against one long table. Rows of that table run in order on shared maps, so a row often
// relies on what an earlier one stored. The last two tests step the game itself, to follow the
// animation clock and to see which cells outlast a room restart and a game restart.
ScriptValue R(double value) { return TilemapTest_Real(value); }
ScriptValue T(const char* text) { return TilemapTest_Text(text); }
double Call(const char* name, std::vector<ScriptValue> args) { return TilemapTest_Call(name, std::move(args)); }

// The model: words read as a script number truncated to its low 32 bits;
// setters answer a signed 32-bit number, getters 0, 1 or the index.
const char kWordModel[] = R"(
import sys
def word(v): return int(float(v)) & 0xFFFFFFFF
def signed(w): return w - (1 << 32) if w & 0x80000000 else w
bits = {'mirror': 0x10000000, 'flip': 0x20000000, 'rotate': 0x40000000}
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    op, a, b = line.split()
    w = word(a)
    if op == 'tile_set_empty': r = signed(w & 0xFFF80000)
    elif op == 'tile_set_index': r = signed((w & 0xFFF80000) | word(b))
    elif op.startswith('tile_set_'): r = signed(w | bits[op[9:]] if float(b) > 0.5 else w & ~bits[op[9:]] & 0xFFFFFFFF)
    elif op == 'tile_get_empty': r = 1 if w & 0x7FFFF == 0 else 0
    elif op == 'tile_get_index': r = w & 0x7FFFF
    else: r = 1 if w & bits[op[9:]] else 0
    print(r)
)";

} // namespace

TEST(TilemapBuiltins, TileWordsFollowThePythonModel)
{
    CPaintedGame game(TilemapTest_Game({}));
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    const char* ops[] = {"tile_set_empty", "tile_set_index", "tile_set_mirror", "tile_set_flip", "tile_set_rotate",
                         "tile_get_empty", "tile_get_index", "tile_get_mirror", "tile_get_flip", "tile_get_rotate"};
    // A flag counts as set only above 0.5, so 0.5 itself clears the bit and 0.5000001 sets it.
    const double flags[] = {0.0, 0.25, 0.5, 0.5000001, 1.0, 2.0, -1.0};
    // The seed is fixed and the standard prescribes this generator's output, so each run tests the
    // same 400 cases.
    std::mt19937 random(58);
    std::ostringstream lines;
    std::vector<double> results;
    for (int32_t i = 0; i < 400; ++i) {
        // Every third word below is lowered by 2^32, which makes it negative but leaves its low 32
        // bits alone: 4294967295 becomes -1, and both read as 0xFFFFFFFF.
        const char* op = ops[random() % 10];
        // Words from the whole unsigned range, negative ones too.
        const double word = double(random()) - (i % 3 == 0 ? 4294967296.0 : 0.0);
        const bool index = std::string(op) == "tile_set_index";
        // Indexes run up to 2^21 - 1, past the 19 bits an index has. The setter ORs the value in
        // whole, so some spill into the bits above, as they do in the model.
        const double second = index ? double(random() % (1u << 21)) : flags[random() % 7];
        // 17 digits bring a double back exactly; the default 6 would write 4294967295 as
        // 4.29497e+09, another word to the model.
        lines.precision(17);
        // The model splits each line into three fields, so the second value is written even for
        // calls that do not take it.
        lines << op << " " << word << " " << second << "\n";
        std::vector<ScriptValue> args = {R(word)};
        // Only the index and flag setters take a second argument; for the others it would be a
        // wrong number of arguments.
        if (std::string(op).rfind("tile_set_", 0) == 0 && std::string(op) != "tile_set_empty") args.push_back(R(second));
        results.push_back(Call(op, args));
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kWordModel, lines.str(), &out)) << out;
    std::istringstream expected(out);
    // The model prints one answer per line in the order asked, so results match by position. Whole
    // 32-bit numbers fit a double exactly, which makes plain equality enough.
    for (size_t i = 0; i < results.size(); ++i) {
        double want = 0;
        expected >> want;
        EXPECT_EQ(results[i], want) << "case " << i;
    }
    EXPECT_LT(*std::min_element(results.begin(), results.end()), 0) << "some word with bit 31 came back negative";

    // One rule a row: 0x40000005 with index 7 keeps its rotate bit and becomes 0x40000007; index
    // 0x80000 lies just past the 19 index bits and is still stored; a flip value of 0.5 clears the
    // bit and leaves 1; 0x70000000 has all three flags but index 0, so it counts as empty.
    const std::vector<STilemapTestCase> edges = {
        {"tile_set_index", {R(0x40000005), R(7)}, double(0x40000007)},
        {"tile_set_index", {R(5), R(0x80000)}, double(0x80000)},
        {"tile_set_flip", {R(0x20000001), R(0.5)}, 1},
        {"tile_get_empty", {R(0x70000000)}, 1},
        {"tile_get_empty", {}, -1, nullptr, "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_rotate", {R(1), R(2)}, -1, nullptr, "tilemap_tile_get_rotate() - wrong number of arguments"},
        {"tile_set_mirror", {R(1)}, -1, nullptr, "tile_set_mirror() - wrong number of arguments"},
    };
    TilemapTest_RunCases(game.Harness(), edges);
}

// The data map "ground" is 8 x 4 cells of 8 x 8 pixels on a layer offset
// by (13, 21): it covers x 13 to 77 and y 21 to 53 of the room.
TEST(TilemapBuiltins, TilemapTable)
{
    CPaintedGame game(TilemapTest_Game({}));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    // The lookup ignores case. In the position rows the layer offset comes off before the division
    // by the tile size: x 76.9 gives 63.9 / 8, column 7, while x 77 gives 8, past the last column.
    // x 12 gives -1 / 8, which has to round down to a column outside the map; cutting off the
    // fraction would land in column 0.
    const double ground = Call("layer_tilemap_get_id", {T("GROUND")});
    ASSERT_GE(ground, 0);
    // Used by the resizing rows: filled with 1 2 3 / 4 5 6, it loses 3 and 6 at width 2 and gains
    // a row of zeros at height 3. Width 200000000 is refused and 2 stays, while -3 becomes 1, so
    // cell (0, 1) still holds 4.
    const double made = Call("layer_tilemap_create", {R(kThingsLayer), R(0), R(0), R(0), R(3), R(2)});
    // A size of 0 by 0 is accepted, unlike a negative one, but leaves no cells to read or clear.
    // Setting the width to 4 also raises the height to 1.
    const double empty = Call("layer_tilemap_create", {R(kThingsLayer), R(0), R(0), R(0), R(0), R(0)});
    const double layer = Call("layer_create", {R(50), T("named")});
    // Looking up this layer gives -1 without a text although it holds a map, whereas the unknown
    // layer 77 gets a text.
    const double unnamed = Call("layer_tilemap_create", {R(layer), R(0), R(0), R(0), R(1), R(1)});
    // Masks act on the check of an index, not on what is stored. 0x7FFFFFF3 drops bits 2 and 3, so
    // 11 is checked as 3 but stored as 11; the global mask 0xFFFF cuts 0x70005 to 5 in the same
    // way. Both masks are put back, since later rows count on the full check. Cell (1, 0) keeps
    // 0x70005, which the position row for x 21 reads: (21 - 13) / 8 = 1.
    const std::vector<STilemapTestCase> cases = {
        {"tilemap_get_global_mask", {}, 2147483647},
        {"layer_tilemap_get_id", {R(layer)}, -1},
        {"layer_tilemap_get_id", {R(77)}, -1, "layer_tilemap_get_id() - specified tilemap not found\n"},
        {"layer_tilemap_exists", {R(kGroundLayer), R(ground)}, 1},
        {"layer_tilemap_exists", {R(kThingsLayer), R(ground)}, 0},
        {"layer_tilemap_exists", {R(77), R(ground)}, 0, "layer_tilemap_exists() - specified tilemap not found\n"},
        {"layer_tilemap_create", {R(77), R(0), R(0), R(0), R(1), R(1)}, -1,
         "layer_tilemap_create() - could not find specified layer in current room\n"},
        {"layer_tilemap_create", {R(kThingsLayer), R(0), R(0), R(0), R(-1), R(4)}, -1},
        {"layer_tilemap_create", {R(kThingsLayer), R(0), R(0), R(0), R(100000), R(100000)}, -1,
         "layer_tilemap_create() - tilemap size too large\n"},
        {"layer_tilemap_create", {R(kThingsLayer)}, -1, nullptr, "layer_tilemap_create() - wrong number of arguments"},
        {"tilemap_get_width", {R(ground)}, 8},
        {"tilemap_get_height", {R(ground)}, 4},
        {"tilemap_get_tileset", {R(ground)}, 0},
        {"tilemap_get_tile_width", {R(ground)}, 8},
        {"tilemap_get_tile_height", {R(999)}, -1},
        {"tilemap_get_x", {R(ground)}, 0},
        {"tilemap_get", {R(ground), R(1), R(0)}, double(0x10000002)},
        {"tilemap_get", {R(ground), R(-1), R(0)}, -1},
        {"tilemap_get", {R(999), R(0), R(0)}, -1, "tilemap_get() - couldn't find specified tilemap\n"},
        {"tilemap_get", {R(empty), R(0), R(0)}, -1, nullptr, "tilemap_get() - tilemap element corrupted"},
        // Validation masked, storage whole: index 11 under the map mask
        // 0x7FFFFFF3 is 3.
        {"tilemap_set", {R(ground), R(11), R(0), R(0)}, 0, "tilemap_set() - tile index outside tile set size\n"},
        {"tilemap_set_mask", {R(ground), R(0x7FFFFFF3)}, -1},
        {"tilemap_get_mask", {R(ground)}, double(0x7FFFFFF3)},
        {"tilemap_set", {R(ground), R(11), R(0), R(0)}, 1},
        {"tilemap_get", {R(ground), R(0), R(0)}, 11},
        {"tilemap_set_mask", {R(ground), R(0x7FFFFFFF)}, -1},
        {"tilemap_set", {R(ground), R(1), R(8), R(0)}, 0},
        {"tilemap_set", {R(ground), R(1), R(0)}, 0, nullptr, "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_set", {R(empty), R(1), R(0), R(0)}, 0, "tilemap_set() - tilemap is 0 by 0, not setting anything\n"},
        {"tilemap_set", {R(999), R(1), R(0), R(0)}, 0, "tilemap_set() - couldn't find specified tilemap\n"},
        // The global mask 0x0000FFFF lets bits 16 to 18 through.
        {"tilemap_set_global_mask", {R(0xFFFF)}, -1},
        {"tilemap_get_global_mask", {}, 65535},
        {"tilemap_set", {R(ground), R(0x70005), R(1), R(0)}, 1},
        {"tilemap_get", {R(ground), R(1), R(0)}, double(0x70005)},
        {"tilemap_set_global_mask", {R(0x7FFFFFFF)}, -1},
        {"tilemap_set", {R(ground), R(0x70005), R(1), R(0)}, 0, "tilemap_set() - tile index outside tile set size\n"},
        // Cells under room positions.
        {"tilemap_get_at_pixel", {R(13), R(21)}, -1, nullptr, "tilemap_get_at_pixel() - wrong number of arguments"},
        {"tilemap_get_at_pixel", {R(ground), R(21), R(21)}, double(0x70005)},
        {"tilemap_get_at_pixel", {R(ground), R(77), R(21)}, -1},
        {"tilemap_get_cell_x_at_pixel", {R(ground), R(77), R(21)}, -1},
        {"tilemap_get_cell_x_at_pixel", {R(ground), R(76.9), R(21)}, 7},
        {"tilemap_get_cell_y_at_pixel", {R(ground), R(13), R(52.9)}, 3},
        {"tilemap_get_at_pixel", {R(ground), R(12), R(21)}, -1},
        {"tilemap_get_cell_x_at_pixel", {R(ground), R(12), R(21)}, -1},
        {"tilemap_get_cell_y_at_pixel", {R(ground), R(12), R(21)}, -1},
        {"tilemap_set_at_pixel", {R(ground), R(4), R(12), R(21)}, 0},
        {"tilemap_get_at_pixel", {R(ground), R(NAN), R(21)}, -1},
        {"tilemap_set_at_pixel", {R(ground), R(4), R(13), R(21)}, 1},
        {"tilemap_get", {R(ground), R(0), R(0)}, 4},
        {"tilemap_set_at_pixel", {R(ground), R(8), R(13), R(21)}, 0,
         "tilemap_set_at_pixel() - tile index outside tile set count\n"},
        {"tilemap_get_at_pixel", {R(999), R(0), R(0)}, -1, "tilemap_get_at_pixel() - couldn't find specified tilemap\n"},
        {"tilemap_get_cell_x_at_pixel", {R(empty), R(0), R(0)}, -1, nullptr,
         "tilemap_get_cell_x_at_pixel() - tilemap element corrupted"},
        // Resizing [1 2 3 / 4 5 6] to 2 x 3.
        {"tilemap_clear", {R(made), R(0)}, -1},
        {"tilemap_set", {R(made), R(1), R(0), R(0)}, 1},
        {"tilemap_set", {R(made), R(2), R(1), R(0)}, 1},
        {"tilemap_set", {R(made), R(3), R(2), R(0)}, 1},
        {"tilemap_set", {R(made), R(4), R(0), R(1)}, 1},
        {"tilemap_set", {R(made), R(5), R(1), R(1)}, 1},
        {"tilemap_set", {R(made), R(6), R(2), R(1)}, 1},
        {"tilemap_set_width", {R(made), R(2)}, -1},
        {"tilemap_set_height", {R(made), R(3)}, -1},
        {"tilemap_get_width", {R(made)}, 2},
        {"tilemap_get", {R(made), R(1), R(0)}, 2},
        {"tilemap_get", {R(made), R(0), R(1)}, 4},
        {"tilemap_get", {R(made), R(1), R(1)}, 5},
        {"tilemap_get", {R(made), R(0), R(2)}, 0},
        {"tilemap_get", {R(made), R(1), R(2)}, 0},
        {"tilemap_set_width", {R(made), R(200000000)}, -1, "tilemap_set_width() - tilemap size too large\n"},
        {"tilemap_get_width", {R(made)}, 2},
        {"tilemap_set_width", {R(made), R(-3)}, -1},
        {"tilemap_get_width", {R(made)}, 1},
        {"tilemap_get", {R(made), R(0), R(1)}, 4},
        // A map without cells, then 4 x 1.
        {"tilemap_clear", {R(empty), R(3)}, -1, nullptr, "tilemap_clear() - tilemap element corrupted"},
        {"tilemap_set_width", {R(empty), R(4)}, -1},
        {"tilemap_get_width", {R(empty)}, 4},
        {"tilemap_get_height", {R(empty)}, 1},
        {"tilemap_get", {R(empty), R(3), R(0)}, 0},
        // Fields and the rest of the texts.
        {"tilemap_x", {R(made), R(2.5)}, -1},
        {"tilemap_get_x", {R(made)}, 2.5},
        {"tilemap_tileset", {R(made), R(44)}, -1},
        {"tilemap_get_tileset", {R(made)}, 44},
        {"tilemap_get_tile_width", {R(made)}, -1, nullptr, "tilemap_get_tile_width() - could not find tileset for this map"},
        {"tilemap_get_at_pixel", {R(made), R(0), R(0)}, -1, nullptr,
         "tilemap_get_at_pixel() - could not find tileset for this map"},
        {"tilemap_get_mask", {R(999)}, -1, "tilemap_get_mask() - couldn't find specified tilemap\n"},
        {"tilemap_set_mask", {R(999), R(1)}, -1, "tilemap_set_mask() - couldn't find specified tilemap\n"},
        {"tilemap_get_frame", {R(999)}, -1, "tilemap_get_frame() - couldn't find specified tilemap\n"},
        {"tilemap_get_frame", {R(ground)}, 0},
        {"draw_tilemap", {R(999), R(0), R(0)}, -1, "draw_tilemap() - couldn't find specified tilemap\n"},
        {"draw_tilemap", {R(empty)}, -1, nullptr, "draw_tilemap() - wrong number of arguments"},
        {"draw_tile", {R(99), R(1), R(0), R(0), R(0)}, -1, "draw_tile() - couldn't find specified tilemap\n"},
        {"draw_tile", {R(0), R(8), R(0), R(0), R(0)}, -1, "draw_tile() - tile index outside tile set count\n"},
        {"layer_tilemap_destroy", {R(unnamed)}, -1},
        {"layer_tilemap_exists", {R(layer), R(unnamed)}, 0},
    };
    TilemapTest_RunCases(harness, cases);
    EXPECT_TRUE(Layer_Validate(Run_CurrentRoom));
}

// The clock moves one frame per frame time at the game's rate and wraps at
// the frame count.
TEST(TilemapBuiltins, ClockAdvancesAndWraps)
{
    STilemapTestSetup setup;
    // In microseconds, so a step moves the clock by 1000000 / (50000 * fps) = 20 / fps tile
    // frames.
    setup.frameTime = 50000;
    CPaintedGame game(TilemapTest_Game(setup));
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    const double ground = Call("layer_tilemap_get_id", {T("ground")});
    // The clock may have moved during boot, so the expected value starts from this reading and not
    // from 0.
    const double before = Call("tilemap_get_frame", {R(ground)});
    // At 30 frames a second, for example, 14 steps add about 9.33, which wraps twice at 4 and
    // leaves 1.33 from a start of 0.
    game.Harness().Step(14);
    float clock = float(before);
    const double fps = Run_GameTimingSource.GetFrameRate();
    ASSERT_GT(fps, 0.0);
    // The sum is taken in double, then cut to float and wrapped at every step; a single wrap at
    // the end could round differently.
    for (int32_t i = 0; i < 14; ++i) clock = std::fmod(float(double(clock) + 1000000.0 / (50000.0 * fps)), 4.0f);
    EXPECT_FLOAT_EQ(float(Call("tilemap_get_frame", {R(ground)})), clock);
    EXPECT_LT(Call("tilemap_get_frame", {R(ground)}), 4.0);
}

// Cells set in a room that is not running show when it starts; a restarted
// game reads the file's cells again.
TEST(TilemapBuiltins, TargetRoomCellsAndRestart)
{
    CPaintedGame game(TilemapTest_Game({}));
    CEngineHarness& harness = game.Harness();
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    // From here the built-ins work on room 0 as loaded, not on the running copy.
    Call("layer_set_target_room", {R(0)});
    ASSERT_EQ(Layer_GetTargetRoom(), Room_Get(0));
    // The id names the map in both rooms, so it serves for the loaded cells here and for the
    // running ones below.
    const double definition = Call("layer_tilemap_get_id", {T("ground")});
    EXPECT_EQ(Call("tilemap_set", {R(definition), R(6), R(2), R(2)}), 1);
    Call("layer_reset_target_room", {});
    // The running room has cells of its own, which the change to the loaded room does not reach.
    EXPECT_NE(Call("tilemap_get", {R(definition), R(2), R(2)}), 6);
    // Starting the room again takes its cells from the loaded room, which now holds the 6.
    Command_RestartRoom();
    harness.Step(2);
    EXPECT_EQ(Call("tilemap_get", {R(definition), R(2), R(2)}), 6);
    Command_RestartGame();
    harness.Step(2);
    // The cells painted into the game's file, row by row: cell (2, 2) of a map 8 wide is 2 * 8 + 2
    // = 18.
    const std::vector<uint32_t> file = TilemapTest_EveryCombination(8, 4);
    EXPECT_EQ(Call("tilemap_get", {R(definition), R(2), R(2)}), double(file[18]));
    EXPECT_EQ(Call("tilemap_get", {R(definition), R(1), R(0)}), double(file[1]));
}
