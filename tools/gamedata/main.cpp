// gamedata: writes the game's data file.
//
//   gamedata [FILE]     (default: game.ios in the working directory)
//
// The game so far: the general chunk (a 640 x 480 window at 60 frames per
// second, two rooms in play order), the options chunk, two objects without
// events and two rooms, the first holding one instance of each object.
// Its compiled logic, art, sounds and font come later; the data file then
// grows with them.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"

namespace {

// The general chunk's layout version the game is written in.
constexpr uint8_t kFormatVersion = 14;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr float kGameSpeed = 60.0f;

CChunkBytes General()
{
    SGeneralChunkFields general;
    general.version = kFormatVersion;
    general.projectName = "Loomcraft";
    general.displayName = "Loomcraft";
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0, 1};
    general.gameSpeed = kGameSpeed;
    general.lastInstanceId = 100002;
    return GeneralChunk(general);
}

CChunkBytes Objects()
{
    SWrittenObject player;
    player.name = "obj_player";
    player.depth = -10;
    SWrittenObject wall;
    wall.name = "obj_wall";
    wall.solid = true;
    return ObjectChunk_Write({player, wall}, kFormatVersion);
}

SWrittenRoom Room(const char* name, const char* caption)
{
    SWrittenRoom room;
    room.name = name;
    room.caption = caption;
    room.width = kWidth;
    room.height = kHeight;
    room.speed = int32_t(kGameSpeed);
    room.colour = 0x402010;
    return room;
}

CChunkBytes Rooms()
{
    SWrittenRoom first = Room("room_first", "First room");
    first.instances = {{320, 240, 0, 100001}, {64, 448, 1, 100002}};
    return RoomChunk_Write({first, Room("room_second", "Second room")}, kFormatVersion);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : "game.ios";
    CDataFileWriter writer;
    writer.AddChunk("GEN8", General());
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields{}));
    writer.AddChunk("OBJT", Objects());
    writer.AddChunk("ROOM", Rooms());
    if (!writer.WriteFile(path)) {
        fprintf(stderr, "gamedata: cannot write %s\n", path.c_str());
        return 1;
    }
    printf("gamedata: wrote %s\n", path.c_str());
    return 0;
}
