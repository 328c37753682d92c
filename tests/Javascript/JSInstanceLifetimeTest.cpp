// Script values that hold an instance as an object (the object model on)
// outlive the instance: a variable, an object's property, an Array of the
// object runtime and an engine array keep naming it after the room deleted
// it, and reads, writes and collections through them must stay defined.
#include "JSTestSupport.h"

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/InstanceHusk.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Object.h"
#include "Run/Run_Command.h"
#include "Variable/Variable.h"
#include "support/BuiltinCall.h"
#include "support/BytecodeGameWriter.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/VMAssembler.h"

using namespace jstest;

namespace {

// A booted game with the object model on: one object with an empty create
// event and one empty room.
SHarnessDataFile ObjectModelGame()
{
    SBytecodeGame game;
    game.entries.push_back({"lcl_Create", VMAssembler().Words(), 16, 0});
    game.gcEnabled = true;
    game.roomOrder = {0};
    SWrittenObject held;
    held.name = "obj_held";
    held.events = {{EVENT_CREATE, 0, 0}};
    SWrittenRoom room;
    room.name = "room_only";
    game.chunks = {{"OBJT", ObjectChunk_Write({held}, 15)}, {"ROOM", RoomChunk_Write({room}, 15)}};
    SHarnessDataFile file;
    file.bytes = BytecodeGame_Build(game);
    return file;
}

ScriptValue Get(ZQObjectBase* object, const char* name)
{
    ScriptValue out;
    JS_Object_Get(object, &out, name);
    return out;
}

bool ReadsNothing(const ScriptValue& value)
{
    return value.Kind() == KIND_UNSET || value.Kind() == KIND_UNDEFINED;
}

// Whether the object is still registered at that entry (compares
// addresses only: a freed object is not read).
bool RegisteredAt(const ZQObjectBase* object, int32_t entry)
{
    return entry >= 0 && entry < GlobalObjectTable.capacity && GlobalObjectTable.entries[entry] == object;
}

}  // namespace

// The instance is kept in a global variable, a plain object's property, an
// Array and an engine array, then destroyed and removed by its room. Every
// holder still answers the same object, which is no instance any more:
// its variables read as undefined, a write to it is refused, a `with` over
// it would visit nothing, and collections keep it while it is held and
// free it once nothing holds it.
TEST(JSInstanceLifetime, HoldersOfADestroyedInstanceReadNothingAndTheCollectorFreesWhatIsLeft)
{
    Code_Function_Free();
    CEngineHarness harness(ObjectModelGame());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    ASSERT_TRUE(GC_Enabled);
    ASSERT_NE(GlobalObject, nullptr);

    const ScriptValue made = Builtin_Call("instance_create_depth", {Num(4), Num(5), Num(0), Num(0)});
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    ASSERT_NE(made.obj, nullptr);
    ASSERT_EQ(made.obj->classKind, OBJECT_KIND_INSTANCE);
    ZQObjectBase* const held = made.obj;
    const int32_t id = static_cast<CInstance*>(held)->id;
    const ScriptValue mine = Num(7);
    JS_Object_Put(held, &mine, "mine", false);
    EXPECT_EQ(Show(Get(held, "x")), "4");
    EXPECT_EQ(Show(Get(held, "mine")), "7");

    ZQObjectBase* holder = JS_MakePlainObject();
    JS_Object_Put(GlobalObject, &made, "kept", false);
    JS_Object_Put(holder, &made, "who", false);
    const ScriptValue holderValue = Obj(holder);
    JS_Object_Put(GlobalObject, &holderValue, "holder", false);
    ScriptValue jsArray;
    ScriptValue element = made;
    JS_Builtin_NewArray(&jsArray, nullptr, nullptr, 1, &element);
    ASSERT_EQ(jsArray.Kind(), KIND_OBJECT);
    JS_Object_Put(GlobalObject, &jsArray, "js_array", false);
    ScriptValue engineArray;
    JS_Builtin_NewLCLArray(&engineArray, nullptr, nullptr, 1, &element);
    ASSERT_EQ(engineArray.Kind(), KIND_ARRAY);
    JS_Object_Put(GlobalObject, &engineArray, "engine_array", false);

    // instance_destroy's work; the room deletes the instance after the
    // next frame's first stage.
    Command_DestroyInstance(static_cast<CInstance*>(held));
    harness.Step(1);
    ASSERT_EQ(InstanceIdMap.Find(id), nullptr) << "the room removed the instance";

    const ScriptValue kept = Get(GlobalObject, "kept");
    ASSERT_EQ(kept.Kind(), KIND_OBJECT);
    ZQObjectBase* const husk = kept.obj;
    EXPECT_EQ(husk, held) << "what the values hold stays where it was";
    ASSERT_TRUE(ObjectHeap_IsHusk(husk));
    EXPECT_EQ(Get(Get(GlobalObject, "holder").obj, "who").obj, husk);
    EXPECT_EQ(Get(Get(GlobalObject, "js_array").obj, "0").obj, husk);
    const ScriptValue engineHeld = Get(GlobalObject, "engine_array");
    ASSERT_EQ(engineHeld.Kind(), KIND_ARRAY);
    ASSERT_EQ(engineHeld.arr->rowCount, 1);
    ASSERT_EQ(engineHeld.arr->rows[0].length, 1);
    EXPECT_EQ(engineHeld.arr->rows[0].elements[0].obj, husk);

    for (const char* name : {"x", "id", "mine", "object_index"})
        EXPECT_TRUE(ReadsNothing(Get(husk, name))) << name;
    const ScriptValue written = Num(9);
    JS_Object_Put(husk, &written, "x", false);
    JS_Object_Put(husk, &written, "mine", false);
    EXPECT_TRUE(ReadsNothing(Get(husk, "x"))) << "a write to what is left is refused";
    EXPECT_TRUE(ReadsNothing(Get(husk, "mine")));
    EXPECT_FALSE(Builtin_Call("instance_exists", {Num(id)}).real != 0.0);

    // Held, the husk survives collections and frames.
    const int32_t entry = husk->tableIndex;
    ASSERT_TRUE(RegisteredAt(husk, entry));
    GC_Collect(nullptr);
    harness.Step(2);
    GC_Collect(nullptr);
    EXPECT_TRUE(RegisteredAt(husk, entry));
    EXPECT_TRUE(ObjectHeap_IsHusk(husk));
    EXPECT_TRUE(ObjectHeap_Validate());

    // Let go everywhere, it is freed.
    const ScriptValue nothing;
    for (const char* name : {"kept", "holder", "js_array", "engine_array"})
        JS_Object_Put(GlobalObject, &nothing, name, false);
    GC_Collect(nullptr);
    EXPECT_FALSE(RegisteredAt(husk, entry)) << "nothing holds it any more";
    EXPECT_TRUE(ObjectHeap_Validate());
    harness.Step(1);
    harness.Stop();
}
