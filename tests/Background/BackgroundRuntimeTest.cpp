// Backgrounds made at run time: images from the save area and the game's
// own files, downloads from a local Python http.server with their image
// event, copies read back from the pages of a real Mesa context against
// numpy, the placeholder for images past the largest texture, colours, and
// the table's slot operations.
#include "Background/Background_Main.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Platform/Bitmap.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Async.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/BackgroundChunkWriter.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/HttpTestServer.h"
#include "support/Oracle.h"
#include "support/PageReadBack.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// Writes a 6 x 4 PNG of one opaque colour (r, g, b from the input) to the
// file the input names after them.
const char kFlatPng[] = R"(
import sys
from PIL import Image
r, g, b, path = open(sys.argv[1]).read().split(' ', 3)
Image.new('RGBA', (6, 4), (int(r), int(g), int(b), 255)).save(path)
)";

bool WriteFlatPng(const std::string& path, int r, int g, int b)
{
    std::string out;
    const bool written = Oracle_RunPython(
        kFlatPng, std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + path, &out);
    EXPECT_TRUE(written) << out;
    return written;
}

uint32_t FirstWord(const CBackground* background)
{
    const CBitmap32* bitmap = background != nullptr ? background->GetBitmap() : nullptr;
    return bitmap != nullptr && bitmap->IsValid() ? bitmap->GetData().pixels[0] : 0;
}

// The texture's pixels, read back from its GL texture, as words.
std::vector<uint32_t> TextureWords(int32_t id, int32_t width, int32_t height)
{
    uint8_t* block = Graphics_ReadTexturePixels(Texture_GetGLTexture(id), 0, 0, width, height);
    std::vector<uint32_t> words;
    if (block == nullptr) return words;
    words.resize(size_t(width) * size_t(height));
    memcpy(words.data(), block, words.size() * 4);
    MemoryManager_Free(block);
    return words;
}

class BackgroundFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_EQ(mkdir(m_folder.File("save").c_str(), 0700), 0);
    }
    void TearDown() override { Background_Shutdown(); }

    CTestGLContext m_gl{16, 16};
    CLoadStateGuard m_guard;
    CTempDir m_folder;
    CGameFolderScope m_scope{m_folder.Path(), m_folder.File("save")};
};

}  // namespace

// A file in both places is read from the save area; one in neither, or
// one that holds no image, adds nothing and leaves the table as it was.
TEST_F(BackgroundFilesTest, TheSaveAreaBeatsTheGamesFiles)
{
    ASSERT_TRUE(WriteFlatPng(m_folder.File("sky.png"), 255, 0, 0));
    ASSERT_TRUE(WriteFlatPng(m_folder.File("save/sky.png"), 0, 255, 0));
    ASSERT_TRUE(WriteFlatPng(m_folder.File("ground.png"), 0, 0, 255));
    FILE* text = fopen(m_folder.File("notes.png").c_str(), "w");
    ASSERT_NE(text, nullptr);
    fputs("not an image", text);
    fclose(text);

    ASSERT_EQ(Background_Add("sky.png", false, false, true), 0) << m_guard.Errors();
    EXPECT_EQ(FirstWord(Background_Get(0)), 0xFF00FF00u) << "the save area's green";
    EXPECT_EQ(Background_Get(0)->GetWidth(), 6);
    EXPECT_EQ(Background_Get(0)->GetHeight(), 4);
    EXPECT_STREQ(Background_GetName(0), "__newbackground0");
    ASSERT_EQ(Background_Add("ground.png", false, false, true), 1);
    EXPECT_EQ(FirstWord(Background_Get(1)), 0xFFFF0000u) << "the game's own blue";

    const size_t before = m_guard.Errors().size();
    EXPECT_EQ(Background_Add("missing.png", false, false, true), -1);
    EXPECT_EQ(Background_Add("notes.png", false, false, true), -1);
    EXPECT_EQ(Background_Add(nullptr, false, false, true), -1);
    EXPECT_EQ(Background_GetCount(), 2);
    const std::string errors = m_guard.Errors().substr(before);
    EXPECT_NE(errors.find("Failed to decode background data in "), std::string::npos) << errors;
    EXPECT_NE(errors.find("notes.png\n"), std::string::npos) << errors;

    // A replacement that does not decode leaves the slot as it was.
    EXPECT_FALSE(Background_Replace(1, "notes.png", false, false, true));
    EXPECT_EQ(FirstWord(Background_Get(1)), 0xFFFF0000u);
    EXPECT_TRUE(Background_Replace(1, "sky.png", false, false, true));
    EXPECT_EQ(FirstWord(Background_Get(1)), 0xFF00FF00u);
    EXPECT_FALSE(Background_Replace(2, "sky.png", false, false, true));
}

