// The built-in variables through the access by id: their names and ids,
// how each converts a written value and what it reads back, their index
// rules, read-only refusals, side effects and error texts.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Main.h"
#include "Code/ErrorTestSupport.h"
#include "Code/VM_Arguments.h"
#include "Function/Variable_Global.h"
#include "IO/IO_Main.h"
#include "Object/Object_Class.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Runner/LoadGame.h"
#include "Support/LoadSave.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// Every built-in variable in id order; a trailing '*' marks a read-only one.
const char* const kExpectedNames[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "object_index*", "id*", "alarm", "solid", "visible", "persistent", "depth",
    "bbox_left*", "bbox_right*", "bbox_top*", "bbox_bottom*", "sprite_index", "image_index", "image_single",
    "image_number*", "sprite_width*", "sprite_height*", "sprite_xoffset*", "sprite_yoffset*", "image_xscale",
    "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed", "mask_index", "path_index*",
    "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation", "path_endaction",
    "timeline_index", "timeline_position", "timeline_speed", "timeline_running", "timeline_loop", "async_load*",
    "event_data*", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping",
    "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass*", "phy_inertia*",
    "phy_com_x*", "phy_com_y*", "phy_speed*", "phy_dynamic*", "phy_kinematic*", "phy_sleeping*",
    "phy_position_xprevious*", "phy_position_yprevious*", "phy_collision_points*", "phy_collision_x*",
    "phy_collision_y*", "phy_col_normal_x*", "phy_col_normal_y*", "display_aa*", "delta_time*", "webgl_enabled*",
    "layer",
    // globals
    "argument_relative*", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count*", "debug_mode*", "pointer_invalid*", "pointer_null*", "undefined*",
    "room", "room_first*", "room_last*", "transition_kind", "transition_steps", "score", "lives", "health",
    "game_id*", "game_guid*", "game_display_name*", "game_project_name*", "game_save_id*", "working_directory*",
    "temp_directory*", "program_directory*", "instance_count*", "instance_id*", "room_width", "room_height",
    "room_caption", "room_speed", "room_persistent", "background_color", "background_showcolor",
    "background_colour", "background_showcolour", "background_visible", "background_foreground",
    "background_index", "background_x", "background_y", "background_width*", "background_height*",
    "background_htiled", "background_vtiled", "background_xscale", "background_yscale", "background_hspeed",
    "background_vspeed", "background_blend", "background_alpha", "view_enabled", "view_current*", "view_visible",
    "view_xview", "view_yview", "view_wview", "view_hview", "view_xport", "view_yport", "view_wport", "view_hport",
    "view_angle", "view_hborder", "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_surface_id",
    "view_camera", "mouse_x*", "mouse_y*", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
    "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health",
    "caption_score", "caption_lives", "caption_health", "fps*", "fps_real*", "current_time*", "current_year*",
    "current_month*", "current_day*", "current_weekday*", "current_hour*", "current_minute*", "current_second*",
    "event_type*", "event_number*", "event_object*", "event_action*", "secure_mode*", "error_occurred",
    "error_last", "application_surface*", "font_texture_page_size", "os_type*", "os_device*", "os_version*",
    "os_browser*", "browser_width*", "browser_height*",
};

// Stands for "no index written". The rows below show that a plain read of an indexed variable such
// as alarm or background_x then gives element 0.
constexpr int32_t kNoIndex = kArrayNoIndex;

// Counts the Other events performed: no more lives (6), no more health (9).
int32_t NoMoreLives = 0;
int32_t NoMoreHealth = 0;

// Reached through entry 0 of kHandlers, which the event's CCode(0, 0) picks out. It only counts,
// so a test can tell how many instances had the event performed.
void OnNoMoreLives(CInstance*, CInstance*)
{
    ++NoMoreLives;
}

void OnNoMoreHealth(CInstance*, CInstance*)
{
    ++NoMoreHealth;
}

// The position in this table matters: SetUp gives the events CCode(0, 0) and CCode(1, 0), whose
// first number is the entry to run. Swapping the two rows would make each event raise the other's
// counter.
const SCompiledFunction kHandlers[] = {
    {"lcl_no_more_lives", OnNoMoreLives},
    {"lcl_no_more_health", OnNoMoreHealth},
};

