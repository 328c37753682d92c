/*
 * Runs the engine inside a test: a game described in structures, or given as file bytes, is
 * written to a temporary folder, booted through the runner's own start stages and stepped frame by
 * frame on a simulated clock with pushed SDL events. Code in a described game is a unit number;
 * the engine calls that unit's function, which comes back to RunUnit to add a trace line and run
 * the test's action. Those plain functions find their harness through file-level pointers, so only
 * one harness can exist at a time. Global settings changed by the boot are saved in the state
 * beforehand and put back by the destructor.
 */
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include <zlib.h>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Script_Main.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Host/Window.h"
#include "IO/GamePad.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/ZQGLView.h"
#include "Object/Object_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Support/Random.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/ConsoleGuard.h"
#include "support/DataFileWriter.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"
#include "support/SpriteChunkWriter.h"
#include "support/TimeLinePathChunkWriter.h"
#include "support/VirtualPads.h"

namespace {

// ============================================================ the units
// The link record's function table: unit n is code index n. A game uses
// as many as it has roles.

constexpr int32_t kUnitCount = 256;
// The general chunk's format version the chunks are written in.
constexpr int32_t kFormatVersion = 14;
// The engine clock moves this much per frame (a 60 Hz frame).
constexpr int64_t kFramePeriod = 1000000 / 60;

// The kind decides how RunUnit words its line: room code names no instance, and only events and
// moments are compared with the engine's current event.
enum class ERoleKind : uint8_t { kEvent, kMoment, kInstanceCode, kRoomCode };

// What a unit stands for.
struct SRole {
    ERoleKind kind;
    int32_t type;     // events: the handler's type and subtype
    int32_t subtype;  // moments: the step
    std::string label;
    // May be empty; the unit then only leaves its trace line.
    THarnessAction action;
};

void RunUnit(int32_t unit, CInstance* self, CInstance* other);

// The engine calls a bare function pointer with no room for a unit number, so the number is part
// of the type: each N makes a function of its own that passes N on.
template <int32_t N>
void Unit(CInstance* self, CInstance* other)
{
    RunUnit(N, self, other);
}

// Expands the sequence 0, 1, 2 and so on into Unit<0>, Unit<1>, Unit<2>, so that the function at
// index n reports unit n.
template <int32_t... N>
constexpr std::array<TCompiledCodeFunction, sizeof...(N)> UnitFunctions(std::integer_sequence<int32_t, N...>)
{
    return {Unit<N>...};
}

const SCompiledFunction* UnitTable()
{
    // The table entries point at the characters of these names. Both arrays are static and of
    // fixed size, so neither the strings nor the entries move or die while a runner still holds
    // the table.
    static std::array<std::string, kUnitCount> names;
    static std::array<SCompiledFunction, kUnitCount> table;
    static bool made = false;
    if (!made) {
        constexpr auto functions = UnitFunctions(std::make_integer_sequence<int32_t, kUnitCount>());
        for (int32_t i = 0; i < kUnitCount; ++i) {
            names[i] = "lcl_harness_unit_" + std::to_string(i);
            table[i] = {names[i].c_str(), functions[i]};
        }
        made = true;
    }
    return table.data();
}

SStackTraceFrame* TraceHead = nullptr;

void FillLink(SCompiledCodeLink* link)
{
    *link = SCompiledCodeLink{nullptr, 0, 0, 0, kUnitCount, nullptr, nullptr, UnitTable(), &TraceHead};
}

// For a data file that brings no link filler: a count of 0 and a null table, from which
// TracingFiller copies an empty range.
void FillNoUnits(SCompiledCodeLink* link)
{
    *link = SCompiledCodeLink{nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, &TraceHead};
}

// ====================================================== names of events

const char* MouseEventName(int32_t subtype)
{
    // A subtype that is not listed, such as 14, gives null, and EventName then writes a numbered
    // name, here "Mouse 14".
    static const std::pair<int32_t, const char*> kNames[] = {
        {0, "Left Button"},      {1, "Right Button"},           {2, "Middle Button"},
        {3, "No Button"},        {4, "Left Pressed"},           {5, "Right Pressed"},
        {6, "Middle Pressed"},   {7, "Left Released"},          {8, "Right Released"},
        {9, "Middle Released"},  {10, "Mouse Enter"},           {11, "Mouse Leave"},
        {12, "Any Pressed"},     {13, "Any Released"},          {50, "Global Left Button"},
        {51, "Global Right Button"}, {52, "Global Middle Button"}, {53, "Global Left Pressed"},
        {54, "Global Right Pressed"}, {55, "Global Middle Pressed"}, {56, "Global Left Released"},
        {57, "Global Right Released"}, {58, "Global Middle Released"}, {60, "Wheel Up"},
        {61, "Wheel Down"},
    };
    for (const auto& [number, name] : kNames)
        if (number == subtype) return name;
    return nullptr;
}

const char* OtherEventName(int32_t subtype)
{
    static const std::pair<int32_t, const char*> kNames[] = {
        {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"}, {3, "Game End"},
        {4, "Room Start"},   {5, "Room End"},           {7, "Animation End"}, {8, "End of Path"},
    };
    for (const auto& [number, name] : kNames)
        if (number == subtype) return name;
    return nullptr;
}

std::string Numbered(const char* name, int32_t subtype) { return std::string(name) + " " + std::to_string(subtype); }

// Keyboard subtypes 0 and 1 are the no-key and any-key events.
std::string KeyEventName(const char* name, int32_t subtype)
{
    if (subtype == 0) return std::string(name) + " none";
    if (subtype == 1) return std::string(name) + " any";
    return Numbered(name, subtype);
}

// The label becomes the start of a trace line and thus part of the golden files, so a changed
// wording here makes stored traces differ.
std::string EventName(int32_t type, int32_t subtype)
{
    static const char* const kSteps[] = {"Step", "Begin Step", "End Step"};
    switch (type) {
    case EVENT_CREATE: return "Create";
    case EVENT_DESTROY: return "Destroy";
    case EVENT_ALARM: return Numbered("Alarm", subtype);
    // Subtype 1 reads "Begin Step"; a subtype outside 0 to 2 must not index the array and is
    // written as a number, for instance "Step 3".
    case EVENT_STEP: return subtype >= 0 && subtype < 3 ? kSteps[subtype] : Numbered("Step", subtype);
    case EVENT_COLLISION: return Numbered("Collision", subtype);
    case EVENT_KEYBOARD: return KeyEventName("Keyboard", subtype);
    case EVENT_MOUSE: return MouseEventName(subtype) != nullptr ? MouseEventName(subtype) : Numbered("Mouse", subtype);
    case EVENT_OTHER:
        if (OtherEventName(subtype) != nullptr) return OtherEventName(subtype);
        return Numbered(subtype >= EVENT_OTHER_FIRST_ASYNC ? "Async" : "Other", subtype);
    case EVENT_DRAW: return subtype == 0 ? "Draw" : Numbered("Draw", subtype);
    case EVENT_KEY_PRESS: return KeyEventName("Key Press", subtype);
    case EVENT_KEY_RELEASE: return KeyEventName("Key Release", subtype);
    case EVENT_CLEAN_UP: return "Clean Up";
    case EVENT_PRE_CREATE: return "Pre-Create";
    default: return Numbered("Event", type) + "/" + std::to_string(subtype);
    }
}

// ===================================================== the written game

// The game's chunks, each role given the next unit.
void PutBigEndian32(std::vector<uint8_t>* bytes, uint32_t value)
{
    // PNG stores its integers highest byte first, unlike the data file around it, so CChunkBytes
    // cannot be used for them.
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(uint8_t(value >> shift));
}

void PutPngChunk(std::vector<uint8_t>* png, const char* tag, const std::vector<uint8_t>& data)
{
    PutBigEndian32(png, uint32_t(data.size()));
    // Taken after the length word, because the checksum covers the tag and the data but not the
    // length.
    const size_t start = png->size();
    png->insert(png->end(), tag, tag + 4);
    png->insert(png->end(), data.begin(), data.end());
    PutBigEndian32(png, uint32_t(crc32(0, png->data() + start, uInt(png->size() - start))));
}

// An RGBA PNG of the size, every pixel 0.
std::vector<uint8_t> TransparentPng(uint32_t width, uint32_t height)
{
    // Each row starts with one filter byte, 0 for no filter, followed by four bytes a pixel: a 2 x
    // 3 picture takes 3 * (1 + 8) = 27 bytes.
    const std::vector<uint8_t> rows(size_t(height) * (1 + 4 * size_t(width)), 0);
    // compressBound gives room for the worst case; compress then replaces packedSize with the size
    // it really used, and the buffer is cut to that.
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    EXPECT_EQ(compress(packed.data(), &packedSize, rows.data(), uLong(rows.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> header;
    PutBigEndian32(&header, width);
    PutBigEndian32(&header, height);
    // Eight bits a channel and colour type 6, which is RGBA, then the standard compression and
    // filter methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutPngChunk(&png, "IHDR", header);
    PutPngChunk(&png, "IDAT", packed);
    PutPngChunk(&png, "IEND", {});
    return png;
}

// Translates a described game into chunks and hands out unit numbers on the way. It keeps a
// reference to the game, which must outlive it, and Build moves the roles out, so one writer
// serves one Build.
class CGameWriter {
public:
    explicit CGameWriter(const SHarnessGame& game) : m_game(game) {}

    // Units are numbered in the order the code is met: time line moments, then object events, then
    // room code. The number goes into the chunk at the moment its role is stored, so roles[n]
    // describes unit n. A game with one moment and two events has the moment as unit 0 and the
    // events as 1 and 2. Changing the order of these chunks renumbers the units.
    std::vector<uint8_t> Build(std::vector<SRole>* roles)
    {
        CDataFileWriter writer;
        SGeneralChunkFields general;
        general.version = kFormatVersion;
        general.majorVersion = m_game.newFormat ? 2 : 1;
        general.lastInstanceId = uint32_t(LastPlacedId());
        general.roomOrder = m_game.roomOrder;
        // Without an order of its own, the game runs its rooms in the order they are listed.
        if (general.roomOrder.empty())
            for (int32_t i = 0; i < int32_t(m_game.rooms.size()); ++i) general.roomOrder.push_back(i);
        writer.AddChunk("GEN8", GeneralChunk(general));
        writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields()));
        AddSprites(&writer);
        writer.AddChunk("TMLN", TimeLineChunk_Write(TimeLines()));
        writer.AddChunk("OBJT", ObjectChunk_Write(Objects(), kFormatVersion));
        // The last chunk to add roles; they may be handed over only after it is written.
        writer.AddChunk("ROOM", RoomChunk_Write(Rooms(), kFormatVersion));
        *roles = std::move(m_roles);
        return writer.Build();
    }

private:
    // The sprites' frames lie on one texture page, each sprite's frames
    // side by side in a row of their own. The page is wholly transparent,
    // so a drawn sprite leaves the picture as it was.
    void AddSprites(CDataFileWriter* writer) const
    {
        // A game without sprites gets none of the three chunks for page entries, textures and
        // sprites.
        if (m_game.sprites.empty()) return;
        std::vector<std::array<int16_t, 11>> entries;
        std::vector<SSpriteRecordFields> records;
        int32_t pageWidth = 1, pageHeight = 0;
        for (size_t i = 0; i < m_game.sprites.size(); ++i) {
            const SHarnessSprite& made = m_game.sprites[i];
            SSpriteRecordFields record;
            record.name = "spr_harness" + std::to_string(i);
            record.width = made.width;
            record.height = made.height;
            record.left = 0;
            record.top = 0;
            record.right = made.width - 1;
            record.bottom = made.height - 1;
            record.transparent = 0;
            record.boxMode = 2;
            record.collisionKind = 0;
            for (int32_t f = 0; f < made.frames; ++f) {
                // The entry is pushed just below, so the present size of the list is its index.
                record.pageEntries.push_back(int32_t(entries.size()));
                const int16_t w = int16_t(made.width), h = int16_t(made.height);
                // Frame f lies f widths to the right, in the row where this sprite starts. A 16 x
                // 16 sprite with two frames followed by a 32 x 8 one puts frames at (0, 0), (16,
                // 0) and (0, 16), on a page of 32 x 24.
                entries.push_back({int16_t(f * made.width), int16_t(pageHeight), w, h, 0, 0, w, h, w, h, 0});
            }
            // The test's hook comes after the defaults and can replace any of them. The page is
            // still measured from the described sprite, not from the changed record.
            if (made.written) made.written(&record);
            pageWidth = std::max(pageWidth, made.width * made.frames);
            pageHeight += made.height;
            records.push_back(std::move(record));
        }
        writer->AddChunk("TPAG", TexturePageChunk(entries));
        STexturePageFields page;
        // The height is at least 1 because a PNG cannot have an empty side.
        page.image = TransparentPng(uint32_t(pageWidth), uint32_t(std::max(pageHeight, 1)));
        writer->AddChunk("TXTR", TextureChunk({page}, m_game.newFormat));
        writer->AddChunk("SPRT", SpriteChunk(records, uint32_t(entries.size())));
    }

    // The answer is the index of the role just stored, which is also its unit number. Too many
    // roles are reported as a test failure, but the writing goes on.
    int32_t AddRole(SRole role)
    {
        m_roles.push_back(std::move(role));
        EXPECT_LE(m_roles.size(), size_t(kUnitCount)) << "the game needs more units than the harness has";
        return int32_t(m_roles.size()) - 1;
    }

    int32_t LastPlacedId() const
    {
        // The general chunk gets the highest instance id the rooms place, but never less than
        // 100000: with ids 100002 and 100007 it is 100007, with no instances 100000.
        int32_t last = 100000;
        for (const SHarnessRoom& room : m_game.rooms)
            for (const SHarnessInstance& instance : room.instances) last = std::max(last, instance.id);
        return last;
    }

    int32_t AddCode(const SHarnessCode& code, ERoleKind kind, const std::string& label)
    {
        // Absent code is written as -1 and uses up no unit number.
        return code.present ? AddRole({kind, -1, -1, label, code.action}) : -1;
    }

    std::vector<std::optional<SWrittenObject>> Objects()
    {
        std::vector<std::optional<SWrittenObject>> objects;
        for (const SHarnessObject& object : m_game.objects) {
            SWrittenObject written;
            written.name = object.name;
            // A negative sprite leaves the word at the default of SWrittenObject.
            if (object.sprite >= 0) written.spriteWord = uint32_t(object.sprite);
            written.depth = object.depth;
            written.persistent = object.persistent;
            written.parent = object.parent;
            for (const SHarnessEvent& event : object.events) {
                const int32_t unit = AddRole({ERoleKind::kEvent, event.type, event.subtype,
                                              EventName(event.type, event.subtype), event.action});
                written.events.push_back({event.type, event.subtype, unit});
            }
            // The hook sees the finished record, events included, so a test can add to it or
            // damage it before it is written.
            if (object.written) object.written(&written);
            objects.emplace_back(std::move(written));
        }
        return objects;
    }

    std::vector<std::optional<SWrittenRoom>> Rooms()
    {
        std::vector<std::optional<SWrittenRoom>> rooms;
        for (const SHarnessRoom& room : m_game.rooms) {
            SWrittenRoom written;
            written.name = room.name;
            written.persistent = room.persistent;
            written.speed = room.speed;
            written.width = room.width;
            written.height = room.height;
            for (const SHarnessInstance& instance : room.instances) {
                SWrittenRoomInstance placed;
                placed.object = instance.object;
                placed.id = instance.id;
                placed.x = instance.x;
                placed.y = instance.y;
                // An instance's creation code is numbered before its pre-creation code, and the
                // room's own code after that of all its instances. Both kinds of instance code
                // share one role kind and differ only in their label.
                placed.creationCode = AddCode(instance.creationCode, ERoleKind::kInstanceCode, "Creation Code");
                placed.preCreateCode =
                    AddCode(instance.preCreationCode, ERoleKind::kInstanceCode, "Pre-Creation Code");
                written.instances.push_back(placed);
            }
            written.creationCode = AddCode(room.creationCode, ERoleKind::kRoomCode, "Room Creation Code " + room.name);
            if (room.written) room.written(&written);
            rooms.emplace_back(std::move(written));
        }
        return rooms;
    }

    std::vector<std::optional<SWrittenTimeLine>> TimeLines()
    {
        std::vector<std::optional<SWrittenTimeLine>> timelines;
        for (const SHarnessTimeLine& timeline : m_game.timelines) {
            SWrittenTimeLine written;
            written.name = timeline.name;
            for (const SHarnessMoment& moment : timeline.moments) {
                const std::string label = "Moment " + timeline.name + " " + std::to_string(moment.step);
                // The step stands in for the subtype, so RunUnit can hold a moment against the
                // engine's current event just as it does a handler.
                const int32_t unit =
                    AddRole({ERoleKind::kMoment, EVENT_TIMELINE_MOMENT, moment.step, label, moment.action});
                written.moments.push_back({moment.step, unit});
            }
            timelines.emplace_back(std::move(written));
        }
        return timelines;
    }

    const SHarnessGame& m_game;
    std::vector<SRole> m_roles;
};

// ============================================================ the clock

int64_t s_now = 0;
// Simulated time in microseconds. It moves only by frames in Step, by sleeps and by AdvanceClock,
// so a run does not depend on how fast the machine is.
int64_t Clock() { return s_now; }
// A sleep returns at once and just moves the clock by the time asked for; zero and negative times
// leave it alone.
void Sleeper(int64_t microseconds) { s_now += microseconds > 0 ? microseconds : 0; }

CEngineHarness* s_current = nullptr;
CEngineHarness::SState* s_state = nullptr;

} // namespace

// ========================================================== the harness

struct CEngineHarness::SState {
    SHarnessGame game;
    std::vector<SRole> roles;
    std::vector<std::string> trace;
    CTempDir dir;
    // Built from a path inside `dir`, so it must be declared after it. It points the user data
    // folder into the temporary one for as long as the state lives.
    CEnvironmentScope dataHome{"XDG_DATA_HOME", dir.File("data-home").c_str()};
    // Made with the state, before Boot redirects the global consoles, so what it saves and later
    // puts back are the consoles from outside the harness.
    CConsoleStateGuard consoles;
    TErrStreamConsole debug, error, silent;
    // The shell's and the loader's settings, put back at the end.
    int32_t argumentCount = Runner_ArgumentCount;
    char** arguments = Runner_Arguments;
    char* commandLine = Runner_CommandLine;
    bool addGameOption = Runner_AddGameOption;
    bool chainedGame = Run_ChainedGame;
    void (*linkFiller)(SCompiledCodeLink*) = Runner_LinkFiller;
    int32_t sleepMargin = Timing_GetSleepMargin();
    // A fatal error silences every later report of the process; each boot
    // starts as a process would.
    bool errorQuitting = Error_Quitting;
    bool errorOccurred = Error_Occurred;
    std::string program = "runner";
    // argv points into these strings and into `program`, so none of them may change after Boot has
    // built argv.
    std::vector<std::string> argumentTexts;
    std::vector<char*> argv;
    int32_t frames = 0;
    bool booted = false;
    bool stopped = false;
    bool eventsStarted = false;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    // The game's view: input reaches the engine through its handlers, as
    // the shell's view delivers it. Its window is an offscreen one with a
    // current context (640 x 480 unless the test's data file asks for
    // another size), so the frames draw.
    ZQGLView view;
    // Belongs to the state and so outlives the destructor's call of Stop, which shuts the runner
    // down while the context still exists.
    std::unique_ptr<CTestGLContext> window;
    CVirtualPads pads;
    std::function<void(int32_t)> onFrame;
    // Tracing: the test's link filler, the function table handed to the
    // runner in its place, the traced units' own functions, and the traced
    // built-ins' table indices with their own functions.
    void (*gameFiller)(SCompiledCodeLink*) = nullptr;
    std::vector<std::string> tracedUnitNames;
    // The link record points straight at this vector's data, so it must keep its size once
    // TracingFiller has run.
    std::vector<SCompiledFunction> unitTable;
    // Slot k holds the function that tracer k calls after writing its line; the label at the same
    // index is the unit's name.
    std::array<TCompiledCodeFunction, kHarnessTracedUnits> tracedUnits = {};
    std::array<const char*, kHarnessTracedUnits> tracedUnitLabels = {};
    std::vector<std::pair<int32_t, TBuiltinFunction>> tracedBuiltins;
};

namespace {

// Events arrive through a plain callback; the view travels as the handlers' context pointer, which
// Step sets.
void QueueInput(const SDL_Event* event, void* view) { static_cast<ZQGLView*>(view)->QueueEvent(*event); }

} // namespace

namespace {

// The line of a unit that ran: its role, then who ran it.
void RunUnit(int32_t unit, CInstance* self, CInstance* other)
{
    // Does nothing when no harness is alive or when the number has no role, since the table has
    // 256 functions however few the game uses.
    if (s_state == nullptr || unit >= int32_t(s_state->roles.size())) return;
    const SRole& role = s_state->roles[size_t(unit)];
    std::string line = role.label;
    if (role.kind != ERoleKind::kRoomCode) line += " " + EngineHarness_Name(self);
    const bool eventRole = role.kind == ERoleKind::kEvent || role.kind == ERoleKind::kMoment;
    // The context is added only when the engine's current event is not the one the handler was
    // written for. A handler of 2/0 that runs while the engine reports 2/3 gets " (context 2/3)"
    // at the end of its line.
    if (eventRole && (Event_CurrentType != role.type || Event_CurrentSubtype != role.subtype))
        line += " (context " + std::to_string(Event_CurrentType) + "/" + std::to_string(Event_CurrentSubtype) + ")";
    // The line goes in before the action runs, so whatever the action traces stands below it.
    s_state->trace.push_back(line);
    if (role.action) role.action(self, other);
}

} // namespace

// ============================================================ tracing

namespace {

std::string ValueText(const ScriptValue& value)
{
    char text[64];
    switch (value.Kind()) {
    case KIND_NUMBER:
    // Ten significant digits hide rounding noise: 0.1 + 0.2 is written as 0.3, and 5.0 as 5.
    case KIND_BOOL: snprintf(text, sizeof text, "%.10g", value.real); return text;
    case KIND_INT32: return std::to_string(value.i32);
    case KIND_INT64: return std::to_string(value.i64);
    case KIND_STRING: {
        const char* chars = ScriptValue_GetText(&value);
        return "\"" + std::string(chars != nullptr ? chars : "") + "\"";
    }
    case KIND_UNDEFINED: return "undefined";
    default: return ScriptValue_KindName(&value);
    }
}

// Scripts receive an array of pointers to values and built-ins an array of values; the caller
// passes the one it has and null for the other.
std::string ArgumentsText(int32_t count, const ScriptValue* const* pointers, const ScriptValue* values)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += ValueText(pointers != nullptr ? *pointers[i] : values[i]);
    }
    return text;
}

// The count is 0 until the first Step, so calls made during the boot carry "[frame 0]".
std::string FrameText() { return " [frame " + std::to_string(s_state->frames) + "]"; }

// One function stands in for every traced built-in. It tells them apart by the table entry the
// engine names as current: the distance from the table's start is the index under which
// PrepareGameStart kept the original.
void TracedBuiltin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    const SBuiltinFunction* entry = Code_Function_Current;
    const int32_t index = entry != nullptr ? int32_t(entry - Code_Function_Table.entries) : -1;
    TBuiltinFunction original = nullptr;
    for (const auto& [traced, function] : s_state->tracedBuiltins)
        if (traced == index) original = function;
    if (original == nullptr) return;
    // Written out before the call, so the line shows the arguments as they were passed even if the
    // built-in changes them.
    const std::string arguments = ArgumentsText(argc, nullptr, args);
    original(result, self, other, argc, args);
    // This line needs the result and so comes after the call. Anything traced while the built-in
    // runs stands above it, whereas a traced unit's line stands above what the unit does.
    s_state->trace.push_back("call " + std::string(entry->name) + "(" + arguments + ") = " + ValueText(*result) +
                             FrameText());
}