// The slot operations: delete leaves an empty, unnamed slot that find
// passes over, assign fills an empty target, and the alpha of one
// background from another needs bitmaps of their own.
TEST_F(BackgroundFilesTest, SlotOperationsAndAlphaFromAnother)
{
    ASSERT_EQ(Background_Create(), 0);
    ASSERT_EQ(Background_Create(), 1);
    Background_Get(0)->CreateFromColour(4, 4, 0x808080, false);
    Background_Get(1)->CreateGradient(4, 4, 0x000000, 0xFFFFFF, 0, true);
    EXPECT_EQ(Background_Find("__newbackground1"), 1);

    Background_Get(0)->SetAlphaFrom(Background_Get(1));
    // A horizontal gradient from black to white of width 4 runs 0, 64,
    // 128, 191: each below the grey's own 255.
    const uint32_t* pixels = Background_Get(0)->GetBitmap()->GetData().pixels;
    const uint32_t alphas[] = {0, 64, 128, 191};
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(pixels[x], (alphas[x] << 24) | 0x808080u) << x;

    CBackground empty;
    CConsoleStateGuard consoles;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    empty.SetAlphaFrom(Background_Get(0));
    EXPECT_EQ(errors.text, "Both bitmaps need to be duplicated first\n");
    EXPECT_EQ(empty.GetBitmap(), nullptr);

    EXPECT_TRUE(Background_Delete(0));
    EXPECT_FALSE(Background_Delete(0));
    EXPECT_FALSE(Background_Exists(0));
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    EXPECT_EQ(Background_Find("__newbackground0"), -1);
    EXPECT_EQ(Background_GetCount(), 2);
    EXPECT_FALSE(Background_Assign(1, 0)) << "an empty source";
    EXPECT_TRUE(Background_Assign(0, 1));
    ASSERT_TRUE(Background_Exists(0));
    EXPECT_EQ(Background_Get(0)->GetWidth(), 4);
    EXPECT_NE(Background_Get(0)->GetBitmap(), Background_Get(1)->GetBitmap());
    EXPECT_EQ(Background_Duplicate(0), 2);
    EXPECT_EQ(Background_Duplicate(7), -1);
    EXPECT_EQ(Background_GetCount(), 3);
}

// An image wider than the largest texture becomes an opaque red image of
// the size cut to it, with the message naming the limit; a colour reads
// back from its texture as itself.
TEST(BackgroundImages, OversizeImagesBecomeARedPlaceholderAndColoursReadBack)
{
    CTestGLContext gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CTestDrawingDevice device(16, 16);
    ASSERT_TRUE(device.Ok());
    CConsoleStateGuard consoles;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    const int32_t largest = Graphics_Capabilities.maxTextureSize;
    Graphics_Capabilities.maxTextureSize = 4096;

    std::vector<uint32_t> wide(5000 * 100, 0xFF336699u);
    TBitmap* image = BitmapLoader(wide.data(), 5000, 100).GetBitmap(0);
    ASSERT_NE(image, nullptr);
    CBackground background;
    EXPECT_TRUE(background.CreateFromBitmap(image, false, false, false, true));
    delete image;
    Graphics_Capabilities.maxTextureSize = largest;
    EXPECT_EQ(errors.text,
              "Error creating background: image width or height exceeds maximum texture size of 4096\n");
    EXPECT_EQ(background.GetWidth(), 4096);
    EXPECT_EQ(background.GetHeight(), 100);
    const CBitmap32* bitmap = background.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->GetWidth(), 4096);
    int32_t notRed = 0;
    for (int32_t p = 0; p < 4096 * 100; ++p) notRed += bitmap->GetData().pixels[p] != 0xFF0000FFu;
    EXPECT_EQ(notRed, 0);

    background.CreateFromColour(3, 2, 0x0000FF, true);
    EXPECT_EQ(background.GetWidth(), 3);
    ASSERT_TRUE(Texture_Exists(background.textureId));
    EXPECT_EQ(TextureWords(background.textureId, 3, 2), std::vector<uint32_t>(6, 0xFF0000FFu)) << "c_red reads red";
    const ZQTPageEntry* entry = background.GetPageEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(background.ownsPageEntry);
    const ZQTPageEntry own = {0, 0, 3, 2, 0, 0, 3, 2, 3, 2, int16_t(background.textureId)};
    EXPECT_EQ(memcmp(entry, &own, sizeof own), 0);
    EXPECT_EQ(background.GetTexture(), background.textureId);
    background.Clear();
    Texture_FreeAll();
}

