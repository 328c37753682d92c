// Saving and loading whole games: the file's bytes read by an independent
// reader of the format, a load into a fresh game (a full engine reset in
// this process: every room, instance, global and game-wide value of the
// saved game is gone before the load; and once more in a new process),
// damaged files that must leave the running game untouched, the load
// queue, a save that cannot be written, and saves that survive a process
// killed in the middle of one.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Room/CameraManager.h"
#include "Run/SaveLoadTestSupport.h"

extern char** environ;

namespace {

std::string ValueText(const ScriptValue* value);

std::string ArrayText(const RefCountedArray* record)
{
    std::string text = "a";
    for (int32_t r = 0; record != nullptr && r < record->rowCount; ++r) {
        text += "[";
        for (int32_t c = 0; c < record->rows[r].length; ++c)
            text += (c > 0 ? "," : "") + ValueText(&record->rows[r].elements[c]);
        text += "]";
    }
    return text;
}

// As the reader prints a stored value.
std::string ValueText(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER: return Format("n:%.17g", value->real);
    case KIND_BOOL: return Format("b:%.17g", value->real);
    case KIND_STRING: return std::string("s:") + ScriptValue_GetText(value);
    case KIND_INT32: return Format("i:%d", value->i32);
    case KIND_INT64: return Format("l:%lld", static_cast<long long>(value->i64));
    case KIND_ARRAY: return ArrayText(value->arr);
    case KIND_UNDEFINED: return "u";
    default: return "unset";
    }
}

std::string F(float value)
{
    return Format("%.9g", double(value));
}

// The reader's line for an instance record, from the live instance.
std::string InstanceLine(int32_t room, const char* list, CInstance* in)
{
    std::string line = Format("inst room=%d list=%s fixed=256 id=%d deactivated=%d object_index=%d sprite_index=%d",
                              room, list, in->id, in->deactivated, in->object_index, in->sprite_index);
    const std::pair<const char*, float> images[] = {{"image_index", in->image_index},   {"image_speed", in->image_speed},
                                                    {"image_xscale", in->image_xscale}, {"image_yscale", in->image_yscale},
                                                    {"image_angle", in->image_angle},   {"image_alpha", in->image_alpha}};
    for (const auto& [name, value] : images) line += Format(" %s=", name) + F(value);
    line += Format(" image_blend=%u mask_index=%d depth=%s precise=%d", in->image_blend, in->mask_index,
                   F(in->depth).c_str(), in->precise);
    const std::pair<const char*, float> motion[] = {
        {"x", in->x},           {"y", in->y},           {"xstart", in->xstart},     {"ystart", in->ystart},
        {"xprevious", in->xprevious}, {"yprevious", in->yprevious}, {"direction", in->direction}, {"speed", in->speed},
        {"friction", in->friction}, {"gravity_direction", in->gravity_direction}, {"gravity", in->gravity},
        {"hspeed", in->hspeed}, {"vspeed", in->vspeed}};
    for (const auto& [name, value] : motion) line += Format(" %s=", name) + F(value);
    line += Format(" bbox_left=%d bbox_right=%d bbox_top=%d bbox_bottom=%d visible=%d solid=%d persistent=%d",
                   in->bbox_left, in->bbox_right, in->bbox_top, in->bbox_bottom, in->visible, in->solid,
                   in->persistent);
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i) line += Format(" alarm%d=%d", i, in->alarms[i]);
    line += Format(" marked=%d path_index=%d", in->marked, in->path_index);
    const std::pair<const char*, float> path[] = {{"path_position", in->path_position},
                                                  {"path_positionprevious", in->path_positionprevious},
                                                  {"path_speed", in->path_speed},
                                                  {"path_scale", in->path_scale},
                                                  {"path_orientation", in->path_orientation}};
    for (const auto& [name, value] : path) line += Format(" %s=", name) + F(value);
    line += Format(" path_endaction=%d pathXStart=%s pathYStart=%s timeline_index=%d", in->path_endaction,
                   F(in->pathXStart).c_str(), F(in->pathYStart).c_str(), in->timeline_index);
    line += " timelinePrevPosition=" + F(in->timelinePrevPosition) + " timeline_position=" +
            F(in->timeline_position) + " timeline_speed=" + F(in->timeline_speed);
    line += Format(" timeline_running=%d timeline_loop=%d wasOutside=%d layerId=%d\n", in->timeline_running,
                   in->timeline_loop, in->wasOutside, in->layerId);
    line += Format("vars %d", kGameInstanceVariables);
    for (int32_t slot = 0; slot < kGameInstanceVariables; ++slot)
        line += " " + ValueText(Variable_GetSlotCell(in, slot));
    return line + "\n";
}

