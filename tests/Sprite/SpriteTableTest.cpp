// The sprite table: loading the "SPRT" chunk, the name map, the slot
// operations, sprites added from files and from web addresses, and
// damaged chunks, which fail the whole load.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Load.h"
#include "Graphics/TexturePages.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Platform/StringHash.h"
#include "Room/Room.h"
#include "Run/Run_Async.h"
#include "Run/Run_Room.h"
#include "Runner/LoadTestSupport.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/ConsoleGuard.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/HttpTestServer.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"
#include "support/SpriteChunkWriter.h"

namespace {

std::array<int16_t, 11> PageEntry(int16_t page) { return {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page}; }

SSpriteRecordFields Record(const std::string& name, std::vector<int32_t> pages = {})
{
    SSpriteRecordFields fields;
    fields.name = name;
    fields.collisionKind = 0;
    fields.pageEntries = std::move(pages);
    return fields;
}

SSpriteRecordFields EmptySlot()
{
    SSpriteRecordFields fields;
    fields.present = false;
    return fields;
}

// Chunks: 0 TPAG (two entries), 1 TXTR, 2 SPRT, 3 STRG.
std::vector<uint8_t> SpriteFile(const std::vector<SSpriteRecordFields>& sprites)
{
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(0), PageEntry(0)}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}}, true));
    writer.AddChunk("SPRT", SpriteChunk(sprites, 2));
    return writer.Build();
}

// The file becomes the game's data image and its sprite chunk is loaded.
bool LoadSprites(CLoadStateGuard& guard, const std::vector<uint8_t>& file)
{
    guard.UseImage(file);
    return Sprite_Load(CLoadStateGuard::At(ChunkDataOffset(file, 2)), ChunkSize(file, 2), GameDataImage);
}

// A strip of `frames` square frames of `size` pixels, frame i filled with
// a colour of its own, written by Pillow.
bool WriteStrip(const std::string& path, int frames, int size)
{
    const std::string script = "import sys\nfrom PIL import Image\n"
                               "n, s = " + std::to_string(frames) + ", " + std::to_string(size) + "\n"
                               "im = Image.new('RGBA', (n * s, s))\n"
                               "for i in range(n):\n"
                               "    im.paste((40 * i, 255 - 40 * i, 90, 255), (i * s, 0, (i + 1) * s, s))\n"
                               "im.save('" + path + "')\n";
    std::string out;
    return Oracle_RunPython(script, "", &out);
}

std::string SavePath(const char* name)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    return path;
}

}  // namespace