void TraceUnit(int32_t k, const std::string& arguments, CInstance* self)
{
    s_state->trace.push_back("unit " + std::string(s_state->tracedUnitLabels[size_t(k)]) + "(" + arguments + ") " +
                             EngineHarness_Name(self) + FrameText());
}

template <int32_t K>
void TracedEvent(CInstance* self, CInstance* other)
{
    TraceUnit(K, "", self);
    s_state->tracedUnits[K](self, other);
}

template <int32_t K>
ScriptValue* TracedScript(CInstance* self, CInstance* other, ScriptValue* result, int32_t argc, ScriptValue** args)
{
    TraceUnit(K, ArgumentsText(argc, args, nullptr), self);
    // The slot stores script functions under the event signature. The pointer must be cast back to
    // its true type before the call, as calling through another function type is undefined.
    auto script = reinterpret_cast<TCompiledScriptFunction>(reinterpret_cast<void (*)()>(s_state->tracedUnits[K]));
    return script(self, other, result, argc, args);
}

// Makes an event tracer and a script tracer for each slot, since the signature a slot needs is
// known only when the unit's name is matched.
template <int32_t... K>
constexpr std::array<std::pair<TCompiledCodeFunction, TCompiledScriptFunction>, sizeof...(K)> TracedUnitFunctions(
    std::integer_sequence<int32_t, K...>)
{
    return {std::pair<TCompiledCodeFunction, TCompiledScriptFunction>{TracedEvent<K>, TracedScript<K>}...};
}