std::string CaptionOf(const RefCountedString* caption)
{
    return caption != nullptr && caption->text != nullptr ? caption->text : "";
}

// Lines starting with "offset" are the reader's aiming aids, not content.
std::string WithoutOffsets(const std::string& text)
{
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("offset ", 0) != 0) kept += line + "\n";
    return kept;
}

int32_t OffsetOf(const std::string& readerText, const std::string& name)
{
    const std::string key = "offset " + name + " ";
    const size_t at = readerText.find(key);
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : atoi(readerText.c_str() + at + key.size());
}

std::string ReadSaveWithReader(const std::string& bytes)
{
    const std::string script = ReadWholeFile(TEST_SOURCE_DIR "/Run/savegame_reader.py");
    std::string out;
    EXPECT_FALSE(script.empty());
    EXPECT_TRUE(Oracle_RunPython(script, bytes, &out)) << out;
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void PutS32(std::string& bytes, int32_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[size_t(at + i)] = char(uint32_t(value) >> (8 * i));
}

}  // namespace

class SaveLoadFile : public SaveLoadGame {
protected:
    // The reader's text for the live game.
    std::string ExpectedReaderText()
    {
        std::string text = "version 851\n";
        text += Format("header game_id=%d room=%d pending_room=%d transition_kind=%d score=%d show_score=%d "
                       "show_score_assigned=%d caption_score=%s lives=%d show_lives=%d caption_lives=%s "
                       "health=%.17g show_health=%d caption_health=%s cursor_sprite=%d frame_count=%d "
                       "draw_enabled=%d\n",
                       Run_GameId, Run_CurrentRoomIndex, Run_PendingRoom, Run_TransitionKind, Run_Score,
                       Run_ShowScore, Run_ShowScoreAssigned, CaptionOf(Run_CaptionScore).c_str(), Run_Lives,
                       Run_ShowLives, CaptionOf(Run_CaptionLives).c_str(), Run_Health, Run_ShowHealth,
                       CaptionOf(Run_CaptionHealth).c_str(), Run_CursorSprite, Run_FrameCount, Run_DrawEnabled);
        for (int32_t slot = 0; slot < kGameGlobals; ++slot)
            text += Format("global %d ", slot) + ValueText(Variable_GetSlotCell(GlobalObject, slot)) + "\n";
        text += Format("marks %d 1\ncameras 0\n", GlobalVarFlags.count);
        text += Format("rooms %d next_instance=%d next_tile=%d\n", Run_RoomsLength, Room_GetLastInstanceId(),
                       Room_GetLastTileId());
        for (int32_t i = 0; i < Run_RoomsLength; ++i) {
            CRoom* room = Run_Rooms[i];
            if (room == nullptr) {
                text += Format("room %d empty\n", i);
                continue;
            }
            text += Format("roomset %d speed=%d size=%dx%d persistent=%d colour=%u caption=%s\ntiles %d 0\n", i,
                           room->speed, room->width, room->height, room->persistent, room->colour,
                           room->caption != nullptr ? room->caption : "", i);
            for (CInstance* in = room->activeInstances.first; in != nullptr; in = in->listNext)
                text += InstanceLine(i, "active", in);
            for (CInstance* in = room->deactivatedInstances.first; in != nullptr; in = in->listNext)
                text += InstanceLine(i, "inactive", in);
        }
        return text + "keys 851 0\n";
    }

    std::string SaveToBytes(const char* name)
    {
        EXPECT_TRUE(Run_SaveGame(SavePath(name).c_str())) << m_guard.Errors();
        return ReadWholeFile(SavePath(name));
    }

    // Queues the file, applies it, and answers whether the load succeeded.
    bool LoadFile(const std::string& path)
    {
        if (!Run_LoadGame(path.c_str())) return false;
        return Run_ApplyQueuedLoad();
    }
};