// ------------------------------------------------------------ read-back

namespace {

// A crop at full scale and one at half scale, as the page holds them.
const std::vector<TPageEntryFields> kEntries = {
    {8, 4, 12, 10, 2, 3, 12, 10, 16, 14, 0},
    {30, 20, 6, 5, 4, 2, 12, 10, 20, 12, 0},
};

}  // namespace

// A duplicate of a data-file background reads its page crop back into a
// bitmap of its own, equal to numpy's, with a texture and an own entry of
// the source's original size; the source keeps its shared entry.
TEST(BackgroundReadBack, DuplicatesReadThePageCropBack)
{
    CTestGLContext gl(32, 32);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CLoadStateGuard guard;
    CTestDrawingDevice device(32, 32);
    ASSERT_TRUE(device.Ok());
    SPageOracle oracle;
    std::string error;
    ASSERT_TRUE(PageOracle_Run(kEntries, &oracle, &error)) << error;
    SWrittenBackground full, half;
    full.name = "bg_full";
    full.pageEntry = 0;
    half.name = "bg_half";
    half.pageEntry = 1;
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk(kEntries));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, oracle.png}}, false));
    writer.AddChunk("BGND", BackgroundChunk_Write({full, half}, uint32_t(kEntries.size())));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage));
    ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage));
    ASSERT_TRUE(Background_Load(GameDataImage + ChunkDataOffset(file, 2), ChunkSize(file, 2), GameDataImage))
        << guard.Errors();
    // Graphics start-up makes textures only for bitmaps of their own.
    const ZQTPageEntry* fileEntry = Background_Get(0)->GetPageEntry();
    Background_InitTextures();
    EXPECT_EQ(Background_Get(0)->GetPageEntry(), fileEntry);
    EXPECT_EQ(Background_Get(0)->textureId, -1);

    const int32_t scales[] = {1, 2};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int32_t copy = Background_Duplicate(i);
        ASSERT_EQ(copy, 2 + i);
        const CBackground* background = Background_Get(copy);
        const SPageReadBack& expected = oracle.entries[size_t(i)];
        const CBitmap32* bitmap = background->GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->GetWidth(), expected.width);
        ASSERT_EQ(bitmap->GetHeight(), expected.height);
        const uint32_t* pixels = bitmap->GetData().pixels;
        EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + expected.words.size()), expected.words);
        EXPECT_EQ(TextureWords(background->textureId, expected.width, expected.height), expected.words);
        EXPECT_EQ(background->GetWidth(), kEntries[size_t(i)][8]);
        EXPECT_EQ(background->GetHeight(), kEntries[size_t(i)][9]);
        ASSERT_TRUE(background->ownsPageEntry);
        EXPECT_EQ(background->GetPageEntry()->cropWidth, expected.width * scales[i]);
        EXPECT_EQ(background->GetPageEntry()->originalWidth, expected.width * scales[i]);
        EXPECT_FALSE(Background_Get(i)->ownsPageEntry);
        EXPECT_EQ(Background_Get(i)->GetBitmap(), nullptr);
        EXPECT_STREQ(Background_GetName(copy), ("__newbackground" + std::to_string(copy)).c_str());
    }
    EXPECT_EQ(Background_Find("bg_half"), 1);
    Background_Shutdown();
}

// ------------------------------------------------------------ downloads