// The test's link record with the traced units' entries pointing at the
// tracing functions, in a table of the harness's own.
void TracingFiller(SCompiledCodeLink* link)
{
    // The test's filler runs first; its table is then copied, so the entries are replaced in the
    // copy and the test's own table stays as it was.
    s_state->gameFiller(link);
    s_state->unitTable.assign(link->functionTable, link->functionTable + link->functionCount);
    constexpr auto tracers = TracedUnitFunctions(std::make_integer_sequence<int32_t, kHarnessTracedUnits>());
    int32_t k = 0;
    for (const std::string& name : s_state->tracedUnitNames) {
        for (SCompiledFunction& entry : s_state->unitTable) {
            // Every match takes the next slot until the slots run out. A name that matches no unit
            // is passed over without a report.
            if (name != entry.unitName || k >= kHarnessTracedUnits) continue;
            s_state->tracedUnits[size_t(k)] = entry.function;
            s_state->tracedUnitLabels[size_t(k)] = entry.unitName;
            // True when the name starts with the prefix, which is how a script's signature is told
            // from an event's: "lcl_Script_scr_add" gets the script tracer, and a name without the
            // prefix gets the event tracer.
            const bool script = name.rfind("lcl_Script_", 0) == 0;
            entry.function = script ? reinterpret_cast<TCompiledCodeFunction>(
                                          reinterpret_cast<void (*)()>(tracers[size_t(k)].second))
                                    : tracers[size_t(k)].first;
            ++k;
        }
    }
    // The copy has as many entries as the original, so the record's count stays right.
    link->functionTable = s_state->unitTable.data();
}