// The slot operations on a loaded table: an empty slot, delete, find,
// name, assign from an empty slot, the name of a sprite added at 57, a
// missing file, and a duplicate that shares its source's pages.
TEST(SpriteTable, SlotOperationsKeepTheTableAndItsNamesInStep)
{
    CLoadStateGuard guard;
    ASSERT_TRUE(LoadSprites(guard, SpriteFile({Record("spr_a", {0}), Record("spr_b", {1, 0}), EmptySlot(),
                                               Record("spr_d"), Record("spr_e")})))
        << guard.Errors();
    ASSERT_EQ(Sprite_GetCount(), 5);
    EXPECT_TRUE(Sprite_Validate());
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(1), "spr_b");
    EXPECT_EQ(Sprite_Get(1)->frameCount, 2);
    EXPECT_EQ(Sprite_Get(1)->index, 1);
    EXPECT_STREQ(Sprite_Get(1)->name, "spr_b");
    EXPECT_EQ(Sprite_Find("spr_d"), 3);
    EXPECT_EQ(Sprite_Find("SPR_D"), -1);
    EXPECT_EQ(Sprite_Find(nullptr), -1);
    for (int32_t bad : {-1, 5, 1000}) {
        EXPECT_EQ(Sprite_Get(bad), nullptr) << bad;
        EXPECT_STREQ(Sprite_GetName(bad), "<undefined>") << bad;
    }

    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Exists(3));
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
    EXPECT_EQ(Sprite_GetCount(), 5);
    EXPECT_EQ(Sprite_Find("spr_d"), -1);
    EXPECT_FALSE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Delete(2));

    // Slot 2 is empty: assigning from it changes nothing.
    EXPECT_FALSE(Sprite_Assign(4, 2));
    EXPECT_STREQ(Sprite_GetName(4), "spr_e");
    EXPECT_EQ(Sprite_Get(4)->frameCount, 0);
    EXPECT_FALSE(Sprite_Assign(5, 0));
    EXPECT_FALSE(Sprite_Assign(-1, 0));
    EXPECT_TRUE(Sprite_Assign(4, 1));
    EXPECT_EQ(Sprite_Get(4)->frameCount, 2);
    EXPECT_STREQ(Sprite_Get(4)->name, "spr_e");
    EXPECT_EQ(Sprite_Get(4)->index, 4);

    // Frames on texture pages cannot be read back yet: the copy draws from
    // its source's pages.
    const int32_t copy = Sprite_Duplicate(1);
    ASSERT_EQ(copy, 5);
    EXPECT_STREQ(Sprite_GetName(copy), "__newsprite5");
    EXPECT_EQ(Sprite_Find("__newsprite5"), 5);
    EXPECT_EQ(Sprite_Get(copy)->frameCount, 2);
    EXPECT_EQ(Sprite_Get(copy)->GetPageEntry(0), Sprite_Get(1)->GetPageEntry(0));
    EXPECT_EQ(Sprite_Duplicate(3), -1);
    EXPECT_EQ(Sprite_GetCount(), 6);

    while (Sprite_GetCount() < 57) ASSERT_GE(Sprite_CreateEmpty(), 0);
    EXPECT_EQ(Sprite_CreateEmpty(), 57);
    EXPECT_STREQ(Sprite_GetName(57), "__newsprite57");
    EXPECT_EQ(Sprite_Find("__newsprite57"), 57);

    EXPECT_EQ(Sprite_Add("no_such_file.png", 1, false, false, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_GetCount(), 58);
    EXPECT_EQ(Sprite_Find("__newsprite58"), -1);
    EXPECT_FALSE(Sprite_Replace(0, "no_such_file.png", 1, false, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Get(0)->frameCount, 1);
    EXPECT_TRUE(Sprite_Validate());

    // A new game's chunk replaces the table and its names.
    ASSERT_TRUE(LoadSprites(guard, SpriteFile({Record("spr_x")})));
    EXPECT_EQ(Sprite_GetCount(), 1);
    EXPECT_EQ(Sprite_Find("spr_a"), -1);
    EXPECT_EQ(Sprite_Find("__newsprite57"), -1);
    EXPECT_EQ(Sprite_Find("spr_x"), 0);
}

// "spr_64232" and "spr_73307" differ only in the top bit of their hash, so
// their 31-bit stored hashes are equal (found with a Python model of the
// hash: MurmurHash3 x86 32-bit, seed 0, over "spr_%d" until two names met
// in a dictionary keyed by hash & 0x7FFFFFFF). Each still finds its own
// sprite, and deleting one leaves the other.
TEST(SpriteTable, NamesWithEqualStoredHashesFindTheirOwnSprites)
{
    const char* first = "spr_64232";
    const char* second = "spr_73307";
    ASSERT_EQ(Hash_String(first) & 0x7FFFFFFFu, Hash_String(second) & 0x7FFFFFFFu);
    ASSERT_NE(Hash_String(first), Hash_String(second));

    CLoadStateGuard guard;
    ASSERT_TRUE(LoadSprites(guard, SpriteFile({Record(first), Record("spr_other"), Record(second)})));
    EXPECT_EQ(Sprite_Find(first), 0);
    EXPECT_EQ(Sprite_Find(second), 2);
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find(first), -1);
    EXPECT_EQ(Sprite_Find(second), 2);
    EXPECT_TRUE(Sprite_Validate());
}

// A PNG strip from the save area becomes a sprite of its frames, named as
// a new slot; replacing a loaded sprite with it keeps the slot's name.
TEST(SpriteTable, AddAndReplaceReadAPngStripFromTheSaveArea)
{
    CTestGLContext context(64, 64);
    ASSERT_TRUE(context.Ok()) << context.Error();
    CLoadStateGuard guard;
    ASSERT_TRUE(LoadSprites(guard, SpriteFile({Record("spr_a", {0})})));
    ASSERT_TRUE(LoadSave_CreateSaveFolder("art"));
    ASSERT_TRUE(WriteStrip(SavePath("art/strip.png"), 3, 8));

    const int32_t index = Sprite_Add("art/strip.png", 3, false, false, false, true, 2, 3);
    ASSERT_EQ(index, 1) << guard.Errors();
    const CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->frameCount, 3);
    EXPECT_EQ(sprite->width, 8);
    EXPECT_EQ(sprite->height, 8);
    EXPECT_EQ(sprite->xorigin, 2);
    EXPECT_EQ(sprite->yorigin, 3);
    EXPECT_STREQ(Sprite_GetName(index), "__newsprite1");
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    EXPECT_STREQ(sprite->name, "__newsprite1");

    EXPECT_TRUE(Sprite_Replace(0, "art/strip.png", 1, false, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Get(0)->frameCount, 1);
    EXPECT_EQ(Sprite_Get(0)->width, 24);
    EXPECT_EQ(Sprite_Find("spr_a"), 0);
    EXPECT_TRUE(Sprite_Validate());
}