// A running room holding two instances of an object with the two Other
// events, a 32-pixel sprite, the registry filled, and every game-wide
// value the variables write put back at the end.
class BuiltinVariableTest : public CInstanceWorld {
protected:
    // The registry has to be filled before a test looks up a name, and the old function table is
    // kept before it is replaced so that TearDown can put it back. Object and sprite come before
    // the two instances, since Enter makes instances of m_object.
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Variable_BuiltIn_Init();
        m_functions = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kHandlers, 2};
        Runner_ShowErrors = false;
        // The box edges are inclusive, so 0 to 31 and 0 to 15 give a sprite of 32 x 16 pixels. The
        // last two numbers are the origin (4, 2) that the offset reads start from.
        m_sprite = AddSprite({0, 0, 31, 15}, 4, 2);
        m_object = AddObject(m_sprite);
        ObjectTable->Find(m_object)->SetName("obj_thing");
        // 7 is the Other event type, and 6 and 9 are the subtypes for no more lives and no more
        // health. Both instances share this object, so performing an event for the whole room
        // raises its counter by two.
        ObjectTable->Find(m_object)->MakeEvent(7, 6)->code = new CCode(0, 0);
        ObjectTable->Find(m_object)->MakeEvent(7, 9)->code = new CCode(1, 0);
        // The room variables act on the current room, which is why the tests can check their
        // writes directly in m_room.
        Run_CurrentRoom = &m_room;
        m_first = Enter(10.0f);
        m_second = Enter(20.0f);
        NoMoreLives = NoMoreHealth = 0;
        // Lives and health start above zero because their events are set off by crossing to none.
        // Starting at 0 there would be no crossing to observe.
        Run_Lives = 3;
        Run_Health = 5.0;
        Run_PendingDepthChanges.count = 0;
    }
    // Undoes SetUp and whatever the tests left in game-wide state. The instances leave the id map
    // and the room before the base class takes its world down, and the registry and function table
    // are dealt with before that too.
    void TearDown() override
    {
        for (CInstance* instance : m_instances) {
            InstanceIdMap.Delete(instance->id);
            m_room.UnlinkInstance(instance);
        }
        // The caption setter took its own reference to the written string, so that reference is
        // given back here. The pointer is then cleared so that no later read or release meets the
        // old record.
        RefCountedString::Release(Run_CaptionScore);
        Run_CaptionScore = nullptr;
        Run_TransitionKind = 0;
        Run_ShowScore = Run_ShowScoreAssigned = false;
        // The argument test points this at an array on its own stack, which is gone by the time
        // TearDown runs.
        ArgumentValues = nullptr;
        ArgumentCount = 0;
        IO_Clear();
        Variable_BuiltIn_Free();
        Code_CompiledFunctions = m_functions;
        CInstanceWorld::TearDown();
    }

    // Makes an instance and enters it in both places the variables look: the id map and the room's
    // depth-ordered list. TearDown removes from both, so an instance made without this helper
    // would not match that clean-up. The first one entered is the one instance_id gives at index
    // 0.
    CInstance* Enter(float x)
    {
        CInstance* instance = Make(m_object, x, 0.0f);
        InstanceIdMap.Insert(instance->id, instance);
        m_room.InsertInstanceByDepth(instance);
        return instance;
    }

    // The check does not stop the test. An unknown name is reported together with the name, and
    // its negative id is still handed to the caller.
    static int32_t Id(const char* name)
    {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    // Reads are made as m_first and are expected to succeed. A value that is not available
    // therefore has to show up as an undefined kind, not as a failed read.
    ScriptValue Get(const char* name, int32_t index = kNoIndex)
    {
        ScriptValue out;
        EXPECT_TRUE(Variable_GetValue(m_first, Id(name), index, &out)) << name;
        return out;
    }
    // Checks the kind before handing out the number, because the real member only has meaning for
    // a number. A mismatch is reported, but the test goes on.
    double Real(const char* name, int32_t index = kNoIndex)
    {
        const ScriptValue out = Get(name, index);
        EXPECT_EQ(out.Kind(), KIND_NUMBER) << name;
        return out.real;
    }
    // A string value without any text comes back as "<no text>", which keeps it apart from an
    // empty string. The text is copied into the result, so it does not depend on the local value
    // after the return.
    std::string Text(const char* name)
    {
        const ScriptValue out = Get(name);
        EXPECT_EQ(out.Kind(), KIND_STRING) << name;
        const char* text = ScriptValue_GetText(&out);
        return text != nullptr ? text : "<no text>";
    }
    // Hands back the setter's own answer instead of checking it, so the same helper serves
    // accepted and refused writes. A true answer does not prove that the value was stored: some
    // setters accept a write and ignore it.
    bool Set(const char* name, double value, int32_t index = kNoIndex)
    {
        ScriptValue in = ScriptValue::FromReal(value);
        return Variable_SetValue(m_first, Id(name), index, &in);
    }
    bool SetText(const char* name, const char* text)
    {
        ScriptValue in;
        ScriptValue_CreateString(&in, text);
        return Variable_SetValue(m_first, Id(name), kNoIndex, &in);
    }

    // Keeps the error log that the tests search. As a member it is destroyed only after TearDown,
    // so the state it guards is put back last.
    CErrorStateGuard m_errors;
    CRoom m_room;
    SCompiledFunctionTable m_functions{};
    int32_t m_sprite = -1;
    int32_t m_object = -1;
    CInstance* m_first = nullptr;
    CInstance* m_second = nullptr;
};

}  // namespace