void HarnessRandomize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // A fixed seed replaces a random one, so a game that calls this built-in draws the same
    // numbers in every run; the seed is also the result.
    Random_SetSeed(kHarnessRandomSeed);
    *result = ScriptValue::FromReal(kHarnessRandomSeed);
}

// Between the first stage (the data file read, the built-ins registered)
// and the second (the game started): the save files, the seed and the
// traced built-ins.
void PrepareGameStart(const SHarnessBoot& boot)
{
    const std::string saveFolder = Platform_GetSaveDirectory();
    for (const SHarnessSaveFile& file : boot.saveFiles) {
        // The name is appended as it is, so the folder's text has to end in a separator.
        std::ofstream out(saveFolder + file.name, std::ios::binary);
        out << file.bytes;
        EXPECT_TRUE(bool(out)) << saveFolder << file.name;
    }
    // Replaced before the tracing loop, so that tracing "randomize" keeps the fixed-seed version
    // as the function to call.
    Code_Function_Replace("randomize", HarnessRandomize);
    Code_Function_Replace("randomise", HarnessRandomize);
    for (const std::string& name : boot.tracedBuiltins) {
        int32_t index = -1;
        Code_Function_Find(name.c_str(), &index);
        // An unknown name fails the test, but the boot goes on without tracing it.
        EXPECT_TRUE(index >= 0 && index < Code_Function_Table.count) << "no built-in " << name;
        if (index < 0 || index >= Code_Function_Table.count) continue;
        s_state->tracedBuiltins.emplace_back(index, Code_Function_Table.entries[index].function);
        Code_Function_Table.entries[index].function = TracedBuiltin;
    }
}

} // namespace