namespace {

// What the completion of a web load handed to the asynchronous stage.
struct SWebEvent {
    int32_t subtype = -1;
    std::string filename;
    double id = -2, httpStatus = -2, status = -2;
};

THttpProcess s_webProcess = nullptr;
std::vector<SWebEvent> s_webEvents;

double MapReal(const CDS_Map* map, const char* key)
{
    const CDS_MapEntry* entry = map != nullptr ? map->FindByName(key) : nullptr;
        const ScriptValue* value = entry != nullptr ? &entry->value : nullptr;
    return value != nullptr ? ScriptValue_ToReal(const_cast<ScriptValue*>(value)) : -99;
}

// Stands between the asynchronous stage and the sprite table's completion
// and notes the event it answers.
int32_t WatchedProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    SWebEvent event;
    event.subtype = s_webProcess(request, userData, map);
    const CDS_Map* made = DS_GetMap(*map);
    const CDS_MapEntry* filenameEntry = made != nullptr ? made->FindByName("filename") : nullptr;
    const ScriptValue* filename = filenameEntry != nullptr ? &filenameEntry->value : nullptr;
    const char* text = filename != nullptr ? ScriptValue_GetText(filename) : nullptr;
    event.filename = text != nullptr ? text : "(none)";
    event.id = MapReal(made, "id");
    event.httpStatus = MapReal(made, "http_status");
    event.status = MapReal(made, "status");
    s_webEvents.push_back(event);
    return event.subtype;
}

class SpriteWebTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_context.Ok()) << m_context.Error();
        ASSERT_TRUE(WriteStrip(m_root.File("strip.png"), 2, 4));
        ASSERT_TRUE(m_server.Running());
        Mac_Delegate = &m_delegate;
        LoadSave_SetHttpGetBridge(Mac_HttpGet);
        s_webEvents.clear();
    }
    void TearDown() override
    {
        LoadSave_SetHttpGetBridge(nullptr);
        Mac_Delegate = nullptr;
        Http_Shutdown();
        while (HttpRequestList != nullptr) {
            HTTP_REQ_CONTEXT* request = HttpRequestList;
            HttpRequest_Unlink(request);
            if (request->cleanup != nullptr) request->cleanup(request);
            delete request;
        }
    }

    // Runs the transfers until every request has completed, then the
    // frame's asynchronous stage with the completions watched.
    void FinishDownloads()
    {
        for (int32_t round = 0; round < 600 && !AllComplete(); ++round) {
            Http_WaitForEvents(100);
            m_delegate.pollHttp();
        }
        ASSERT_TRUE(AllComplete());
        for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
            s_webProcess = request->process;
            request->process = WatchedProcess;
        }
        HandleAsyncEvents();
        EXPECT_EQ(HttpRequestList, nullptr);
    }

    static bool AllComplete()
    {
        for (const HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next)
            if (request->status != kHttpStatusComplete) return false;
        return true;
    }

    CTestGLContext m_context{64, 64};
    CTempDir m_root;
    CHttpTestServer m_server{"127.0.0.1", m_root.Path()};
    Mac_RunnerAppDelegate m_delegate{false};
    CConsoleStateGuard m_consoles;
};

}  // namespace

// A web address answers a new, empty slot at once; a 200 with a PNG body
// fills it and raises event 60 describing the load.
TEST_F(SpriteWebTest, ADownloadedPngFillsTheSprite)
{
    const std::string url = m_server.Url("/strip.png");
    const int32_t index = Sprite_Add(url.c_str(), 2, false, false, false, true, 1, 1);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 0);
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
    FinishDownloads();
    ASSERT_EQ(s_webEvents.size(), 1u);
    EXPECT_EQ(s_webEvents[0].subtype, 60);
    EXPECT_EQ(s_webEvents[0].filename, url);
    EXPECT_EQ(s_webEvents[0].id, 0);
    EXPECT_EQ(s_webEvents[0].httpStatus, 200);
    EXPECT_EQ(s_webEvents[0].status, 0);
    const CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->frameCount, 2);
    EXPECT_EQ(sprite->width, 4);
    EXPECT_EQ(sprite->xorigin, 1);
    EXPECT_STREQ(sprite->name, "__newsprite0");
    EXPECT_TRUE(Sprite_Validate());
}