// Walks the expected list and the registry side by side, so a variable added, removed or moved
// shows up at its id. Every row marked read-only is also written to, and that write must be
// refused.
TEST_F(BuiltinVariableTest, NamesIdsAndReadOnlyRowsFollowTheRegistrationOrder)
{
    constexpr int32_t count = int32_t(sizeof kExpectedNames / sizeof kExpectedNames[0]);
    // These two checks stop the test on a mismatch, because the loop below uses the same count to
    // index both tables.
    ASSERT_EQ(count, 209);
    ASSERT_EQ(BuiltinVariables.count, count);
    // Ids 0 to 84 belong to instances and 85 begins the globals. argument_relative is the first of
    // them, so inserting an instance variable moves this boundary and every id after it.
    EXPECT_EQ(BuiltinVariableFirstGlobal, 85);
    EXPECT_STREQ(Variable_BuiltIn_GetName(85), "argument_relative");
    EXPECT_STREQ(Variable_BuiltIn_GetName(203), "os_type");
    for (int32_t id = 0; id < count; ++id) {
        std::string name = kExpectedNames[id];
        const bool readOnly = name.back() == '*';
        // The star is only a mark in this table, so it has to go before the name is compared or
        // looked up.
        if (readOnly) name.pop_back();
        EXPECT_STREQ(Variable_BuiltIn_GetName(id), name.c_str()) << id;
        EXPECT_EQ(BuiltinVariables.entries[id].canSet, !readOnly) << name;
        // The second names share getter and setter with the first.
        if (name == "background_colour" || name == "background_showcolour") continue;
        EXPECT_EQ(Variable_BuiltIn_Find(name.c_str()), id) << name;
        // Only read-only rows go on to the write, so this loop leaves the game state as it was.
        if (!readOnly) continue;
        ScriptValue in = ScriptValue::FromReal(7.0);
        EXPECT_FALSE(Variable_SetValue(m_first, id, kNoIndex, &in)) << name;
    }
    EXPECT_EQ(BuiltinVariables.entries[Id("background_colour")].setter,
              BuiltinVariables.entries[Id("background_color")].setter);
    // A read-only write leaves the instance alone.
    EXPECT_EQ(Real("id"), m_first->id);
}

