// Vector sprite records laid out by the test tree's Python writer
// (vector_writer.py) from the record's tables: the head word and version,
// fills, bitmaps of kinds 1-6 made with Pillow and zlib, masks and their
// runs, gradient sampling, 16-bit index words, and records whose counts,
// indices or images do not hold together, through LoadVectorData, a SPRT
// chunk and Sprite_Add of a ".zqs" file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Image_Decode.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Vector.h"
#include "Runner/LoadTestSupport.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"
#include "support/SpriteChunkWriter.h"

namespace {

// The record the writer makes of a JSON description.
std::vector<uint8_t> Record(const std::string& json)
{
    const std::string script = std::string("import sys, json\nsys.path.insert(0, '") + TEST_SOURCE_DIR +
                               "/Sprite')\nimport vector_writer as vw\n"
                               "print(vw.record(json.load(open(sys.argv[1]))).hex())\n";
    std::string hex;
    EXPECT_TRUE(Oracle_RunPython(script, json, &hex)) << hex;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A sprite loaded as from a file (vector flag clear) or the data file.
struct SLoaded {
    std::vector<uint8_t> bytes;
    CDataImage image;
    CSprite sprite;
    bool ok = false;
    SLoaded(const std::string& json, bool fromDataFile = false) : bytes(Record(json)), image(bytes.data(), uint32_t(bytes.size()))
    {
        sprite.kind = kSpriteKindVector;
        sprite.vectorFlag = fromDataFile;
        ok = sprite.LoadVectorData(image, 0, 2, 3);
    }
};

const Vec_ShapeMesh& FirstMesh(const CSprite& sprite, int32_t item = 0)
{
    return sprite.vectorDictionary[item]->subshapes[0].meshes[0];
}

const char* const kSquare = R"({"shape": {"id": 7, "subshapes": [{"fills": [{"type": 1, "colour": 4278190335}],
  "meshes": [{"fill": [[0,0],[400,0],[400,400],[0,400]], "triangles": [[0,1,2],[0,2,3]],
  "fringe_edges": [[0,1],[1,2],[2,3],[3,0]], "fringe_offsets": [[-1,-1],[1,-1],[1,1],[-1,1]], "fill_style": 0}]}]}})";

class VectorSprites : public testing::Test {
protected:
    void SetUp() override { Texture_Init(); }
    void TearDown() override
    {
        Vector_Reset();
        Texture_FreeAll();
    }
    CConsoleStateGuard m_consoles;
};

}  // namespace

TEST_F(VectorSprites, HeadWordZeroIsVersionFourWithoutFringes)
{
    SLoaded v4(std::string(R"({"items": [)") + kSquare + R"(], "frames": [{"objects": [{"index": 0}]}],
        "bounds": [-20, 400, 40, 600]})");
    ASSERT_TRUE(v4.ok);
    EXPECT_EQ(v4.bytes[0] | v4.bytes[1] | v4.bytes[2] | v4.bytes[3], 0);
    const Vec_ShapeMesh& m = FirstMesh(v4.sprite);
    EXPECT_EQ(m.fillVertexCount, 4);
    EXPECT_EQ(m.fillFringeEdgeCount, 0);
    EXPECT_EQ(m.fillFringeOffsetCount, 0);
    // No masks: size from the bounds, the box from them, precise cleared.
    EXPECT_EQ(v4.sprite.width, 20);
    EXPECT_EQ(v4.sprite.height, 30);
    EXPECT_EQ(v4.sprite.bbox.left, -1);
    EXPECT_EQ(v4.sprite.bbox.top, 2);
    EXPECT_EQ(v4.sprite.bbox.right, 20);
    EXPECT_EQ(v4.sprite.bbox.bottom, 30);
    EXPECT_EQ(v4.sprite.xorigin, 2);
    EXPECT_FALSE(v4.sprite.precise);
    EXPECT_EQ(v4.sprite.frameCount, 1);
    EXPECT_EQ(v4.sprite.cullRadius, 32);  // (2, 3) to (20, 30)

    SLoaded v6(std::string(R"({"version": 6, "items": [)") + kSquare + R"(]})");
    ASSERT_TRUE(v6.ok);
    EXPECT_EQ(v6.bytes[3], 0x80);
    EXPECT_EQ(FirstMesh(v6.sprite).fillFringeEdgeCount, 4);
    EXPECT_EQ(FirstMesh(v6.sprite).fillFringeOffsets[2], 1.0f);
}

