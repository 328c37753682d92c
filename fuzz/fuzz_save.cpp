// A game save (format 851) loaded through the staged load into the small
// booted game (FuzzGame.h). Every input starts from the same state: the
// game's save of itself at start, loaded back. A save that loads must leave
// a game that saves itself in a form that loads again and that runs on, so
// one frame is stepped after it; then the start state is loaded again for
// the next input. A save that is refused must
// leave the game exactly as it was, which the game's save of itself then
// shows; that state is then already the start state.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Run/Run_Loop.h"
#include "Run/Run_SaveLoad.h"
#include "FuzzGame.h"
#include "FuzzSupport.h"

namespace {

std::vector<uint8_t> s_start;
std::vector<uint8_t> s_state;
std::string s_gameFolder;

// The running game's save.
std::vector<uint8_t> SaveOfTheGame()
{
    const int32_t slot = Buffer_CreateOfType(kSaveBufferSize, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_GetByIndex(slot);
    if (buffer == nullptr || !Run_WriteSaveTo(buffer)) Fuzz_Fail("the game cannot save itself");
    std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->position);
    Buffer_Free(slot);
    return bytes;
}

// Queues the bytes as game_load_buffer does and applies them as the next
// frame step would.
bool Load(const uint8_t* data, size_t size)
{
    const int32_t slot = Buffer_CreateOfType(int32_t(size), BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_GetByIndex(slot);
    if (buffer == nullptr) Fuzz_Fail("no buffer for %zu bytes", size);
    if (size > 0) memcpy(buffer->data, data, size);
    const bool queued = Run_QueueLoadFromBuffer(slot);
    const bool loaded = queued && Run_ApplyQueuedLoad();
    Buffer_Free(slot);
    return loaded;
}

// The game as its save at start left it, and that state's own save.
void StartState()
{
    if (!Load(s_start.data(), s_start.size())) Fuzz_Fail("the game's own save does not load");
    s_state = SaveOfTheGame();
}

void Boot()
{
    if (!FuzzGame_Boot(s_gameFolder)) Fuzz_Fail("the game did not boot");
    FuzzGame_FillValues();
    s_start = SaveOfTheGame();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_gameFolder = Fuzz_ProcessFolder() + "/game";
    mkdir(s_gameFolder.c_str(), 0700);
    Boot();
    StartState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    if (!Load(data, size)) {
        if (SaveOfTheGame() != s_state) Fuzz_Fail("a refused save changed the game");
        return 0;
    }
    const std::vector<uint8_t> loaded = SaveOfTheGame();
    if (!Load(loaded.data(), loaded.size())) Fuzz_Fail("the save of a loaded game does not load");
    FuzzGame_Step();
    // A save can end or restart the game; the next input needs it running.
    if (!Run_Running) {
        FuzzGame_Stop();
        Boot();
    }
    StartState();
    return 0;
}