// A 404 and a body that is no image each raise event 60 with their status
// and leave the sprite empty; only the undecodable body is reported.
// Replacing from the web answers false at once.
TEST_F(SpriteWebTest, FailedDownloadsStillRaiseTheEvent)
{
    CRecordingConsole errors;
    ErrorConsole = &errors;
    const std::string missing = m_server.Url("/missing");
    const std::string noImage = m_server.Url("/fixed/100");
    ASSERT_EQ(Sprite_Add(missing.c_str(), 1, false, false, false, true, 0, 0), 0);
    ASSERT_EQ(Sprite_CreateEmpty(), 1);
    EXPECT_FALSE(Sprite_Replace(1, noImage.c_str(), 1, false, false, false, true, 0, 0));
    FinishDownloads();
    ASSERT_EQ(s_webEvents.size(), 2u);
    for (const SWebEvent& event : s_webEvents) {
        EXPECT_EQ(event.subtype, 60);
        const bool isMissing = event.filename == missing;
        EXPECT_EQ(event.httpStatus, isMissing ? 404 : 200) << event.filename;
        EXPECT_EQ(event.id, isMissing ? 0 : 1) << event.filename;
        EXPECT_EQ(event.status, 0) << event.filename;
    }
    EXPECT_EQ(Sprite_Get(0)->frameCount, 0);
    EXPECT_EQ(Sprite_Get(1)->frameCount, 0);
    EXPECT_EQ(errors.text, "Failed to decode data in Sprite_Add " + noImage + "\n");
}

namespace {

// A game whose only damage is in its sprite chunk: general chunk, page
// entries and pages, sprites, one room.
std::vector<uint8_t> GameWithSprites(uint32_t* sprtData, uint32_t* sprtSize)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(0)}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}}, true));
    writer.AddChunk("SPRT", SpriteChunk({Record("spr_a", {0}), Record("spr_b", {0})}, 1));
    SWrittenRoom room;
    room.name = "room_start";
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    std::vector<uint8_t> file = writer.Build();
    *sprtData = ChunkDataOffset(file, 3);
    *sprtSize = ChunkSize(file, 3);
    return file;
}

void Set32(std::vector<uint8_t>* file, uint32_t at, uint32_t value) { memcpy(file->data() + at, &value, 4); }

uint32_t Get32(const std::vector<uint8_t>& file, uint32_t at)
{
    uint32_t value;
    memcpy(&value, file.data() + at, 4);
    return value;
}

bool WriteGame(const std::string& path, const std::vector<uint8_t>& file)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && written;
}

int32_t RunRunner(const CTempDir& dir, const std::string& game)
{
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    Platform_MarkFoldersStale();
    std::vector<std::string> arguments = {"runner", "-game", game};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    const int32_t status = Runner_LoadAndPrepareFromCommandLine(int32_t(argv.size()), argv.data());
    Platform_MarkFoldersStale();
    return status;
}

}  // namespace