TEST_F(SaveLoadFile, FileReadByTheFormatReaderHoldsTheWholeGame)
{
    BuildGame();
    const std::string bytes = SaveToBytes("game.sav");
    // Instances saved with a dirty box were saved with a fresh one.
    for (CInstance* in = Run_CurrentRoom->activeInstances.first; in != nullptr; in = in->listNext)
        EXPECT_FALSE(in->bboxDirty);
    const std::string expected = ExpectedReaderText();
    const std::string read = ReadSaveWithReader(bytes);
    EXPECT_EQ(WithoutOffsets(read).substr(0, WithoutOffsets(read).rfind("end ")), expected);
    EXPECT_NE(read.find(Format("end %zu %zu", bytes.size(), bytes.size())), std::string::npos) << read;
    EXPECT_NE(read.find("bbox_left=99 bbox_right=99 bbox_top=98 bbox_bottom=98"), std::string::npos);
}

TEST_F(SaveLoadFile, LoadIntoAFreshGameRestoresTheSavedState)
{
    BuildGame();
    ASSERT_TRUE(Run_SaveGame(SavePath("slot1.sav").c_str()));
    // Taken after the save, which brought the dirty boxes up to date.
    const std::string saved = StateDump();

    EndTheGame();
    Run_PendingRoom = kRoomChangeNone;
    Run_Score = 0;
    RoomArray_SetLength(1);
    Run_Rooms[0] = Run_CurrentRoom = new CRoom();
    Run_CurrentRoom->CreateInstance(m_objectB, 1.0f, 1.0f);
    const std::string fresh = StateDump();

    ASSERT_TRUE(Run_LoadGame(SavePath("slot1.sav").c_str()));
    EXPECT_EQ(StateDump(), fresh) << "a load waits for the next frame step";
    ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
    EXPECT_EQ(StateDump(), saved);
    EXPECT_EQ(Run_PendingRoom, 2) << "the room change pending at the save is pending again";
    EXPECT_EQ(Run_GetLoadedSaveVersion(), 851);
    EXPECT_FALSE(Run_ApplyQueuedLoad()) << "the queue is empty again";
}

// The same load in a process that never held the saved game: this test
// program runs itself again for one test, which starts the same game
// definitions with nothing of the saved state, loads the file and writes
// its dump.
constexpr const char* kChildSaveVariable = "ZQ_TEST_LOAD_SAVE";
constexpr const char* kChildDumpVariable = "ZQ_TEST_LOAD_DUMP";

TEST_F(SaveLoadFile, DISABLED_ChildProcessLoadsTheSave)
{
    const char* save = getenv(kChildSaveVariable);
    const char* dump = getenv(kChildDumpVariable);
    ASSERT_TRUE(save != nullptr && dump != nullptr) << "started only by LoadInAFreshProcessRestoresTheSavedState";
    BuildGame();
    EndTheGame();
    Run_PendingRoom = kRoomChangeNone;
    RoomArray_SetLength(1);
    Run_Rooms[0] = Run_CurrentRoom = new CRoom();
    // Saves are read from this process's own save area.
    std::ofstream(SavePath("fresh.sav"), std::ios::binary) << ReadWholeFile(save);
    ASSERT_TRUE(LoadFile(SavePath("fresh.sav"))) << m_guard.Errors();
    std::ofstream(dump) << StateDump();
}

TEST_F(SaveLoadFile, LoadInAFreshProcessRestoresTheSavedState)
{
    BuildGame();
    ASSERT_TRUE(Run_SaveGame(SavePath("fresh.sav").c_str()));
    const std::string saved = StateDump();

    const std::string dump = SavePath("fresh.dump");
    const std::string saveSetting = std::string(kChildSaveVariable) + "=" + SavePath("fresh.sav");
    const std::string dumpSetting = std::string(kChildDumpVariable) + "=" + dump;
    std::vector<std::string> environment = {saveSetting, dumpSetting};
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=SaveLoadFile.DISABLED_ChildProcessLoadsTheSave";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile(dump), saved);
}