// Write a value with one index, read with another: rounding to nearest
// with ties to even (via single precision where the field is one), index
// rules of alarms and the families of eight, and refused ranges.
TEST_F(BuiltinVariableTest, WrittenValuesConvertAndReadBack)
{
    // Write and read index are separate so that a row can show two indices meeting in one element:
    // alarm written at 12 and read with no index gives the same 5.
    struct SCase {
        const char* name;
        int32_t writeIndex;
        double value;
        int32_t readIndex;
        double expected;
    };
    // Conversions differ by row. An alarm of 2.5 becomes 2 and 3.5 becomes 4, while 16777217
    // passes through single precision and loses its last unit. image_blend drops the fraction and
    // keeps the low 32 bits: 8589934591 is 0x1FFFFFFFF, leaving 4294967295. room_speed 59.9 is cut
    // to 59, yet 0.6 is accepted as 1. Flags differ too: -1 turns visible on but timeline_running
    // off, and 0.5 sets error_occurred but not show_score.
    const SCase cases[] = {
        {"x", kNoIndex, 0.1, kNoIndex, double(0.1f)},
        {"gravity_direction", kNoIndex, 1e40, kNoIndex, double(INFINITY)},
        {"direction", kNoIndex, 370.0, kNoIndex, 10.0},
        {"hspeed", kNoIndex, 3.0, kNoIndex, 3.0},
        {"alarm", 12, 5.0, kNoIndex, 5.0},
        {"alarm", -1, 2.5, 0, 2.0},
        {"alarm", 3, 3.5, 3, 4.0},
        {"alarm", 11, 16777217.0, 11, 16777216.0},
        {"visible", kNoIndex, -1.0, kNoIndex, 1.0},
        {"visible", kNoIndex, 0.4, kNoIndex, 0.0},
        {"solid", kNoIndex, 0.5, kNoIndex, 0.0},
        {"persistent", kNoIndex, 1.5, kNoIndex, 1.0},
        {"timeline_running", kNoIndex, -1.0, kNoIndex, 0.0},
        {"timeline_loop", kNoIndex, 1.5, kNoIndex, 1.0},
        {"timeline_index", kNoIndex, 7.5, kNoIndex, 8.0},
        {"path_endaction", kNoIndex, 2.5, kNoIndex, 2.0},
        {"path_position", kNoIndex, 1.5, kNoIndex, 1.0},
        {"path_positionprevious", kNoIndex, -0.5, kNoIndex, 0.0},
        {"mask_index", kNoIndex, 2.5, kNoIndex, 2.0},
        {"image_blend", kNoIndex, 8589934591.9, kNoIndex, 4294967295.0},
        {"image_single", kNoIndex, 3.0, kNoIndex, 3.0},
        {"image_single", kNoIndex, -1.0, kNoIndex, -1.0},
        {"image_alpha", kNoIndex, 0.3, kNoIndex, double(0.3f)},
        {"depth", kNoIndex, -7.0, kNoIndex, -7.0},
        {"layer", kNoIndex, 42.0, kNoIndex, -1.0},
        {"score", kNoIndex, 2.5, kNoIndex, 2.0},
        {"score", kNoIndex, 3.5, kNoIndex, 4.0},
        {"cursor_sprite", kNoIndex, -1.5, kNoIndex, -2.0},
        {"health", kNoIndex, 5.25, kNoIndex, 5.25},
        {"room_width", kNoIndex, 100.5, kNoIndex, 100.0},
        {"room_height", kNoIndex, 101.5, kNoIndex, 102.0},
        {"room_persistent", kNoIndex, 0.5, kNoIndex, 0.0},
        {"room_speed", kNoIndex, 0.6, kNoIndex, 1.0},
        {"room_speed", kNoIndex, 59.9, kNoIndex, 59.0},
        {"background_x", 9, 7.0, kNoIndex, 7.0},
        {"background_x", 3, 2.0, 3, 2.0},
        {"background_index", 1, 2.5, 1, 2.0},
        {"background_visible", 8, 1.0, 0, 1.0},
        {"background_alpha", 7, 0.1, 7, double(0.1f)},
        {"background_colour", kNoIndex, 255.0, kNoIndex, 255.0},
        {"background_showcolour", kNoIndex, 0.0, kNoIndex, 0.0},
        {"view_xview", kNoIndex, 12.25, 0, 12.25},
        {"view_xport", 8, 10.5, 0, 10.0},
        {"view_hborder", 2, -3.5, 2, -4.0},
        {"view_enabled", kNoIndex, 1.0, kNoIndex, 1.0},
        {"keyboard_key", kNoIndex, 65.0, kNoIndex, 65.0},
        {"keyboard_key", kNoIndex, 256.0, kNoIndex, 65.0},
        {"mouse_button", kNoIndex, 2.0, kNoIndex, 2.0},
        {"mouse_button", kNoIndex, 4.0, kNoIndex, 2.0},
        {"transition_kind", kNoIndex, 3.0, kNoIndex, 0.0},
        {"transition_steps", kNoIndex, 5.0, kNoIndex, 0.0},
        {"error_occurred", kNoIndex, 0.5, kNoIndex, 1.0},
        {"error_occurred", kNoIndex, 0.49, kNoIndex, 0.0},
        {"show_score", kNoIndex, 0.5, kNoIndex, 0.0},
    };
    // The rows run in order on the same instance and room, and some rely on the one before.
    // keyboard_key refuses to change for 256 and still reads the 65 of the previous row, and
    // mouse_button keeps its 2 when 4 is written.
    for (const SCase& c : cases) {
        EXPECT_TRUE(Set(c.name, c.value, c.writeIndex)) << c.name << " = " << c.value;
        // The comparison is exact, which is why single-precision fields expect double(0.1f) and
        // not 0.1.
        EXPECT_EQ(Real(c.name, c.readIndex), c.expected) << c.name << " = " << c.value << " [" << c.writeIndex << "]";
    }

    // Side state the rows went through.
    EXPECT_EQ(m_room.backgrounds[0].x, 7.0f);
    EXPECT_EQ(m_room.backgrounds[3].x, 2.0f);
    // The write used index 8, outside the eight views, and landed in view 0. The port is a whole
    // number, so the tie 10.5 went to the even 10.
    EXPECT_EQ(m_room.views[0].portX, 10);
    EXPECT_EQ(m_first->image_speed, 1.0f);  // image_single = -1 restarted it
    EXPECT_EQ(m_first->image_index, 3.0f);  // and kept the frame
    // The written layer id is stored on the instance although reading the variable gave -1, so the
    // read alone would not show that the write arrived.
    EXPECT_EQ(m_first->layerId, 42);
    EXPECT_EQ(m_room.speed, 59);
    // The write is remembered as made even though 0.5 came out as false.
    EXPECT_TRUE(Run_ShowScoreAssigned);
    EXPECT_EQ(m_second->alarms[0], -1) << "only the instance given is written";
}