// Runs: 0x85 is six 1-bytes, 0x00 one 0-byte; masks of a file sprite make
// it precise and give it the masks' size.
TEST_F(VectorSprites, MaskRunsExpand)
{
    SLoaded loaded(R"({"masks": {"width": 7, "height": 1, "rows": ["8500", "06"]}})");
    ASSERT_TRUE(loaded.ok);
    ASSERT_TRUE(loaded.sprite.masksPresent);
    ASSERT_EQ(loaded.sprite.masks.count, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.sprite.masks.masks[0].bytes), 7),
              std::string("\1\1\1\1\1\1\0", 7));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.sprite.masks.masks[1].bytes), 7), std::string(7, '\0'));
    EXPECT_EQ(loaded.sprite.width, 7);
    EXPECT_TRUE(loaded.sprite.precise);
}

TEST_F(VectorSprites, GradientSamplesMixStops)
{
    Vec_GradientStop stops[] = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    Vec_FillStyle fill = {};
    fill.stops = stops;
    fill.stopCount = 2;
    // e = 128: each channel (c0 x 128 >> 8) + (c1 x 128 >> 8).
    EXPECT_EQ(Vec_SampleGradient(&fill, 128), 0xFE7F007Fu);
    EXPECT_EQ(Vec_SampleGradient(&fill, 300), 0xFFFF0000u);
    EXPECT_EQ(Vec_SampleGradient(&fill, -5), 0xFF0000FFu);
    fill.stopCount = 0;
    EXPECT_EQ(Vec_SampleGradient(&fill, 10), 0u);
}

// Ids resolve to the first earlier item; 70000 in an index word is 4464.
TEST_F(VectorSprites, BitmapIdsAndSixteenBitIndices)
{
    std::string fill = "[";
    for (int32_t i = 0; i < 4465; ++i) fill += (i ? ",[" : "[") + std::to_string(i) + ",0]";
    fill += "]";
    SLoaded loaded(R"({"items": [{"shape": {"id": 1, "subshapes": [{"fills": [{"type": 3, "fill_kind": 0, "bitmap": 99}],
        "meshes": [{"fill": )" + fill + R"(, "triangles": [[0, 1, 70000]], "fill_style": 0}]}]}}]})");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.sprite.vectorDictionary[0]->subshapes[0].fillStyles[0].bitmapIndex, -1);
    EXPECT_EQ(FirstMesh(loaded.sprite).fillTriangles[2], 4464);
}

// Bitmaps of kinds 1-6 from Pillow's JPEG, PNG and GIF and zlib's alpha,
// and the colour-mapped and raw words: each becomes a texture of its
// pixels (JPEG within its loss).
TEST_F(VectorSprites, BitmapKindsDecodeIntoTextures)
{
    std::string pixels = "[";
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint32_t r = 60 * x, g = 60 * y, b = 128, a = 255 - 10 * x;
            expected.push_back(r | g << 8 | b << 16 | a << 24);
            pixels += std::string(pixels.size() > 1 ? "," : "") + "[" + std::to_string(r) + "," + std::to_string(g) +
                      "," + std::to_string(b) + "," + std::to_string(a) + "]";
        }
    pixels += "]";
    std::string items;
    for (int32_t kind = 1; kind <= 6; ++kind)
        items += std::string(kind > 1 ? "," : "") + R"({"bitmap": {"id": 5, "kind": )" + std::to_string(kind) +
                 R"(, "width": 4, "height": 4, "pixels": )" + pixels + "}}";
    SLoaded loaded(R"({"version": 7, "items": [)" + items + "]}");
    ASSERT_TRUE(loaded.ok);
    for (int32_t kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        const Vec_DictionaryItem* item = loaded.sprite.vectorDictionary[kind - 1];
        ASSERT_TRUE(Texture_Exists(item->texture));
        EXPECT_EQ(item->width, 4);
        bool decoded = false;
        const auto* got = reinterpret_cast<const uint32_t*>(GLTexture_GetPixels(item->glTexture, &decoded));
        ASSERT_NE(got, nullptr);
        for (int32_t i = 0; i < 16; ++i) {
            const bool lossy = kind <= 2;
            const bool opaque = kind == 1 || kind == 4;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                const int32_t want = int32_t(expected[i] >> shift & 0xFF), have = int32_t(got[i] >> shift & 0xFF);
                EXPECT_LE(std::abs(want - have), lossy ? 6 : kind == 4 ? 4 : 0) << i;
            }
            EXPECT_EQ(got[i] >> 24, opaque ? 255u : expected[i] >> 24) << i;
        }
        if (decoded) Image_FreeDecoded();
    }
}