// The game is moved into the state first because the writer refers to it. The roles are filled
// before Boot, as units can already run while the game starts.
CEngineHarness::CEngineHarness(SHarnessGame game) : m_state(std::make_unique<SState>())
{
    m_state->game = std::move(game);
    const std::vector<uint8_t> bytes = CGameWriter(m_state->game).Build(&m_state->roles);
    Boot(bytes, FillLink, 640, 480, m_state->game.boot);
}

// Such a file has no roles, so RunUnit traces nothing for it; its trace comes from traced units,
// traced built-ins and the harness's own lines.
CEngineHarness::CEngineHarness(SHarnessDataFile file) : m_state(std::make_unique<SState>())
{
    Boot(file.bytes, file.linkFiller != nullptr ? file.linkFiller : FillNoUnits, file.windowWidth, file.windowHeight,
         file.boot);
}

// The order matters: first the pointers and consoles that callbacks use, then the files, then
// clock, events and runner settings, then the window, and only then the runner. Failures are
// recorded as test failures without leaving the function, so a test should look at Booted() before
// it steps.
void CEngineHarness::Boot(const std::vector<uint8_t>& bytes, void (*linkFiller)(SCompiledCodeLink*),
                          int32_t windowWidth, int32_t windowHeight, const SHarnessBoot& boot)
{
    SState& state = *m_state;
    EXPECT_EQ(s_current, nullptr) << "one engine harness at a time";
    s_current = this;
    s_state = &state;
    DebugConsole = &state.debug;
    ErrorConsole = &state.error;
    SilentConsole = &state.silent;

    const std::string path = state.dir.File("game.ios");
    {
        // The inner block closes the stream, so all bytes are on disk before the runner opens the
        // file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(bool(file)) << path;
    }
    if (!boot.optionsIni.empty()) {
        std::ofstream file(state.dir.File("options.ini"), std::ios::binary);
        file << boot.optionsIni;
        EXPECT_TRUE(bool(file));
    }
    state.argumentTexts = boot.arguments;
    // The program name comes first, so two arguments make a count of 3. Pointers are taken only
    // after every text is in place, because a growing vector would move the strings.
    state.argv.assign(1, state.program.data());
    for (std::string& text : state.argumentTexts) state.argv.push_back(text.data());

    s_now = 0;
    Timing_SetClock(Clock);
    Timing_SetSleeper(Sleeper);
    Timing_SetSleepMargin(0);
    // Sound is mixed on the test's own thread, when the test asks for it.
    ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    state.eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    EXPECT_TRUE(state.eventsStarted) << SDL_GetError();
    // Drops events that an earlier test left in the process-wide queue, so that they do not count
    // as input of this game.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // The path is a heap string owned by the global, so the old one is freed and the new one is a
    // duplicate from the same memory manager.
    MemoryManager_Free(GameDataPath);
    GameDataPath = String_Duplicate(path.c_str());
    Platform_MarkFoldersStale();
    Error_Quitting = false;
    Error_Occurred = false;
    Runner_ArgumentCount = int32_t(state.argv.size());
    Runner_Arguments = state.argv.data();
    // Cleared without being freed: the state still holds the old pointer, and the destructor puts
    // it back.
    Runner_CommandLine = nullptr;
    Runner_AddGameOption = true;
    Run_ChainedGame = false;
    // The runner is given TracingFiller in every boot, and that calls this filler first, so it
    // must be set before the runner starts.
    state.gameFiller = linkFiller;
    state.tracedUnitNames = boot.tracedUnits;
    EXPECT_LE(boot.tracedUnits.size(), size_t(kHarnessTracedUnits)) << "more traced units than the harness has";
    Runner_LinkFiller = TracingFiller;

    // Created before the runner starts, so that a context is current when the graphics start up.
    state.window = std::make_unique<CTestGLContext>(windowWidth, windowHeight);
    EXPECT_TRUE(state.window->Ok()) << state.window->Error();

    Runner_Start();
    PrepareGameStart(boot);
    Runner_StartupStage();
    // The boot counts as successful when the loop's running flag is still set after the second
    // stage.
    state.booted = Run_Running;
    EXPECT_TRUE(state.booted) << state.error.Text();
}

