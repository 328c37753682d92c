/*
 * Sets up the engine modules once per process inside a private temporary folder, and gives targets
 * the helpers they use around each input. Fuzz_InitProcess comes first: it creates the folder that
 * CFuzzFolder builds on and starts the memory manager that Fuzz_WalkChunks allocates from. Harness
 * errors and broken invariants both end in Fuzz_Fail, which does not return.
 */
#include "FuzzSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Animation/SkeletonHooks.h"
#include "Code/Code_Error.h"
#include "Code/Code_FunctionReference.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Javascript/JS_ObjectHooks.h"
#include "Particle/Particle_Main.h"
#include "Physics/PhysicsRoom.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Room/InstanceTargets.h"
#include "Room/Room_Hooks.h"
#include "Runner/LoadGame.h"
#include "Runner/Runner_Startup.h"
#include "Sound/Audio_Ogg.h"
#include "Support/DataImage.h"
#include "Support/LoadSave.h"

namespace {

DummyConsole s_quiet;
TConsole s_loud(false);
// Empty until Fuzz_InitProcess has made the folder, which is also how a repeated call is
// recognised.
std::string s_processFolder;
int s_folderCount = 0;

// atexit takes a function without arguments, hence this wrapper. It is registered after
// s_processFolder is constructed, so it runs before that string is destroyed.
void RemoveProcessFolder() { Fuzz_RemoveTree(s_processFolder); }

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // The result of remove is ignored and 0 returned, because a nonzero return would end the nftw
    // walk with entries still left.
    remove(path);
    return 0;
}

void FreeName(char** slot)
{
    MemoryManager_Free(*slot);
    *slot = nullptr;
}

} // namespace

void Fuzz_InitProcess()
{
    if (!s_processFolder.empty()) return;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/zqfuzz.XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) Fuzz_Fail("cannot make a temporary folder from %s", pattern.c_str());
    s_processFolder = pattern;
    atexit(RemoveProcessFolder);
    setenv("XDG_DATA_HOME", (s_processFolder + "/data-home").c_str(), 1);
    Platform_MarkFoldersStale();
    MemoryManager_Init();
    Error_Init();
    JS_InstallObjectHooks();
    Code_Function_InstallGlobalFallback();
    LoadSave_Init();
    // The hooks the runner's start-up installs in the modules below their
    // owners.
    Room_InstallInstanceTargets();
    Runner_RegisterAssetKinds();
    Runner_InstallFirstPassHook();
    Physics_InstallRoomHooks();
    Particle_InstallLayerKind();
    Room_InstallHandlers();
    SkeletonSprite_InstallHooks();
    Graphics_InstallDeviceHooks();
    Texture_InstallResolver();
    Audio_InstallOverlayPainters();
    Fuzz_QuietConsoles();
}

void Fuzz_QuietConsoles()
{
    // FUZZ_VERBOSE=1 shows the debug and error consoles on standard output
    // instead, for looking into one input.
    const char* verbose = getenv("FUZZ_VERBOSE");
    // The cast gives both branches a common pointer type. Only the exact value "1" selects the
    // loud console.
    tagIConsole* shown = verbose != nullptr && strcmp(verbose, "1") == 0 ? static_cast<tagIConsole*>(&s_loud) : &s_quiet;
    DebugConsole = shown;
    ErrorConsole = shown;
    SilentConsole = &s_quiet;
    Console_OutputLog = false;
    Console_DebugOutputLog = false;
    Console_Headless = false;
    FreeName(&Console_OutputLogFile);
    FreeName(&Console_DebugOutputLogFile);
}

const std::string& Fuzz_ProcessFolder() { return s_processFolder; }

CFuzzFolder::CFuzzFolder()
{
    // The counter only grows, so names are not reused within a process: input1, input2 and so on.
    m_path = s_processFolder + "/input" + std::to_string(++s_folderCount);
    if (mkdir(m_path.c_str(), 0700) != 0) Fuzz_Fail("cannot make the folder %s", m_path.c_str());
}

CFuzzFolder::~CFuzzFolder() { Fuzz_RemoveTree(m_path); }

void Fuzz_WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    // Size 0 skips fwrite and leaves an empty file. The fclose result counts too, since buffered
    // bytes may fail to reach the disk only then.
    if (file == nullptr || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0)
        Fuzz_Fail("cannot write %s", path.c_str());
}

void Fuzz_RemoveTree(const std::string& path)
{
    // FTW_DEPTH visits contents before their folder, which remove could not delete while filled;
    // FTW_PHYS removes a symbolic link itself instead of following it.
    if (!path.empty()) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void Fuzz_Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "fuzz: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    // abort skips atexit handlers and destructors, so the temporary folder stays on disk after a
    // failure.
    abort();
}

void Fuzz_WalkChunks(const uint8_t* data, size_t size, uint32_t tag, void (*each)(const SDataChunkHeader&),
                     void (*done)())
{
    GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    GameDataImageSize = GameDataImage != nullptr ? uint32_t(size) : 0;
    if (GameDataImage != nullptr) {
        memcpy(GameDataImage, data, size);
        // Only the copy is patched, low byte first: a 20-byte input gets 12, stored as 0C 00 00
        // 00.
        if (size >= 8 && memcmp(data, "FORM", 4) == 0)
            for (int i = 0; i < 4; ++i) GameDataImage[4 + i] = uint8_t(uint32_t(size - 8) >> (8 * i));
        CDataImage image(GameDataImage, GameDataImageSize);
        SDataChunkHeader chunk;
        CChunkWalker walker(&image);
        if (DataImage_HasChunks(image))
            while (walker.Next(&chunk))
                if (chunk.tag == tag) each(chunk);
    }
    // Runs even when the allocation failed or no chunk matched, so a target's clean-up can rely on
    // it.
    done();
    MemoryManager_Free(GameDataImage);
    GameDataImage = nullptr;
    GameDataImageSize = 0;
}