TEST_F(BuiltinVariableTest, ReadsOfInstanceAndFixedValues)
{
    // The sprite is 32 x 16 with its origin at (4, 2).
    m_first->image_xscale = -2.0f;
    // Size and offset take the sign of the scale: 32 times -2 is -64 and the origin 4 times -2 is
    // -8. The vertical scale is untouched, so the height stays 16.
    EXPECT_EQ(Real("sprite_width"), -64.0);
    EXPECT_EQ(Real("sprite_height"), 16.0);
    EXPECT_EQ(Real("sprite_xoffset"), -8.0);
    m_second->SetSpriteIndex(-1);
    ScriptValue out;
    // Read directly because Get works on m_first only. An instance without a sprite must give 0
    // here and not fail.
    ASSERT_TRUE(Variable_GetValue(m_second, Id("sprite_width"), kNoIndex, &out));
    EXPECT_EQ(out.real, 0.0);

    // The box follows a moved instance.
    const double left = Real("bbox_left");
    // m_first was entered at x 10, so writing 110 moves it by 100. The first bbox_left read came
    // before the move, so a box that was kept and not worked out again would fail here.
    ASSERT_TRUE(Set("x", 110.0));
    EXPECT_EQ(Real("bbox_left"), left + 100.0);

    EXPECT_EQ(Real("instance_count"), 2.0);
    EXPECT_EQ(Real("instance_id", 0), m_first->id);
    EXPECT_EQ(Real("instance_id", 1), m_second->id);
    // Only two instances are in the room, so index 2 is the first one past the end. It reads -4,
    // as does a read with no index at all.
    EXPECT_EQ(Real("instance_id", 2), -4.0);
    EXPECT_EQ(Real("instance_id"), -4.0);

    // The event context, which m_errors puts back.
    Event_CurrentObject = 5;
    Event_CurrentType = EVENT_OTHER;
    Event_CurrentSubtype = 12;
    EXPECT_EQ(Real("event_object"), 5.0);
    EXPECT_EQ(Real("event_type"), 7.0);
    EXPECT_EQ(Real("event_number"), 12.0);

    EXPECT_EQ(Get("pointer_invalid").Kind(), KIND_PTR);
    EXPECT_EQ(Get("pointer_invalid").i64, -1);
    EXPECT_EQ(Get("pointer_null").i64, 0);
    EXPECT_EQ(Get("undefined").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Get("font_texture_page_size").Kind(), KIND_INT64);
    EXPECT_EQ(Get("font_texture_page_size").i64, 1024);
    EXPECT_EQ(Real("application_surface"), -17899859.0);
    EXPECT_EQ(Real("webgl_enabled"), 1.0);
    EXPECT_EQ(Text("game_display_name"), "Made with Loomcraft: Studio");
    EXPECT_EQ(Text("temp_directory"), "");
    const std::string program = Text("program_directory");
    // This has to stop the test on an empty path, since back() may not be called on an empty
    // string.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
}

// The text variables treat a number in different ways: caption_score refuses it, room_caption and
// keyboard_string accept it and lose their text, and keyboard_lastchar accepts it and keeps its
// old character.
TEST_F(BuiltinVariableTest, StringRowsShareAndConvertText)
{
    EXPECT_EQ(Text("caption_score"), "<no text>");
    ScriptValue caption;
    // Built by hand and not through SetText, because the test needs the value afterwards to look
    // at its record's reference count: one for this value and one for the caption.
    ScriptValue_CreateString(&caption, "Points");
    ASSERT_TRUE(Variable_SetValue(m_first, Id("caption_score"), kNoIndex, &caption));
    EXPECT_EQ(caption.str->refCount, 2) << "the caption shares the written record";
    EXPECT_EQ(Text("caption_score"), "Points");
    EXPECT_FALSE(Set("caption_score", 3.0)) << "only a string is a caption";
    EXPECT_EQ(Text("caption_score"), "Points");

    ASSERT_TRUE(SetText("room_caption", "Hall"));
    EXPECT_STREQ(m_room.caption, "Hall");
    // The write succeeds but leaves the caption without text, which is different from an empty
    // string.
    ASSERT_TRUE(Set("room_caption", 1.0));
    EXPECT_EQ(Text("room_caption"), "<no text>");

    // keyboard_lastchar holds one 16-bit code: the first character written,
    // whole, not its first byte.
    struct SChar {
        const char* written;
        int32_t code;
        const char* read;
    };
    // The first UTF-8 sequence is decoded: C3 A9 gives 0xE9 and E2 82 AC gives 0x20AC. The
    // four-byte sequence stands for 0x1F600, too large for 16 bits, so it becomes the replacement
    // character 0xFFFD. A lead byte without its continuation and the overlong C0 80 end up the
    // same way.
    const SChar chars[] = {
        {"abc", 'a', "a"},
        {"\xC3\xA9t\xC3\xA9", 0xE9, "\xC3\xA9"},
        {"\xE2\x82\xAC", 0x20AC, "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", 0xFFFD, "\xEF\xBF\xBD"},
        {"\xC3(", 0xFFFD, "\xEF\xBF\xBD"},
        {"\xC0\x80", 0xFFFD, "\xEF\xBF\xBD"},
    };
    for (const SChar& c : chars) {
        ASSERT_TRUE(SetText("keyboard_lastchar", c.written));
        EXPECT_EQ(IO_GetLastChar(), c.code) << c.written;
        // Reading encodes the stored code as UTF-8 again, so a replaced character comes back as
        // the three bytes EF BF BD.
        EXPECT_EQ(Text("keyboard_lastchar"), c.read) << c.written;
    }
    ASSERT_TRUE(Set("keyboard_lastchar", 66.0));
    EXPECT_EQ(IO_GetLastChar(), 0xFFFD) << "a number is ignored";
    // Code 0 means no character, and it reads as an empty string that does have text.
    IO_SetLastChar(0);
    EXPECT_EQ(Text("keyboard_lastchar"), "");

    ASSERT_TRUE(SetText("keyboard_string", "typed"));
    EXPECT_EQ(Text("keyboard_string"), "typed");
    ASSERT_TRUE(Set("keyboard_string", 5.0));
    EXPECT_EQ(Text("keyboard_string"), "");

    ASSERT_TRUE(SetText("error_last", "oops"));
    EXPECT_EQ(Text("error_last"), "oops");
}