// Damage in the sprite chunk fails the whole load with "Failed to load the
// game" and the chunk's name, reads nothing outside the file (the
// sanitizers watch) and leaves the table empty; the same game undamaged
// loads.
TEST(SpriteTable, DamagedSpriteChunksFailTheLoad)
{
    struct SCase {
        const char* name;
        void (*damage)(std::vector<uint8_t>* file, uint32_t sprt, uint32_t size);
    };
    const SCase cases[] = {
        {"count past the chunk", [](std::vector<uint8_t>* f, uint32_t at, uint32_t) { Set32(f, at, 0x40000000); }},
        {"count one past the chunk",
         [](std::vector<uint8_t>* f, uint32_t at, uint32_t size) { Set32(f, at, size / 4); }},
        {"record offset past the file",
         [](std::vector<uint8_t>* f, uint32_t at, uint32_t) { Set32(f, at + 4, 0xFFFFFFF0); }},
        {"record cut short by the end of the file",
         [](std::vector<uint8_t>* f, uint32_t at, uint32_t) { Set32(f, at + 8, uint32_t(f->size() - 20)); }},
        {"name offset past the file",
         [](std::vector<uint8_t>* f, uint32_t at, uint32_t) { Set32(f, Get32(*f, at + 4), 0x7FFFFFFF); }},
        {"page entry past the file",
         [](std::vector<uint8_t>* f, uint32_t at, uint32_t) { Set32(f, Get32(*f, at + 8) + 60, 0xFFFFFFFC); }},
    };
    CTempDir dir;
    {
        CLoadStateGuard guard;
        uint32_t sprt = 0, size = 0;
        ASSERT_TRUE(WriteGame(dir.File("game.ios"), GameWithSprites(&sprt, &size)));
        ASSERT_EQ(RunRunner(dir, dir.File("game.ios")), 0) << guard.Errors();
        EXPECT_EQ(Sprite_GetCount(), 2);
        EXPECT_EQ(Sprite_Find("spr_b"), 1);
    }
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        uint32_t sprt = 0, size = 0;
        std::vector<uint8_t> file = GameWithSprites(&sprt, &size);
        c.damage(&file, sprt, size);
        ASSERT_TRUE(WriteGame(dir.File("game.ios"), file));
        EXPECT_EQ(RunRunner(dir, dir.File("game.ios")), 1) << c.name;
        const std::string said = guard.Errors() + guard.Debug();
        EXPECT_NE(said.find("Failed to load the game\n"), std::string::npos) << c.name << "\n" << said;
        EXPECT_NE(said.find("The chunk SPRT at offset"), std::string::npos) << c.name << "\n" << said;
        EXPECT_EQ(Sprite_GetCount(), 0) << c.name;
    }
}

// The engine harness writes its sprites into the data file, so a booted
// game has them in the table by name, with their frames on the harness's
// texture page and their manual boxes, in both data formats.
TEST(SpriteTable, HarnessSpritesComeFromTheDataFile)
{
    for (bool newFormat : {true, false}) {
        SHarnessGame game;
        game.newFormat = newFormat;
        game.sprites = {SHarnessSprite{10, 6, 3}, SHarnessSprite{4, 4, 1}};
        SHarnessObject object{"obj_a"};
        object.sprite = 1;
        game.objects = {object};
        game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001, 20, 30)})};
        CEngineHarness harness(game);
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        ASSERT_EQ(Sprite_GetCount(), 2);
        EXPECT_EQ(Sprite_Find("spr_harness1"), 1);
        const CSprite* strip = Sprite_Get(0);
        EXPECT_EQ(strip->frameCount, 3);
        EXPECT_EQ(strip->width, 10);
        EXPECT_EQ(strip->bbox.right, 9);
        EXPECT_EQ(strip->bbox.bottom, 5);
        EXPECT_FALSE(strip->precise);
        ASSERT_NE(Sprite_Get(0)->GetPageEntry(2), nullptr);
        EXPECT_EQ(Sprite_Get(0)->GetPageEntry(2)->x, 20);
        EXPECT_EQ(Sprite_Get(1)->GetPageEntry(0)->y, 6);
        EXPECT_EQ(harness.Step(2), 2);
        EXPECT_EQ(harness.ErrorOutput().find("Bad data"), std::string::npos) << harness.ErrorOutput();
    }
}

// Replacing a sprite in place tells the instances drawing it: their boxes
// are marked for recomputation; an instance of another sprite is left
// alone.
TEST(SpriteTable, ReplacingASpriteMarksTheBoxesOfItsInstances)
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{10, 6, 1}, SHarnessSprite{4, 4, 1}};
    SHarnessObject first{"obj_a"};
    first.sprite = 0;
    SHarnessObject second{"obj_b"};
    second.sprite = 1;
    game.objects = {first, second};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001, 20, 30), HarnessPlaced(1, 100002, 50, 30)})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    ASSERT_TRUE(WriteStrip(SavePath("strip.png"), 1, 8));
    ASSERT_NE(Run_CurrentRoom, nullptr);
    std::vector<CInstance*> instances;
    for (CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->listNext) instances.push_back(i);
    ASSERT_EQ(instances.size(), 2u);
    for (CInstance* instance : instances) instance->bboxDirty = false;

    EXPECT_TRUE(Sprite_Replace(0, "strip.png", 1, false, false, false, true, 0, 0)) << harness.ErrorOutput();
    EXPECT_EQ(Sprite_Get(0)->width, 8);
    for (CInstance* instance : instances) EXPECT_EQ(instance->bboxDirty, instance->sprite_index == 0);
}