CEngineHarness::~CEngineHarness()
{
    SState& state = *m_state;
    // The shutdown can still run units and write to the trace, so it comes before the pointers
    // they use are cleared.
    if (!state.stopped) Stop();
    // A boot that ended without its shutdown leaves no pads behind.
    Gamepad_Reset();
    // Frees whatever command line the boot left in the global before the saved one goes back.
    MemoryManager_Free(Runner_CommandLine);
    Runner_CommandLine = state.commandLine;
    MemoryManager_Free(GameDataPath);
    GameDataPath = nullptr;
    Error_Quitting = state.errorQuitting;
    Error_Occurred = state.errorOccurred;
    Runner_ArgumentCount = state.argumentCount;
    Runner_Arguments = state.arguments;
    Runner_AddGameOption = state.addGameOption;
    Run_ChainedGame = state.chainedGame;
    Runner_LinkFiller = state.linkFiller;
    // The function table given to the runner lies in the state and dies with it, so the global
    // must not be left with an old table.
    Code_CompiledFunctions = {nullptr, 0};
    Platform_MarkFoldersStale();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // SDL counts the starts of a subsystem, so it is quit only if this harness started it.
    if (state.eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    Timing_SetSleepMargin(state.sleepMargin);
    Timing_SetClock(nullptr);
    Timing_SetSleeper(nullptr);
    Timing_Init();
    // Cleared last; the consoles, the environment and the temporary folder are put back after this
    // body, when the state itself is destroyed.
    s_state = nullptr;
    s_current = nullptr;
}

bool CEngineHarness::Booted() const { return m_state->booted; }

std::string CEngineHarness::Folder() const { return m_state->dir.File(""); }

std::vector<uint32_t> CEngineHarness::ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    std::vector<uint32_t> pixels;
    // Width and height go in by address and may come back changed, so the vector is sized from
    // them after the call. A null block gives an empty vector; otherwise the block is the caller's
    // to free.
    uint8_t* block = Graphics_ReadScreenPixels(x, y, &w, &h);
    if (block == nullptr) return pixels;
    pixels.resize(size_t(w) * size_t(h));
    std::memcpy(pixels.data(), block, pixels.size() * 4);
    MemoryManager_Free(block);
    return pixels;
}

int32_t CEngineHarness::Frame() const { return m_state->frames; }

namespace {

// The shell's window delegate, which answers the window's focus changes.
Mac_RunnerAppDelegate& WindowDelegate()
{
    // Made at first use and then shared by every harness of the process.
    static Mac_RunnerAppDelegate delegate(false);
    return delegate;
}

} // namespace

// Answers the number of frames that really ran, which is lower than asked for when the game ends
// or Stop is called on the way, and 0 when the loop was not running.
int32_t CEngineHarness::Step(int32_t frames)
{
    SState& state = *m_state;
    int32_t ran = 0;
    SHostEventHandlers handlers;
    handlers.input = QueueInput;
    handlers.context = &state.view;
    handlers.focusLost = [](void*) { WindowDelegate().windowDidResignKey(); };
    handlers.focusGained = [](void*) { WindowDelegate().windowDidBecomeKey(); };
    while (ran < frames && !state.stopped && Run_Running) {
        state.trace.push_back("frame " + std::to_string(++state.frames));
        // The callback runs after the frame's heading and before the events are pumped, so input
        // it sends takes effect in this same frame and its trace lines stand under the heading.
        if (state.onFrame) state.onFrame(state.frames);
        HostWindow_PumpEvents(handlers);
        state.view.updateEvents();
        // The clock moves before the tick, so the engine sees one period gone by: 16666
        // microseconds a frame after integer division, 49998 after three.
        s_now += kFramePeriod;
        Runner_Tick();
        ++ran;
        if (!Run_Running) state.trace.push_back("loop stopped");
    }
    return ran;
}

void CEngineHarness::Stop()
{
    SState& state = *m_state;
    if (state.stopped) return;
    // Set before the shutdown, so a second call, even one made by a unit during the shutdown,
    // returns at once. The destructor relies on this after an explicit Stop.
    state.stopped = true;
    state.trace.push_back("stop");
    Run_Running = false;
    Runner_Stop();
}

// ================================================================ input

namespace {

void Push(SDL_Event* event)
{
    event->common.timestamp = SDL_GetTicks();
    // SDL_PushEvent answers 1 for a queued event, 0 for one that a filter dropped and a negative
    // number for an error; the last two fail the test.
    EXPECT_EQ(SDL_PushEvent(event), 1) << SDL_GetError();
}

// The physical key of a key code as SDL's default (US) key map places it;
// SDL's own lookup needs the video subsystem, which the harness does not
// start.
SDL_Scancode ScancodeOf(int32_t sdlKey)
{
    // Keys without a character, such as the arrows, have key codes made of their scancode and this
    // marker bit, so clearing the bit is enough.
    if ((sdlKey & SDLK_SCANCODE_MASK) != 0) return SDL_Scancode(sdlKey & ~SDLK_SCANCODE_MASK);
    // Letters are consecutive in both numberings: c is two after a, so it gives SDL_SCANCODE_A +
    // 2.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return SDL_Scancode(SDL_SCANCODE_A + (sdlKey - SDLK_a));
    // Zero is left to the table because it comes before 1 among the key codes but after 9 among
    // the scancodes.
    if (sdlKey >= SDLK_1 && sdlKey <= SDLK_9) return SDL_Scancode(SDL_SCANCODE_1 + (sdlKey - SDLK_1));
    static constexpr std::pair<int32_t, SDL_Scancode> kOthers[] = {
        {SDLK_0, SDL_SCANCODE_0},
        {SDLK_RETURN, SDL_SCANCODE_RETURN},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
        {SDLK_TAB, SDL_SCANCODE_TAB},
        {SDLK_SPACE, SDL_SCANCODE_SPACE},
        {SDLK_MINUS, SDL_SCANCODE_MINUS},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
        {SDLK_COMMA, SDL_SCANCODE_COMMA},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD},
        {SDLK_SLASH, SDL_SCANCODE_SLASH},
        {SDLK_DELETE, SDL_SCANCODE_DELETE},
    };
    for (const auto& [key, scancode] : kOthers)
        if (key == sdlKey) return scancode;
    return SDL_SCANCODE_UNKNOWN;
}