// The arguments are read and written in place through ArgumentValues, so the local array shows the
// effect of each write. Two forms are covered: the numbered names, and argument with an index that
// selects which one.
TEST_F(BuiltinVariableTest, ScriptArgumentsStayInsideTheCall)
{
    ScriptValue args[3] = {ScriptValue::FromReal(1.0), ScriptValue::FromReal(2.0), ScriptValue()};
    ScriptValue_CreateString(&args[2], "three");
    ArgumentValues = args;
    ArgumentCount = 3;

    EXPECT_EQ(Real("argument_count"), 3.0);
    EXPECT_EQ(Real("argument1"), 2.0);
    EXPECT_EQ(Text("argument2"), "three");
    // A numbered name past the count is quietly undefined, while the indexed form below gives the
    // same result but reports it. The empty-log check has to stand between the two.
    EXPECT_EQ(Get("argument5").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Real("argument", 1), 2.0);
    EXPECT_EQ(m_errors.Logged(), "");

    EXPECT_EQ(Get("argument", 5).Kind(), KIND_UNDEFINED);
    EXPECT_NE(m_errors.Logged().find("illegal access of argument, argument is not provided to script"),
              std::string::npos);

    // Here the index selects the argument, so element 1 of the local array changes and argument 0
    // does not.
    ASSERT_TRUE(Set("argument", 9.0, 1));
    EXPECT_EQ(args[1].real, 9.0);
    ASSERT_TRUE(Set("argument", 8.0, 16)) << "an index from 16 up writes argument 0";
    EXPECT_EQ(args[0].real, 8.0);
    // On a numbered name the index means an array element inside that argument. The number 8 held
    // there is replaced by an array whose element 2 is 4.
    ASSERT_TRUE(Set("argument0", 4.0, 2)) << "an indexed write makes argument 0 an array";
    EXPECT_EQ(args[0].Kind(), KIND_ARRAY);
    EXPECT_EQ(Real("argument0", 2), 4.0);
    // Past the call's arguments nothing is written.
    EXPECT_FALSE(Set("argument", 1.0, 3));
    EXPECT_FALSE(Set("argument5", 1.0));
}