// Records whose counts, indices or images do not hold together fail with
// the image's failure recorded, and nothing is left behind.
TEST_F(VectorSprites, BadRecordsAreRefused)
{
    const std::string raw6 = R"({"bitmap": {"id": 1, "kind": 6, "width": 2, "height": 2, "blocks": ["00000000", "", ""]}})";
    const std::string mapped = R"({"bitmap": {"id": 1, "kind": 5, "width": 1, "height": 1, "blocks": ["03000000", "", "ff0000ff"]}})";
    auto mesh = [](const std::string& fields) {
        return R"({"items": [{"shape": {"id": 1, "subshapes": [{"fills": [{"type": 1, "colour": 1}], "meshes": [{"fill": [[0,0],[1,0],[0,1]], "fill_style": 0, )" +
               fields + "}]}]}}]}";
    };
    const struct {
        const char* what;
        std::string json;
        size_t cut;  // bytes cut off the end (0 none)
    } cases[] = {
        {"a triangle index past the vertices", mesh(R"("triangles": [[0, 1, 3]])"), 0},
        {"fringe offsets neither none nor one a vertex",
         R"({"version": 6, )" + mesh(R"("triangles": [[0,1,2]], "fringe_edges": [[0,1]], "fringe_offsets": [[1,1]])").substr(1), 0},
        {"fringe edges without offsets",
         R"({"version": 6, )" + mesh(R"("triangles": [[0,1,2]], "fringe_edges": [[0,1]])").substr(1), 0},
        {"a fill style past the styles", mesh(R"("triangles": [[0,1,2]], "fill_style": 1)"), 0},
        {"a line index past the line vertices", mesh(R"("line_style": 0, "line": [[0,0]], "line_triangles": [[0,0,1]])"), 0},
        {"a huge vertex count", mesh(R"("counts": [1000000000, 0, 0, 0, 0])"), 0},
        {"a negative count", mesh(R"("counts": [-1, 0, 0, 0, 0])"), 0},
        {"a frame object naming no item", R"({"frames": [{"objects": [{"index": 0}]}]})", 0},
        {"raw pixels not width x height", R"({"version": 7, "items": [)" + raw6 + "]}", 0},
        {"a colour index past the table", R"({"version": 7, "items": [)" + mapped + "]}", 0},
        {"masks too short for their size", R"({"masks": {"width": 8, "height": 2, "rows": ["8e"]}})", 0},
        {"a record cut short", R"({"items": [)" + std::string(kSquare) + "]}", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Record(c.json);
        ASSERT_GT(bytes.size(), c.cut);
        bytes.resize(bytes.size() - c.cut);
        CDataImage image(bytes.data(), uint32_t(bytes.size()));
        auto* sprite = new CSprite();
        sprite->kind = kSpriteKindVector;
        EXPECT_FALSE(sprite->LoadVectorData(image, 0, 0, 0));
        EXPECT_TRUE(image.Failed());
        delete sprite;
    }
}

// A ".zqs" file of the save area through Sprite_Add; a bad one gives -1
// and a message, the table unchanged.
TEST_F(VectorSprites, FilesLoadThroughSpriteAdd)
{
    CRecordingConsole errors;
    ErrorConsole = &errors;
    Sprite_Init();
    const std::vector<uint8_t> good = Record(std::string(R"({"items": [)") + kSquare +
                                             R"(], "frames": [{"objects": [{"index": 0}]}], "bounds": [0, 400, 0, 400]})");
    ASSERT_TRUE(LoadSave_WriteSaveFile("good.zqs", good.data(), int64_t(good.size())));
    std::vector<uint8_t> bad = good;
    bad.resize(bad.size() - 8);
    ASSERT_TRUE(LoadSave_WriteSaveFile("bad.zqs", bad.data(), int64_t(bad.size())));
    const int32_t index = Sprite_Add("good.zqs", 1, false, true, false, true, 5, 6);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->kind, kSpriteKindVector);
    EXPECT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->xorigin, 5);
    EXPECT_EQ(Sprite_Add("bad.zqs", 1, false, true, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_GetCount(), index + 1);
    EXPECT_NE(errors.text.find("Bad data in the vector sprite file"), std::string::npos) << errors.text;
    Sprite_Init();
}