// Sends the key event alone, with no modifiers and no repeat flag. A test that wants typed
// characters as well has to call TextInput.
void PushKey(int32_t sdlKey, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sdlKey;
    event.key.keysym.scancode = ScancodeOf(sdlKey);
    Push(&event);
}

void PushButton(EHarnessButton button, bool down, int32_t x, int32_t y)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = uint8_t(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    Push(&event);
}

} // namespace

void CEngineHarness::KeyDown(int32_t sdlKey) { PushKey(sdlKey, true); }

void CEngineHarness::KeyUp(int32_t sdlKey) { PushKey(sdlKey, false); }

void CEngineHarness::TextInput(const char* text)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    // Cuts a text that is too long for the event's fixed buffer and ends it with a zero byte; null
    // counts as empty text.
    SDL_strlcpy(event.text.text, text != nullptr ? text : "", sizeof event.text.text);
    Push(&event);
}

void CEngineHarness::MouseMove(int32_t x, int32_t y)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    // The movement is measured from the last position sent, which starts at (0, 0): going from
    // (10, 10) to (15, 8) gives 5 and -2. The new position is kept for later button events, which
    // carry it.
    event.motion.xrel = x - m_state->mouseX;
    event.motion.yrel = y - m_state->mouseY;
    event.motion.x = x;
    event.motion.y = y;
    m_state->mouseX = x;
    m_state->mouseY = y;
    Push(&event);
}

void CEngineHarness::MouseDown(EHarnessButton button) { PushButton(button, true, m_state->mouseX, m_state->mouseY); }

void CEngineHarness::MouseUp(EHarnessButton button) { PushButton(button, false, m_state->mouseX, m_state->mouseY); }

void CEngineHarness::MouseWheel(int32_t steps)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    // Positive steps turn the wheel away from the user, negative ones towards the user.
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(&event);
}

namespace {

void PushFinger(uint32_t type, int32_t finger, int32_t x, int32_t y)
{
    SDL_Event event = {};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    // A window without a size would mean a division by zero, so 1 is used instead.
    const int32_t width = Window_GetWidth() > 0 ? Window_GetWidth() : 1;
    const int32_t height = Window_GetHeight() > 0 ? Window_GetHeight() : 1;
    // SDL gives touches as fractions of the window. The half pixel aims at the pixel's centre, so
    // that scaling back and cutting off finds the same pixel: 10 in a width of 640 becomes 10.5 /
    // 640, which scales back to 10.5 and cuts to 10.
    event.tfinger.x = (float(x) + 0.5f) / float(width);
    event.tfinger.y = (float(y) + 0.5f) / float(height);
    event.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
    Push(&event);
}

} // namespace

void CEngineHarness::TouchDown(int32_t finger, int32_t x, int32_t y) { PushFinger(SDL_FINGERDOWN, finger, x, y); }

void CEngineHarness::TouchMove(int32_t finger, int32_t x, int32_t y) { PushFinger(SDL_FINGERMOTION, finger, x, y); }

void CEngineHarness::TouchUp(int32_t finger, int32_t x, int32_t y) { PushFinger(SDL_FINGERUP, finger, x, y); }

int64_t CEngineHarness::ClockNow() const { return s_now; }

// Time only goes forward; zero and negative values are ignored.
void CEngineHarness::AdvanceClock(int64_t microseconds) { s_now += microseconds > 0 ? microseconds : 0; }

// ================================================================ state

void CEngineHarness::OnFrame(std::function<void(int32_t frame)> callback) { m_state->onFrame = std::move(callback); }

int32_t CEngineHarness::Room() const { return Run_CurrentRoomIndex; }

// Walks the current room's active list and keeps its order. Instances marked or deactivated are
// left out, and -3 stands for every object. Otherwise the object index must match exactly, so
// instances of child objects are not included.
std::vector<CInstance*> CEngineHarness::Instances(int32_t object) const
{
    std::vector<CInstance*> found;
    if (Run_CurrentRoom == nullptr) return found;
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
         instance = instance->listNext) {
        if (instance->marked || instance->deactivated) continue;
        if (object == -3 || instance->object_index == object) found.push_back(instance);
    }
    return found;
}

ScriptValue CEngineHarness::GameSlot(int32_t slot, int32_t instanceId) const
{
    // Instance id 0 selects the global object. An id that is not found, or a slot without a cell,
    // gives a default value and no test failure.
    ZQObjectBase* object = instanceId == 0 ? GlobalObject : InstanceIdMap.Find(instanceId);
    ScriptValue* cell = object != nullptr ? Variable_GetSlotCell(object, slot) : nullptr;
    return cell != nullptr ? *cell : ScriptValue();
}

ScriptValue CEngineHarness::BuiltinVariable(const std::string& name, int32_t instanceId, int32_t index) const
{
    ScriptValue value;
    ZQObjectBase* object = instanceId == 0 ? GlobalObject : InstanceIdMap.Find(instanceId);
    const int32_t id = Variable_BuiltIn_Find(name.c_str());
    // Unlike a missing instance, an unknown name fails the test; in both cases the value comes
    // back as constructed.
    EXPECT_GE(id, 0) << "no built-in variable " << name;
    if (object != nullptr && id >= 0) Variable_GetValue(object, id, index, &value);
    return value;
}

std::string CEngineHarness::SavePath(const std::string& name) const { return Platform_GetSaveDirectory() + name; }

// ================================================================ trace