TEST_F(BuiltinVariableTest, WritesSetOffTheirEventsOnceAndReportMisuse)
{
    // 0.4 rounds to 0, so lives goes from 3 to none and the event runs for both instances. The
    // next write goes from 0 to -1, which is no new crossing, and the counter stays at 2.
    ASSERT_TRUE(Set("lives", 0.4));
    EXPECT_EQ(NoMoreLives, 2) << "once per active instance on crossing to none";
    ASSERT_TRUE(Set("lives", -1.0));
    EXPECT_EQ(NoMoreLives, 2);
    ASSERT_TRUE(Set("health", 0.0));
    EXPECT_EQ(NoMoreHealth, 2);
    ASSERT_TRUE(Set("health", -5.0));
    EXPECT_EQ(NoMoreHealth, 2);

    // Depth: an unchanged depth is not queued, two changes queue once.
    const float depth = m_first->depth;
    // The depth queue was emptied in SetUp, so the counts below come from these writes alone. The
    // second change finds the instance already queued and adds no further entry.
    ASSERT_TRUE(Set("depth", depth));
    EXPECT_EQ(Run_PendingDepthChanges.count, 0);
    ASSERT_TRUE(Set("depth", depth + 1));
    ASSERT_TRUE(Set("depth", depth + 2));
    ASSERT_EQ(Run_PendingDepthChanges.count, 1);
    EXPECT_EQ(Run_PendingDepthChanges.items[0], m_first);

    // A speed rounding to 0 or less is refused with its report.
    EXPECT_FALSE(Set("room_speed", 0.4));
    EXPECT_NE(m_errors.Logged().find("Trying to set the room speed to a value <= 0."), std::string::npos);
    EXPECT_EQ(m_room.speed, 30);

    // Physics without a world, then without a body: refused and reported,
    // and reads are undefined.
    EXPECT_FALSE(Set("phy_position_x", 1.0));
    EXPECT_NE(m_errors.Logged().find("Can not set any physics properties as physics has not been in this room."),
              std::string::npos);
    Error_Quitting = false;  // a fatal report drops every later one
    // The room still has no world, yet the report is about the object. Rotation needs only the
    // body, whereas the position write above already stops at the missing world.
    EXPECT_FALSE(Set("phy_rotation", 1.0));
    EXPECT_NE(m_errors.Logged().find("Can not set the physics property for object \"obj_thing\", as physics have "
                                     "not been enabled for this object."),
              std::string::npos);
    // The read itself succeeds, as Get expects, and only its value is undefined.
    EXPECT_EQ(Get("phy_mass").Kind(), KIND_UNDEFINED);
}

// The setter accepts the write, stores 0 whatever was asked for, and explains itself on the debug
// console. That console is swapped for a local one so the message can be compared as a whole.
TEST_F(BuiltinVariableTest, TransitionWritesAreReported)
{
    TErrStreamConsole debug;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &debug;
    ASSERT_TRUE(Set("transition_kind", 4.0));
    DebugConsole = saved;
    EXPECT_STREQ(debug.Text(),
                 "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                 "SV_TransitionKind() .\n");
    EXPECT_EQ(Run_TransitionKind, 0);
}

// A body in a world of 0.1 metres per pixel, in a room of speed 30.
TEST_F(BuiltinVariableTest, PhysicsRowsConvertBetweenPixelsAndMetres)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef definition;
    // The body has to be dynamic, because Box2D ignores a velocity set on a static one and
    // phy_dynamic would read 0.
    definition.type = b2_dynamicBody;
    definition.position.Set(2.0f, 3.0f);
    // The first number is the steps per second and the second the metres per pixel. They have to
    // match the factors 30 and 0.1 in the expectations below.
    CPhysicsWorld roomWorld(30, 0.1f);
    m_room.physicsWorld = &roomWorld;
    m_first->physicsBody = new CPhysicsObject();
    m_first->physicsBody->body = world.CreateBody(&definition);
    b2Body* body = m_first->physicsBody->body;

    // Metres divided by the scale give pixels: 2.0 / 0.1 is 20. The write of 50 pixels goes the
    // other way and puts the body at 5 metres.
    EXPECT_NEAR(Real("phy_position_x"), 20.0, 1e-5);
    ASSERT_TRUE(Set("phy_position_y", 50.0));
    EXPECT_NEAR(body->GetPosition().y, 5.0f, 1e-6);
    EXPECT_NEAR(body->GetPosition().x, 2.0f, 1e-6) << "the other coordinate is kept";
    // Scripts use degrees and Box2D radians, so 90 becomes half of pi with its sign kept.
    ASSERT_TRUE(Set("phy_rotation", 90.0));
    EXPECT_NEAR(body->GetAngle(), 1.5707964f, 1e-6);
    EXPECT_NEAR(Real("phy_rotation"), 90.0, 1e-4);
    // phy_speed_x counts pixels per step: 2 pixels times 0.1 metres times 30 steps is 6 metres per
    // second. The linear velocity reads the same motion in pixels per second, 60, and phy_speed
    // turns it back into 2 per step.
    ASSERT_TRUE(Set("phy_speed_x", 2.0));
    EXPECT_NEAR(body->GetLinearVelocity().x, 2.0f * 0.1f * 30.0f, 1e-5);
    EXPECT_NEAR(Real("phy_linear_velocity_x"), 60.0, 1e-4);
    EXPECT_NEAR(Real("phy_speed"), 2.0, 1e-5);
    ASSERT_TRUE(Set("phy_bullet", 0.6));
    EXPECT_TRUE(body->IsBullet());
    // Only a value above 0.5 counts as true, so exactly 0.5 switches the bullet flag off again.
    ASSERT_TRUE(Set("phy_bullet", 0.5));
    EXPECT_FALSE(body->IsBullet());
    EXPECT_EQ(Real("phy_dynamic"), 1.0);
    EXPECT_EQ(Real("phy_kinematic"), 0.0);
    EXPECT_EQ(Real("phy_mass"), body->GetMass());
    EXPECT_EQ(Real("phy_collision_points"), 0.0);
    // With no collision points recorded, index 0 is already past the end and reads undefined.
    EXPECT_EQ(Get("phy_collision_x", 0).Kind(), KIND_UNDEFINED);

    // Without the room's world the world rows read undefined; the others
    // still read the body.
    m_room.physicsWorld = nullptr;
    EXPECT_EQ(Get("phy_position_x").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Real("phy_dynamic"), 1.0);
    // The body belongs to the local b2World and goes away with it, while m_first lives on into
    // TearDown. Without this the instance would keep a dangling body.
    m_first->physicsBody->body = nullptr;
}