namespace {

// A game whose one sprite is a vector sprite of the given record: general
// chunk, one page entry and page, the sprite, one room.
std::vector<uint8_t> GameWithVectorSprite(const std::vector<uint8_t>& record)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("TPAG", TexturePageChunk({{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}}, true));
    SSpriteRecordFields sprite;
    sprite.name = "spr_vector";
    sprite.layout = ESpriteLayout::Extended;
    sprite.kind = 1;
    sprite.newFormat = general.majorVersion > 1;
    sprite.vectorVersion = 7;
    sprite.vectorData = record;
    writer.AddChunk("SPRT", SpriteChunk({sprite}, 1));
    SWrittenRoom room;
    room.name = "room_start";
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

int32_t LoadGameFile(const CTempDir& dir, const std::vector<uint8_t>& file)
{
    const std::string path = dir.File("game.ios");
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) return -1;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    if (fclose(out) != 0 || !written) return -1;
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    Platform_MarkFoldersStale();
    std::vector<std::string> arguments = {"runner", "-game", path};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    const int32_t status = Runner_LoadAndPrepareFromCommandLine(int32_t(argv.size()), argv.data());
    Platform_MarkFoldersStale();
    return status;
}

}  // namespace

// A vector record in the data file's sprite chunk whose triangle names a
// vertex the mesh does not have fails the whole load with "Failed to load
// the game"; the same game with the index in range loads the sprite.
TEST(VectorSpriteChunk, BadRecordFailsTheGameLoad)
{
    auto square = [](int32_t last) {
        return Record(R"({"items": [{"shape": {"id": 1, "subshapes": [{"fills": [{"type": 1, "colour": 1}],
            "meshes": [{"fill": [[0,0],[400,0],[0,400]], "triangles": [[0, 1, )" + std::to_string(last) +
                      R"(]], "fill_style": 0}]}]}}], "frames": [{"objects": [{"index": 0}]}], "bounds": [0, 400, 0, 400]})");
    };
    CTempDir dir;
    {
        CLoadStateGuard guard;
        ASSERT_EQ(LoadGameFile(dir, GameWithVectorSprite(square(2))), 0) << guard.Errors();
        ASSERT_EQ(Sprite_GetCount(), 1);
        EXPECT_EQ(Sprite_Get(0)->kind, kSpriteKindVector);
        EXPECT_EQ(Sprite_Get(0)->frameCount, 1);
    }
    CLoadStateGuard guard;
    EXPECT_EQ(LoadGameFile(dir, GameWithVectorSprite(square(3))), 1);
    const std::string said = guard.Errors() + guard.Debug();
    EXPECT_NE(said.find("Failed to load the game\n"), std::string::npos) << said;
    EXPECT_NE(said.find("The chunk SPRT at offset"), std::string::npos) << said;
    EXPECT_EQ(Sprite_GetCount(), 0);
}