void CEngineHarness::Trace(const std::string& line) { m_state->trace.push_back(line); }

// A reference to the live trace, which grows with further steps and is gone with the harness; copy
// it to keep it.
const std::vector<std::string>& CEngineHarness::TraceLines() const { return m_state->trace; }

std::string CEngineHarness::TraceText() const
{
    std::string text;
    for (const std::string& line : m_state->trace) text += line + "\n";
    return text;
}

std::string CEngineHarness::DebugOutput() const { return m_state->debug.Text(); }

std::string CEngineHarness::ErrorOutput() const { return m_state->error.Text(); }

CEngineHarness* CEngineHarness::Current() { return s_current; }

// Gives the object's name and the instance id, as in "obj_player 100001", which keeps several
// instances of one object apart in the trace.
std::string EngineHarness_Name(const CInstance* instance)
{
    if (instance == nullptr) return "<none>";
    return std::string(Object_GetName(instance->object_index)) + " " + std::to_string(instance->id);
}

std::vector<std::string> EngineHarness_Lines(const std::vector<std::string>& trace, const std::string& prefix)
{
    std::vector<std::string> lines;
    // Only lines that begin with the prefix count, so "Step" does not pick up "Begin Step
    // obj_player 100001".
    for (const std::string& line : trace)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// ============================================================ playback

namespace {

// The record's frame layout is the input module's (IO_Main.cpp): last
// character, keyboard string, last and current key, key held, released and
// pressed, mouse last button and button (10 devices), button held,
// released and pressed (device * 3 + button - 1), wheel up and down, 8
// reserved bytes, mouse x and y; little-endian.
const char* const kPlaybackWriter = R"(
import struct, sys
path = sys.argv[2]
lines = [l.split() for l in open(sys.argv[1]).read().splitlines() if l.strip()]
if not lines or lines[0][0] != 'frames':
    sys.exit('the script must begin with "frames <n>"')
count = int(lines[0][1])
changes = {}
for words in lines[1:]:
    changes.setdefault(int(words[0]), []).append(words[1:])
keys = [0] * 256
buttons = [0] * 30
mouse = [0, 0]
last_key = 0
last_button = 0
out = bytearray()
for frame in range(1, count + 1):
    pressed_keys, released_keys = [0] * 256, [0] * 256
    pressed_buttons, released_buttons = [0] * 30, [0] * 30
    for words in changes.get(frame, []):
        if words[0] == 'key':
            code, down = int(words[1]), words[2] == 'down'
            if not 1 <= code <= 255:
                sys.exit('key code out of range: %d' % code)
            (pressed_keys if down else released_keys)[code] = 1
            keys[code] = 1 if down else 0
            if down:
                last_key = code
        elif words[0] == 'mouse':
            mouse = [int(words[1]), int(words[2])]
        elif words[0] == 'button':
            button, down = int(words[1]), words[2] == 'down'
            if not 1 <= button <= 3:
                sys.exit('button out of range: %d' % button)
            (pressed_buttons if down else released_buttons)[button - 1] = 1
            buttons[button - 1] = 1 if down else 0
            if down:
                last_button = button
        else:
            sys.exit('unknown command: %s' % ' '.join(words))
    current_key = max([k for k in range(256) if keys[k]], default=0)
    current_button = next((b + 1 for b in range(3) if buttons[b]), 0)
    frame_bytes = struct.pack('<H', 0) + bytes(2 * 1025)
    frame_bytes += struct.pack('<ii', last_key, current_key)
    frame_bytes += bytes(keys) + bytes(released_keys) + bytes(pressed_keys)
    frame_bytes += struct.pack('<10i', last_button, *[0] * 9) + struct.pack('<10i', current_button, *[0] * 9)
    frame_bytes += bytes(buttons) + bytes(released_buttons) + bytes(pressed_buttons)
    frame_bytes += bytes(10) + bytes(10) + bytes(8) + struct.pack('<ii', *mouse)
    assert len(frame_bytes) == 3034, len(frame_bytes)
    out += frame_bytes
open(path, 'wb').write(out)
)";

} // namespace

// The input script starts with "frames <n>"; each later line is a frame number, counted from 1,
// and a command. "3 key 65 down" marks key 65 as pressed in frame 3 and as held from then until a
// line with "up". Every frame becomes a record of 3034 bytes, including frames without commands,
// which repeat the held keys, the buttons and the mouse position.
bool EngineHarness_WritePlayback(const std::string& path, const std::string& inputScript, std::string* error)
{
    // The output path is put into the Python source between single quotes, so it must not contain
    // a quote or a backslash. It is appended as the second argument, after the file with the input
    // script.
    const std::string script = "import sys\nsys.argv.append(" + std::string("'") + path + "')\n" + kPlaybackWriter;
    std::string out;
    const bool written = Oracle_RunPython(script, inputScript, &out);
    // On failure the text collected from the run is handed over as the message; on success `error`
    // is left untouched.
    if (!written && error != nullptr) *error = out;
    return written;
}

// =============================================================== golden

void EngineHarness_ExpectGolden(const std::string& scenario, const std::string& trace)
{
    const std::string path = std::string(TEST_SOURCE_DIR) + "/support/golden/" + scenario + ".txt";
    const char* update = getenv("ENGINE_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the stored trace; the function then returns without
    // comparing anything.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream file(path, std::ios::binary);
        file << trace;
        EXPECT_TRUE(bool(file)) << "cannot write " << path;
        return;
    }
    const std::string golden = ReadWholeFile(path);
    // A missing or empty file fails here with a hint how to create it, ahead of the long
    // difference the comparison prints.
    EXPECT_FALSE(golden.empty()) << "no golden trace at " << path << " (ENGINE_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(trace, golden) << "the trace of " << scenario << " differs from " << path;
}


// ================================================================= pads

int32_t CEngineHarness::AttachPad(EHarnessPad layout) { return m_state->pads.Attach(layout); }

// The pad calls take the number that AttachPad answered for the pad.
void CEngineHarness::DetachPad(int32_t pad) { m_state->pads.Detach(pad); }

void CEngineHarness::SetPadButton(int32_t pad, int32_t button, bool down) { m_state->pads.SetButton(pad, button, down); }

void CEngineHarness::SetPadAxis(int32_t pad, int32_t axis, int16_t value) { m_state->pads.SetAxis(pad, axis, value); }

std::string CEngineHarness::PadGUID(int32_t pad) const { return m_state->pads.GUID(pad); }
