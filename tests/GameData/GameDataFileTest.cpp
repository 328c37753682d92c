// The game's data file read from the outside: a Python reader written from
// the chunk layouts (game_data_reader.py) lists what the file holds, and
// the test tree's transcription of the inventory (inventory.py) says what
// it must hold. The reader is first checked against small files written
// with the chunk writers, whose layouts the engine's loaders are tested
// with, so a disagreement with game.ios points at the builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/SpriteChunkWriter.h"
#include "support/TimeLinePathChunkWriter.h"

namespace {

// Runs `body` after the reader's folder is importable and `data` holds the
// input file's bytes; answers what it printed.
std::string RunReader(const std::string& body, const std::string& input)
{
    const std::string script = "import sys\nsys.path.insert(0, '" TEST_SOURCE_DIR "/GameData')\n"
                               "import game_data_reader, inventory\n"
                               "data = open(sys.argv[1], 'rb').read()\n" +
                               body;
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    return out;
}

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A small file in the game's layouts: format version 15, major version 1.
std::vector<uint8_t> SmallGame()
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = 15;
    general.majorVersion = 1;
    general.windowWidth = 640;
    general.windowHeight = 480;
    general.lastInstanceId = 100007;
    general.roomOrder = {1, 0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    SOptionsChunkFields options;
    options.flags = 1u << 2;
    writer.AddChunk("OPTN", OptionsChunk(options));

    SWrittenObject plainObject;
    plainObject.name = "obj_a";
    SWrittenObject child;
    child.name = "obj_b";
    child.spriteWord = 1;
    child.visible = false;
    child.depth = -100;
    child.parent = 0;
    child.points = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    child.events = {{0, 0, 7}, {4, 0, 8}, {7, 10, 9}};
    writer.AddChunk("OBJT", ObjectChunk_Write({plainObject, std::nullopt, child}, 15));

    SWrittenRoom room;
    room.name = "rm_one";
    room.speed = 60;
    room.colour = 0;
    room.creationCode = 4;
    room.flags = 1;
    room.backgrounds = {{true, false, 3, 0, 96, true, false, -20, 0, false}};
    room.views = {SWrittenRoomView{}};
    room.instances = {{200, 240, 2, 100001, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, -1},
                      {250, 325, 0, 100286, 5, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, -1}};
    writer.AddChunk("ROOM", RoomChunk_Write({room}, 15));

    SWrittenPath path;
    path.name = "path_a";
    path.points = {{520.0f, 120.0f, 100.0f}, {600.0f, 240.0f, 50.0f}};
    writer.AddChunk("PATH", PathChunk_Write({path}));

    writer.AddChunk("TPAG", TexturePageChunk({{{0, 0, 16, 8, 0, 0, 16, 8, 16, 8, 0}},
                                              {{16, 0, 16, 8, 0, 0, 16, 8, 16, 8, 0}}}));
    SSpriteRecordFields sprite;
    sprite.name = "spr_a";
    sprite.width = 16;
    sprite.height = 8;
    sprite.xorigin = 8;
    sprite.yorigin = 4;
    sprite.collisionKind = 0;
    sprite.pageEntries = {1, 0};
    SSpriteRecordFields emptySlot;
    emptySlot.present = false;
    writer.AddChunk("SPRT", SpriteChunk({emptySlot, sprite}, 2));
    return writer.Build();
}

TEST(GameDataReader, ReadsWhatTheChunkWritersWrote)
{
    const std::string out = RunReader(
        "s = game_data_reader.read_game_data(data)\n"
        "g = s['general']\n"
        "print(g['format_version'], g['major_version'], g['window'], g['last_instance_id'], g['room_order'])\n"
        "print(s['options']['layout'], s['options']['new_audio'])\n"
        "o = s['objects']\n"
        "print(o[1], [o[2][k] for k in ('name', 'sprite', 'visible', 'depth', 'parent', 'mask')])\n"
        "print(sorted((t, sorted(r.items())) for t, r in o[2]['events'].items()))\n"
        "r = s['rooms'][0]\n"
        "print(r['name'], r['speed'], r['colour'], r['code'], r['views_enabled'])\n"
        "print(sorted(r['backgrounds'][0].items()))\n"
        "print(r['views'][0]['port_w'], r['views'][0]['hborder'], r['views'][0]['follow'])\n"
        "print([(i['id'], i['object'], i['x'], i['y'], i['xscale'], i['code']) for i in r['instances']])\n"
        "p = s['paths'][0]\n"
        "print(p['name'], p['closed'], p['precision'], p['points'])\n"
        "sp = s['sprites']\n"
        "print(sp[0], sp[1]['name'], sp[1]['width'], sp[1]['height'], sp[1]['origin'], sp[1]['frames'])\n",
        Bytes(SmallGame()));
    EXPECT_EQ(out,
              "15 1 [640, 480] 100007 [1, 0]\n"
              "flags True\n"
              "None ['obj_b', 1, False, -100, 0, -1]\n"
              "[(0, [(0, [7])]), (4, [(0, [8])]), (7, [(10, [9])])]\n"
              "rm_one 60 0 4 True\n"
              "[('background', 3), ('foreground', False), ('hspeed', -20), ('htiled', True), ('stretch', False), "
              "('visible', True), ('vspeed', 0), ('vtiled', False), ('x', 0), ('y', 96)]\n"
              "640 32 -1\n"
              "[(100001, 2, 200, 240, 1.0, -1), (100286, 0, 250, 325, 0.5, 5)]\n"
              "path_a True 4 [[520.0, 120.0, 100.0], [600.0, 240.0, 50.0]]\n"
              "None spr_a 16 8 [8, 4] [1, 0]\n");
}

// A reference past the end of the file is reported with the record that
// holds it, not followed.
TEST(GameDataReader, NamesTheRecordOfABadReference)
{
    std::vector<uint8_t> file = SmallGame();
    const std::string out = RunReader(
        "import struct\n"
        "walk = {t: a for t, a, n in game_data_reader.walk_chunks(game_data_reader.Image(data))}\n"
        "first = struct.unpack_from('<I', data, walk['PATH'] + 4)[0]\n"
        "broken = bytearray(data)\n"
        "struct.pack_into('<i', broken, first + 16, 1000000)\n"
        "try:\n"
        "    game_data_reader.read_game_data(bytes(broken))\n"
        "except game_data_reader.ReadError as error:\n"
        "    print(error)\n",
        Bytes(file));
    EXPECT_NE(out.find("path 0 points"), std::string::npos) << out;
}

// ------------------------------------------------------------ game.ios ---

class GameDataInventory : public testing::TestWithParam<const char*> {};

// Each section of the inventory compared with the built game.ios; the
// failure lists every difference of the section.
TEST_P(GameDataInventory, MatchesTheBuiltFile)
{
    const std::string file = ReadWholeFile(TEST_GAME_DATA_FILE);
    ASSERT_FALSE(file.empty()) << TEST_GAME_DATA_FILE " was not built";
    const std::string out = RunReader(std::string("for line in inventory.compare(data, ['") + GetParam() +
                                          "']):\n    print(line)\n",
                                      file);
    EXPECT_EQ(out, "");
}

// Two more runs of the builder give the bytes of the build's own game.ios:
// nothing in the file depends on the time, the folder or the run.
TEST(GameDataFile, EveryBuildGivesTheSameBytes)
{
    const std::string file = ReadWholeFile(TEST_GAME_DATA_FILE);
    ASSERT_FALSE(file.empty()) << TEST_GAME_DATA_FILE " was not built";
    const std::string out = RunReader(
        "import hashlib, os, subprocess, tempfile\n"
        "digests = [hashlib.sha256(data).hexdigest()]\n"
        "with tempfile.TemporaryDirectory() as folder:\n"
        "    for run in range(2):\n"
        "        path = os.path.join(folder, f'run{run}', 'game.ios')\n"
        "        os.mkdir(os.path.dirname(path))\n"
        "        subprocess.run(['" TEST_GAMEDATA_PROGRAM "', path], check=True, stdout=subprocess.DEVNULL)\n"
        "        digests.append(hashlib.sha256(open(path, 'rb').read()).hexdigest())\n"
        "print(len(set(digests)), len(digests))\n",
        file);
    EXPECT_EQ(out, "1 3\n");
}

INSTANTIATE_TEST_SUITE_P(Sections, GameDataInventory,
                         testing::Values("general", "code", "objects", "rooms", "sprites", "backgrounds", "fonts",
                                         "paths", "sounds", "shaders", "pages"),
                         [](const testing::TestParamInfo<const char*>& section) { return std::string(section.param); });

}  // namespace