TEST_F(SaveLoadFile, SaveBufferLoadsBackAndStaysTheGames)
{
    BuildGame();
    const int32_t slot = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    ASSERT_TRUE(Run_WriteSave(slot));
    const std::string saved = StateDump();
    EXPECT_FALSE(Run_WriteSave(slot + 1));
    Run_Score = 1;
    Variable_GetSlotCell(Run_CurrentRoom->activeInstances.first, 0)->AssignCString("changed");
    ASSERT_TRUE(Run_QueueLoadFromBuffer(slot));
    ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
    EXPECT_EQ(StateDump(), saved);
    EXPECT_NE(Buffer_GetByIndex(slot), nullptr);
}

// In a game's aligned buffer every field and text of the save starts on
// the buffer's grid, and the load reads them back on the same grid.
TEST_F(SaveLoadFile, AlignedSaveBuffersLoadBack)
{
    BuildGame();
    for (int32_t alignment : {2, 8}) {
        SCOPED_TRACE(alignment);
        const int32_t slot = Buffer_CreateOfType(16, BUFFER_GROW, alignment);
        ASSERT_TRUE(Run_WriteSave(slot));
        // Taken after the save, which brings the dirty boxes up to date.
        const std::string saved = StateDump();
        Run_Score = 1;
        Variable_GetSlotCell(Run_CurrentRoom->activeInstances.first, 0)->AssignCString("changed");
        ASSERT_TRUE(Run_QueueLoadFromBuffer(slot));
        ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
        EXPECT_EQ(StateDump(), saved);
        Buffer_Free(slot);
    }
}

// Damaged files, and a save of another build of the game: each load must
// fail whole, with the game exactly as it was and still running.
TEST_F(SaveLoadFile, DamagedSavesLeaveTheGameAsItWas)
{
    BuildGame();
    const std::string good = SaveToBytes("good.sav");
    const std::string read = ReadSaveWithReader(good);
    const int32_t globals = OffsetOf(read, "globals");
    const int32_t rooms = OffsetOf(read, "rooms");
    const int32_t activeCount = OffsetOf(read, "active_count_0");
    const int32_t varCount = OffsetOf(read, "var_count");
    const int32_t keys = OffsetOf(read, "keys");
    const int32_t size = int32_t(good.size());

    struct SCase {
        const char* name;
        int32_t truncateTo;  // -1 keeps the length
        int32_t at;          // -1 changes no word
        int32_t word;
        const char* warning;
    };
    const char* damaged = "WARNING: Game load failed, the save is damaged";
    const SCase cases[] = {
        {"empty file", 0, -1, 0, damaged},
        {"half a version word", 2, -1, 0, damaged},
        {"other version", -1, 0, 850, "save format version 850 is not 851"},
        {"cut in the header", 20, -1, 0, damaged},
        {"cut in the globals", globals + 10, -1, 0, damaged},
        {"cut before the rooms", rooms + 2, -1, 0, damaged},
        {"cut in an instance record", activeCount + 100, -1, 0, damaged},
        {"cut in the variables", varCount + 30, -1, 0, damaged},
        {"last byte missing", size - 1, -1, 0, damaged},
        {"room index past the rooms", -1, 8, 7, damaged},
        {"negative room index", -1, 8, -1, damaged},
        {"room index naming an empty slot", -1, 8, 1, damaged},
        {"global count of another game", -1, globals, 4, "WARNING: Game load failed, Save game format has changed\n"},
        {"huge global count", -1, globals, 0x7FFFFFFF, damaged},
        {"negative room count", -1, rooms, -3, damaged},
        {"huge room count", -1, rooms, 0x40000000, damaged},
        {"huge instance count", -1, activeCount, 0x7FFFFFFF, damaged},
        {"negative instance count", -1, activeCount, -1, damaged},
        {"huge variable count", -1, varCount, 0x7FFFFFFF, damaged},
        {"value of no known kind", -1, varCount + 4, 99, damaged},
        {"virtual keys of another version", -1, keys, 850, damaged},
    };
    const std::string before = StateDump();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.truncateTo >= 0 ? good.substr(0, size_t(c.truncateTo)) : good;
        if (c.at >= 0) PutS32(bytes, c.at, c.word);
        WriteFile(SavePath("bad.sav"), bytes);
        const size_t errorsBefore = m_guard.Errors().size();
        EXPECT_FALSE(LoadFile(SavePath("bad.sav")));
        EXPECT_NE(m_guard.Errors().find(c.warning, errorsBefore), std::string::npos) << m_guard.Errors();
        // The game goes on: no refused save asks for the end.
        EXPECT_FALSE(Error_Quitting);
        EXPECT_EQ(StateDump(), before);
    }
    // The load buffer of a failed load was freed with it.
    EXPECT_EQ(Buffer_GetByIndex(0), nullptr);
}