// The working directory comes from the path the data file was read from,
// once; a path without a separator after its first character gives none.
TEST_F(BuiltinVariableTest, WorkingDirectoryIsTheDataFileFolder)
{
    struct SCase {
        const char* path;
        const char* directory;
    };
    // The path is cut after its last forward slash, and a backslash counts only where there is no
    // forward slash: games/a\b.ios gives games/. A separator in first place does not count, so
    // /game.ios gives an empty directory.
    const SCase cases[] = {
        {"/games/demo/game.ios", "/games/demo/"},
        {"C:\\games\\game.ios", "C:\\games\\"},
        {"games/a\\b.ios", "games/"},
        {"/game.ios", ""},
        {"game.ios", ""},
    };
    char* saved = Runner_GameFilePath;
    tagIConsole* silent = SilentConsole;
    for (const SCase& c : cases) {
        TErrStreamConsole log;
        SilentConsole = &log;
        // The path is a copy from the memory manager because it is freed with MemoryManager_Free
        // further down. A literal could not be freed that way.
        Runner_GameFilePath = String_Duplicate(c.path);
        // The directory is worked out only once, so the one from the previous row has to be
        // dropped first or every row would see the first result.
        LoadSave_FreeWorkingDirectory();
        LoadSave_InitWorkingDirectory();
        EXPECT_EQ(Text("working_directory"), c.directory) << c.path;
        // The announcement is a line of 73 number signs, the directory, and the same line again.
        // When no directory is found, nothing at all is written.
        const std::string announced = c.directory[0] != 0 ? std::string(73, '#') + "\n####!!!!$$$$$$ pwd - " +
                                                                  c.directory + "\n" + std::string(73, '#') + "\n"
                                                            : "";
        EXPECT_EQ(log.Text(), announced) << c.path;
        // Computed once: a later path does not change it.
        MemoryManager_Free(Runner_GameFilePath);
        Runner_GameFilePath = String_Duplicate("/elsewhere/other.ios");
        // This second call must change nothing, even for the rows with an empty directory: an
        // empty result counts as worked out too.
        LoadSave_InitWorkingDirectory();
        EXPECT_EQ(Text("working_directory"), c.directory) << c.path;
        MemoryManager_Free(Runner_GameFilePath);
        // The log is a local of this loop pass, so the console must not point at it once the pass
        // ends.
        SilentConsole = silent;
    }
    Runner_GameFilePath = saved;
    // Drops the directory made from the test paths so that it does not outlive this test.
    LoadSave_FreeWorkingDirectory();
}

// In the newer format the room speed is the game's timing source rate.
TEST_F(BuiltinVariableTest, NewerFormatRoomSpeedIsTheGameRate)
{
    // The timing source is shared by the whole game, so its rate is kept here and set again in the
    // last line.
    const double rate = Run_GameTimingSource.GetTargetRate();
    Run_NewFormat = true;
    // The rate keeps its fraction here, unlike the older format, where 59.9 was stored as 59.
    ASSERT_TRUE(Set("room_speed", 45.5));
    EXPECT_EQ(Real("room_speed"), 45.5);
    ASSERT_TRUE(Set("room_speed", 0.6));
    EXPECT_EQ(Real("room_speed"), 1.0) << "a rate below 1 never reaches pacing";
    // A refused rate leaves the previous one in force, so the 1 from the write before is still
    // read.
    EXPECT_FALSE(Set("room_speed", -3.0));
    EXPECT_EQ(Real("room_speed"), 1.0);
    // The room's own speed plays no part in this format and keeps its 30 through all three writes.
    EXPECT_EQ(m_room.speed, 30);
    Run_GameTimingSource.SetFrameRate(rate);
}