namespace {

struct SImageEvent {
    int32_t subtype = -1;
    std::string filename;
    double id = -2, httpStatus = -2, status = -2;
    int32_t keys = 0;
};

THttpProcess s_process = nullptr;
std::vector<SImageEvent> s_events;

double MapReal(const CDS_Map* map, const char* key)
{
    const CDS_MapEntry* entry = map != nullptr ? map->FindByName(key) : nullptr;
    return entry != nullptr ? ScriptValue_ToReal(const_cast<ScriptValue*>(&entry->value)) : -99;
}

// Notes what the background table's completion answers.
int32_t WatchedProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    SImageEvent event;
    event.subtype = s_process(request, userData, map);
    const CDS_Map* made = DS_GetMap(*map);
    const CDS_MapEntry* filename = made != nullptr ? made->FindByName("filename") : nullptr;
    const char* text = filename != nullptr ? ScriptValue_GetText(&filename->value) : nullptr;
    event.filename = text != nullptr ? text : "(none)";
    event.id = MapReal(made, "id");
    event.httpStatus = MapReal(made, "http_status");
    event.status = MapReal(made, "status");
    event.keys = made != nullptr ? made->Size() : 0;
    s_events.push_back(event);
    return event.subtype;
}

class BackgroundWebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(WriteFlatPng(m_root.File("sky.png"), 10, 20, 30));
        ASSERT_TRUE(m_server.Running());
        Mac_Delegate = &m_delegate;
        LoadSave_SetHttpGetBridge(Mac_HttpGet);
        s_events.clear();
        ErrorConsole = &m_errors;
    }
    void TearDown() override
    {
        LoadSave_SetHttpGetBridge(nullptr);
        Mac_Delegate = nullptr;
        Http_Shutdown();
        HttpRequest_Reset();
        Background_Shutdown();
    }

    // Runs the transfers to their end, then the frame's asynchronous stage
    // with the completions watched.
    void FinishDownloads()
    {
        for (int32_t round = 0; round < 600 && !AllComplete(); ++round) {
            Http_WaitForEvents(100);
            m_delegate.pollHttp();
        }
        ASSERT_TRUE(AllComplete());
        for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
            s_process = request->process;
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

    CTestGLContext m_gl{16, 16};
    CTempDir m_root;
    CHttpTestServer m_server{"127.0.0.1", m_root.Path()};
    Mac_RunnerAppDelegate m_delegate{false};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
};

}  // namespace

// An address answers a new, empty slot at once: width 0 until event 60
// arrives with its four keys and the image is in place.
TEST_F(BackgroundWebTest, AnAddReturnsAtOnceAndFillsAtEvent60)
{
    const std::string url = m_server.Url("/sky.png");
    const int32_t index = Background_Add(url.c_str(), false, false, true);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Background_Get(index)->GetWidth(), 0);
    EXPECT_STREQ(Background_GetName(index), "__newbackground0");
    FinishDownloads();
    ASSERT_EQ(s_events.size(), 1u);
    const SImageEvent& event = s_events[0];
    EXPECT_EQ(event.subtype, 60);
    EXPECT_EQ(event.keys, 4);
    EXPECT_EQ(event.filename, url);
    EXPECT_EQ(event.id, 0);
    EXPECT_EQ(event.httpStatus, 200);
    EXPECT_EQ(event.status, 0);
    EXPECT_EQ(Background_Get(index)->GetWidth(), 6);
    EXPECT_EQ(Background_Get(index)->GetHeight(), 4);
    EXPECT_EQ(FirstWord(Background_Get(index)), 0xFF1E140Au);
    EXPECT_EQ(m_errors.text, "");
}

// A 404 and a body that is no image each raise event 60 and leave the
// background empty; only the undecodable body is reported. Replacing from
// an address answers false at once.
TEST_F(BackgroundWebTest, FailedDownloadsStayEmpty)
{
    const std::string missing = m_server.Url("/missing.png");
    const std::string noImage = m_server.Url("/fixed/100");
    ASSERT_EQ(Background_Add(missing.c_str(), false, false, true), 0);
    ASSERT_EQ(Background_Create(), 1);
    EXPECT_FALSE(Background_Replace(1, noImage.c_str(), true, false, true));
    FinishDownloads();
    ASSERT_EQ(s_events.size(), 2u);
    for (const SImageEvent& event : s_events) {
        const bool isMissing = event.filename == missing;
        EXPECT_EQ(event.subtype, 60);
        EXPECT_EQ(event.httpStatus, isMissing ? 404 : 200) << event.filename;
        EXPECT_EQ(event.id, isMissing ? 0 : 1) << event.filename;
    }
    EXPECT_EQ(Background_Get(0)->GetWidth(), 0);
    EXPECT_EQ(Background_Get(1)->GetWidth(), 0);
    EXPECT_EQ(m_errors.text, "Failed to decode data in Sprite_Add " + noImage + "\n");
}