// A save whose room view names a running camera, refused at its last byte
// (after its rooms were read), leaves that camera to the running game.
TEST_F(SaveLoadFile, ARefusedSaveLeavesTheRunningCamerasAlone)
{
    BuildGame();
    const int32_t camera = CameraManager.CreateCamera()->GetID();
    Run_Rooms[0]->views[0].camera = camera;
    const std::string bytes = SaveToBytes("good.sav");
    WriteFile(SavePath("bad.sav"), bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(LoadFile(SavePath("bad.sav")));
    EXPECT_NE(CameraManager.GetCamera(camera), nullptr);
    EXPECT_EQ(Run_Rooms[0]->views[0].camera, camera);
}

// A stored pointer or object comes back as undefined data, never as a live
// pointer.
TEST_F(SaveLoadFile, StoredPointerKindsComeBackAsUndefined)
{
    BuildGame();
    std::string bytes = SaveToBytes("game.sav");
    const int32_t varCount = OffsetOf(ReadSaveWithReader(bytes), "var_count");
    // Variable 0 of the first record is a real: its kind word, then 8 bytes.
    PutS32(bytes, varCount + 4, KIND_OBJECT);
    WriteFile(SavePath("object.sav"), bytes.substr(0, size_t(varCount) + 8) + bytes.substr(size_t(varCount) + 16));
    ASSERT_TRUE(LoadFile(SavePath("object.sav"))) << m_guard.Errors();
    EXPECT_EQ(Variable_GetSlotCell(Run_CurrentRoom->activeInstances.first, 0)->Kind(), KIND_UNDEFINED);
}

// One load a frame, whatever its source: the first request stays queued,
// a second one is refused with a warning, and the next frame step applies
// the first. A refused file load's buffer is freed at once, a queued one
// with its load; the game's own buffers stay the game's.
TEST_F(SaveLoadFile, QueueTakesOneLoadAFrame)
{
    BuildGame();
    Run_Score = 1;
    ASSERT_TRUE(Run_SaveGame(SavePath("first.sav").c_str()));
    const int32_t firstBuffer = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    ASSERT_TRUE(Run_WriteSave(firstBuffer));
    Run_Score = 2;
    ASSERT_TRUE(Run_SaveGame(SavePath("second.sav").c_str()));
    const int32_t secondBuffer = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    ASSERT_TRUE(Run_WriteSave(secondBuffer));
    const int32_t fileSlot = secondBuffer + 1;

    // A request: a file name, or the buffer slot when the name is null.
    struct SRequest {
        const char* file;
        int32_t buffer;
    };
    struct SCase {
        const char* name;
        SRequest first;
        SRequest second;
    };
    const SCase cases[] = {
        {"file then file", {"first.sav", -1}, {"second.sav", -1}},
        {"buffer then buffer", {nullptr, firstBuffer}, {nullptr, secondBuffer}},
        {"buffer then file", {nullptr, firstBuffer}, {"second.sav", -1}},
        {"file then buffer", {"first.sav", -1}, {nullptr, secondBuffer}},
    };
    const auto request = [this](const SRequest& r) {
        return r.file != nullptr ? Run_LoadGame(SavePath(r.file).c_str()) : Run_QueueLoadFromBuffer(r.buffer);
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run_Score = 9;
        const size_t errorsBefore = m_guard.Errors().size();
        ASSERT_TRUE(request(c.first));
        EXPECT_FALSE(request(c.second));
        EXPECT_NE(m_guard.Errors().find("WARNING: Load game being ignored due to load game already queued\n",
                                        errorsBefore),
                  std::string::npos);
        EXPECT_EQ(Buffer_GetByIndex(fileSlot + (c.first.file != nullptr ? 1 : 0)), nullptr);
        ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
        EXPECT_EQ(Run_Score, 1) << "the first request was applied";
        EXPECT_FALSE(Run_ApplyQueuedLoad());
        EXPECT_EQ(Buffer_GetByIndex(fileSlot), nullptr);
        EXPECT_NE(Buffer_GetByIndex(firstBuffer), nullptr);
        EXPECT_NE(Buffer_GetByIndex(secondBuffer), nullptr);
    }
}

TEST_F(SaveLoadFile, RequestsThatQueueNothing)
{
    BuildGame();
    struct SCase {
        const char* name;
        bool (*request)(const std::string& area);
        const char* warning;
    };
    const SCase cases[] = {
        {"null name", [](const std::string&) { return Run_LoadGame(nullptr); },
         "WARNING: Game load failed, null filename passed\n"},
        {"missing file", [](const std::string& area) { return Run_LoadGame((area + "/none.sav").c_str()); },
         "/none.sav not found\n"},
        {"empty buffer slot", [](const std::string&) { return Run_QueueLoadFromBuffer(77); },
         "WARNING: No buffer available for 77\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.request(m_saveArea.Path()));
        EXPECT_NE(m_guard.Errors().find(c.warning), std::string::npos) << m_guard.Errors();
        EXPECT_FALSE(Run_ApplyQueuedLoad());
    }
}

namespace {

// Everything in a folder, by name.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// game_save and game_load take the game's names through the save-area
// mapping: a name written with backslashes lands in a sub-folder of the
// save area, and one that climbs out is refused both ways. The save area
// lies two levels down, so a climbing save would still land in the test's
// folder, where a valid save already waits to be wrongly loaded.
TEST_F(SaveLoadFile, GameNamesStayInTheSaveArea)
{
    BuildGame();
    const std::string area = m_saveArea.File("area/inner");
    ASSERT_TRUE(Platform_SetSaveDirectory(area.c_str()));
    ASSERT_TRUE(Run_SaveGame("Slots\\one.sav")) << m_guard.Errors();
    EXPECT_FALSE(ReadWholeFile(area + "/Slots/one.sav").empty());
    const std::string escape = m_saveArea.File("escape.sav");
    std::filesystem::copy_file(area + "/Slots/one.sav", escape);
    Run_Score = 7;
    for (const char* name : {"..\\..\\escape.sav", "a\\..\\..\\..\\escape.sav", "..\\../escape.sav"}) {
        SCOPED_TRACE(name);
        const size_t errorsBefore = m_guard.Errors().size();
        EXPECT_FALSE(Run_SaveGame(name));
        EXPECT_NE(m_guard.Errors().find("ERROR: game_save failed to write", errorsBefore), std::string::npos);
        EXPECT_FALSE(Run_LoadGame(name));
        EXPECT_NE(m_guard.Errors().find("WARNING: Game load failed", errorsBefore), std::string::npos);
        EXPECT_FALSE(Run_ApplyQueuedLoad());
    }
    EXPECT_EQ(FolderNames(m_saveArea.Path()), (std::vector<std::string>{"area", "escape.sav"}));
    EXPECT_EQ(Run_Score, 7);
    ASSERT_TRUE(Run_LoadGame("slots/../Slots\\one.sav"));
    ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
    EXPECT_EQ(Run_Score, 1234);
}

// The write goes to a temporary file first: a failure reports, leaves the
// old save whole and takes its temporary away.
TEST_F(SaveLoadFile, FailedWriteKeepsTheOldSave)
{
    BuildGame();
    const std::string path = SavePath("keep.sav");
    ASSERT_TRUE(Run_SaveGame(path.c_str()));
    const std::string old = ReadWholeFile(path);
    Run_Score = 1;
    // A file size limit fails the write whatever the user's rights: the
    // write past it answers EFBIG once its signal is ignored.
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small = {old.size() / 2, limit.rlim_max};
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = Run_SaveGame(path.c_str());
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved);
    EXPECT_NE(m_guard.Errors().find("ERROR: game_save failed to write"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_EQ(FolderNames(m_saveArea.Path()), std::vector<std::string>{"keep.sav"});

    if (geteuid() != 0) {
        chmod(m_saveArea.Path().c_str(), 0500);
        EXPECT_FALSE(Run_SaveGame(path.c_str()));
        chmod(m_saveArea.Path().c_str(), 0700);
        EXPECT_EQ(ReadWholeFile(path), old);
    }
}

// The temporary's name is made for this one write: files beside the save,
// whatever their names, are left as they are, and a save in a folder that
// holds a stale temporary still goes through.
TEST_F(SaveLoadFile, ReplacingTouchesNoOtherFile)
{
    BuildGame();
    const std::string path = SavePath("slot.sav");
    WriteFile(path + ".tmp", "the game's own file");
    WriteFile(SavePath(".slot.sav.tmp"), "another one");
    ASSERT_TRUE(Run_SaveGame(path.c_str())) << m_guard.Errors();
    ASSERT_TRUE(Run_SaveGame(path.c_str())) << m_guard.Errors();
    EXPECT_EQ(ReadWholeFile(path + ".tmp"), "the game's own file");
    EXPECT_EQ(ReadWholeFile(SavePath(".slot.sav.tmp")), "another one");
    const std::vector<std::string> expected = {".slot.sav.tmp", "slot.sav", "slot.sav.tmp"};
    EXPECT_EQ(FolderNames(m_saveArea.Path()), expected);
    EXPECT_TRUE(LoadFile(path)) << m_guard.Errors();
}

// ------------------------------------------------------ durable replace ---

// Every fsync of this program while a test records them: what was synced
// (a folder or a file, and its inode) and the inode the watched path named
// at that moment. A child that reports its progress writes "f" to its pipe
// first. The call itself goes on to the system.
struct SSyncRecord {
    bool folder;
    ino_t inode;
    ino_t pathInode;
};
std::vector<SSyncRecord>* g_syncLog = nullptr;
std::string g_syncWatched;
int g_progressPipe = -1;

ino_t InodeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

extern "C" int fsync(int fd)
{
    if (g_syncLog != nullptr) {
        struct stat info;
        if (fstat(fd, &info) == 0)
            g_syncLog->push_back({S_ISDIR(info.st_mode), info.st_ino, InodeOf(g_syncWatched)});
    }
    if (g_progressPipe >= 0 && write(g_progressPipe, "f", 1) != 1) return -1;
    return int(syscall(SYS_fsync, fd));
}

namespace {

// The new save is on the disk before it takes the save's name (the path
// still named the old save when its file was synced), and the folder is
// synced after the rename, so the name lasts as well.
TEST_F(SaveLoadFile, SaveReachesTheDiskBeforeItTakesTheName)
{
    BuildGame();
    const std::string path = SavePath("synced.sav");
    ASSERT_TRUE(Run_SaveGame(path.c_str()));
    const ino_t old = InodeOf(path);
    Run_Score = 1;
    std::vector<SSyncRecord> log;
    g_syncWatched = path;
    g_syncLog = &log;
    const bool saved = Run_SaveGame(path.c_str());
    g_syncLog = nullptr;
    ASSERT_TRUE(saved);
    const ino_t replaced = InodeOf(path);
    EXPECT_NE(replaced, old) << "the save is replaced, never written in place";
    const auto file = std::find_if(log.begin(), log.end(),
                                   [&](const SSyncRecord& r) { return !r.folder && r.inode == replaced; });
    ASSERT_NE(file, log.end()) << "the new file was never synced";
    EXPECT_EQ(file->pathInode, old);
    const ino_t folder = InodeOf(m_saveArea.Path());
    const auto renamed =
        std::find_if(file, log.end(), [&](const SSyncRecord& r) { return r.folder && r.inode == folder; });
    ASSERT_NE(renamed, log.end()) << "the folder was never synced after the file";
    EXPECT_EQ(renamed->pathInode, replaced);
}

// A process killed anywhere in a run of saves leaves the old save or the
// new one whole. The child saves in a loop and reports on a pipe: "f" as
// each sync starts (the new file written whole but not yet renamed, then
// the folder after the rename) and "s" after each save. The parent kills
// it after a number of reports drawn from a seeded generator, so kills
// land while a save is being made, while its file is synced, around the
// rename, and between saves. Each save holds a different score and a text
// of a different length, so a file of one save cut short or mixed with
// another cannot pass: Python's reader of the format must read it to its
// last byte, and its score must be that of the last save reported done or
// of the one after it.
constexpr const char* kLoopFolderVariable = "ZQ_TEST_SAVE_LOOP_FOLDER";
constexpr const char* kLoopPipeVariable = "ZQ_TEST_SAVE_LOOP_PIPE";
constexpr const char* kLoopBaseVariable = "ZQ_TEST_SAVE_LOOP_BASE";
constexpr int32_t kLoopSavesAtMost = 100000;

TEST_F(SaveLoadFile, DISABLED_ChildProcessSavesUntilKilled)
{
    const char* folder = getenv(kLoopFolderVariable);
    const char* pipeEnd = getenv(kLoopPipeVariable);
    const char* base = getenv(kLoopBaseVariable);
    ASSERT_TRUE(folder != nullptr && pipeEnd != nullptr && base != nullptr)
        << "started only by KilledSaveLeavesTheOldOrTheNewSaveWhole";
    BuildGame();
    ASSERT_TRUE(Platform_SetSaveDirectory(folder));
    const std::string path = std::string(folder) + "/kill.sav";
    const int fd = atoi(pipeEnd);
    g_progressPipe = fd;
    for (int32_t i = 0; i < kLoopSavesAtMost; ++i) {
        Run_Score = atoi(base) + i;
        const std::string text(size_t(i * 7919 % 61) * 4099, char('a' + i % 26));
        ScriptValue_SetString(Variable_GetSlotCell(GlobalObject, 1), text.c_str());
        ASSERT_TRUE(Run_SaveGame(path.c_str())) << m_guard.Errors();
        ASSERT_EQ(write(fd, "s", 1), 1);
    }
}

TEST_F(SaveLoadFile, KilledSaveLeavesTheOldOrTheNewSaveWhole)
{
    const std::string folder = m_saveArea.File("loop");
    const std::string path = folder + "/kill.sav";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    CTempDir childTemp;
    std::mt19937 random(851);
    // Three reports a save: the first kill comes after one save is done.
    std::uniform_int_distribution<int32_t> reportsBeforeKill(3, 14);
    constexpr int32_t kRounds = 12;
    for (int32_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(Format("round %d", round));
        const int32_t base = round * kLoopSavesAtMost;
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const int childEnd = std::max(ends[0], ends[1]) + 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], childEnd);
        std::vector<std::string> environment = {std::string(kLoopFolderVariable) + "=" + folder,
                                                Format("%s=%d", kLoopPipeVariable, childEnd),
                                                Format("%s=%d", kLoopBaseVariable, base),
                                                "TMPDIR=" + childTemp.Path()};
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe", filter = "--gtest_filter=SaveLoadFile.DISABLED_ChildProcessSavesUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        ASSERT_EQ(spawned, 0);

        const int32_t wanted = reportsBeforeKill(random);
        int32_t reports = 0, done = 0;
        char report;
        for (; reports < wanted && read(ends[0], &report, 1) == 1; ++reports) done += report == 's' ? 1 : 0;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (read(ends[0], &report, 1) == 1) done += report == 's' ? 1 : 0;
        close(ends[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
        ASSERT_EQ(reports, wanted);

        const std::string bytes = ReadWholeFile(path);
        const std::string text = ReadSaveWithReader(bytes);
        EXPECT_NE(text.find(Format("\nend %zu %zu\n", bytes.size(), bytes.size())), std::string::npos) << text;
        const size_t at = text.find(" score=");
        ASSERT_NE(at, std::string::npos) << text;
        const int32_t score = atoi(text.c_str() + at + 7);
        EXPECT_TRUE(score == base + done - 1 || score == base + done) << score << " after " << done << " saves";
    }
    // Temporaries the kills left are hidden files that no load takes for
    // the save: the save still loads as itself.
    for (const std::string& name : FolderNames(folder))
        EXPECT_TRUE(name == "kill.sav" || name.rfind(".kill.sav.", 0) == 0) << name;
    BuildGame();
    Platform_SetSaveDirectory(folder.c_str());
    ASSERT_TRUE(LoadFile(path)) << m_guard.Errors();
    EXPECT_GE(Run_Score, (kRounds - 1) * kLoopSavesAtMost);
}

}  // namespace
