// The general and options chunks, and the world's assembly.
#include <numeric>
#include <string>
#include <vector>

#include "World.h"
#include "support/GeneralChunkWriter.h"

namespace {

// Information flags: wait for the vertical blank (bit 1), keep the
// picture's proportions in a window of another shape (bit 4: bars around
// it), show the cursor (bit 5), let the player resize the window (bit 6)
// and switch full screen (bit 7), and show the runner's built-in splash
// picture (bit 16) while the game loads. No garbage-collected object
// model (bit 15): room creation code then runs on a temporary instance of
// object 0, which the game has.
constexpr uint32_t kInfoFlags = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 16);

// Options, numbered as the flag-word layout numbers them: the new audio
// system (the game calls the audio_* built-ins), the cursor shown, and the
// switches whose default is on (K1 to K6, O, S) left on.
constexpr uint64_t kOptionNewAudio = 1ull << 2;
constexpr uint64_t kOptionShowCursor = 1ull << 4;
constexpr uint64_t kOptionsOnByDefault = (0x3Full << 9) | (1ull << 16) | (1ull << 18);

// The game's id (game_id, saved games): any fixed number.
constexpr uint32_t kGameId = 7341;
constexpr const char* kGameName = "Fennigrow";

}  // namespace

CChunkBytes World_General(const SGameParameters& parameters)
{
    SGeneralChunkFields general;
    general.version = kGameFormatVersion;
    general.configName = "Default";
    general.lastInstanceId = kWorldLastPlacedId;
    general.gameId = kGameId;
    general.projectName = kGameName;
    general.displayName = kGameName;
    general.majorVersion = kGameMajorVersion;
    general.minorVersion = 0;
    general.windowWidth = kGameWidth;
    general.windowHeight = kGameHeight;
    general.infoFlags = kInfoFlags;
    // Every function class, as files from before the mask have it.
    general.functionMask = ~uint64_t(0);
    general.roomOrder.resize(kWorldRoomCount);
    std::iota(general.roomOrder.begin(), general.roomOrder.end(), 0);
    // Read only by games of a later major version; written so the chunk
    // tells the truth about the rooms' rate.
    general.gameSpeed = float(parameters.roomSpeed);
    // No usage report is ever sent.
    general.reportAllowed = 0;
    return GeneralChunk(general);
}

CChunkBytes World_Options()
{
    SOptionsChunkFields options;
    options.flags = kOptionNewAudio | kOptionShowCursor | kOptionsOnByDefault;
    // The window around a letterboxed picture is black, as the rooms are.
    options.windowColour = 0x000000;
    return OptionsChunk(options);
}

bool GameWorld_Build(const SGameParameters& parameters, SGameWorld* world, std::string* error)
{
    if (parameters.roomSpeed <= 0) {
        *error = "the room speed must be above 0, not " + std::to_string(parameters.roomSpeed);
        return false;
    }
    if (parameters.playerRhinoGap <= 0) {
        *error = "the player-rhino gap must be above 0, not " + std::to_string(parameters.playerRhinoGap);
        return false;
    }
    world->general = World_General(parameters);
    world->options = World_Options();
    world->objects = World_Objects();
    world->rooms = World_Rooms(parameters);
    world->paths = World_Paths();
    world->shaders = World_Shaders();
    return true;
}
