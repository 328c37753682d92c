// Self and other of a built-in. Global initialisation, top-level scripts
// and room creation code while the collector is on run on the global
// object, a plain script object with no instance fields; every built-in
// must find no instance in it. The walk calls every registered built-in
// with the global object as self and other: in the sanitizer build a read
// of instance fields from it aborts the test, and neither the global
// object nor any instance of the room may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Call.h"
#include "Function/Function_Camera.h"
#include "Platform/Console.h"
#include "Room/CollisionTree.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable.h"
#include "support/ConsoleGuard.h"

namespace {

// Arguments given to every built-in, one row at a time, each row filling
// every argument with one value: 0 (object 0, which has no instances, and
// ds_list 0, so that the _list forms run their queries), and the targets
// noone, self and other, which name no instance when self and other are
// the global object.
// No row names an instance of the room, so a built-in that changes the
// room without reading self still leaves it as it was.
constexpr double kArgumentRows[] = {0.0, kInstanceTargetNoone, kInstanceTargetSelf, kInstanceTargetOther};
// Arguments given to a built-in that takes any number.
constexpr int32_t kAnyCountArguments = 4;

class BuiltinSelfTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        // Rows that name no list make the _list forms report; the reports
        // go to the captured consoles, not to a dialog.
        DebugConsole = &m_consoleText;
        ErrorConsole = &m_consoleText;
        SilentConsole = &m_consoleText;
        m_showErrors = Runner_ShowErrors;
        Runner_ShowErrors = false;
        Collision_DeleteTree();
        m_room.width = 640;
        m_room.height = 480;
        Run_CurrentRoom = &m_room;
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitCameraFunctions();
        InitLCLFunctions();
        m_savedGlobal = GlobalObject;
        // The global slots are named as global variables, which they are
        // only with the collector off (on, the global object takes the
        // instance names).
        m_savedGCEnabled = GC_Enabled;
        GC_Enabled = false;
        GlobalObject = ZQObjectBase::Alloc(3, KIND_UNSET, true);
        ASSERT_NE(GlobalObject, nullptr);
        // Every global slot is named, as a game's are, so a global that a
        // built-in makes by name takes a slot of its own.
        Code_Variable_Init(int32_t(GlobalObject->slotCount), 0);
        for (uint32_t slot = 0; slot < GlobalObject->slotCount; ++slot) {
            GlobalObject->slots[slot] = ScriptValue::FromReal(10.0 + slot);
            Code_Variable_Define(("global" + std::to_string(slot)).c_str(), kVariableScopeGlobal, int32_t(slot));
        }
        if (DS_GetList(0) == nullptr) m_list = DS_CreateList();
        ASSERT_NE(DS_GetList(0), nullptr);
    }

    void TearDown() override
    {
        if (m_list >= 0) DS_DestroyList(m_list);
        Runner_ShowErrors = m_showErrors;
        ZQObjectBase::Free(GlobalObject);
        GlobalObject = m_savedGlobal;
        GC_Enabled = m_savedGCEnabled;
        Code_Variable_Reset();
        Code_Function_Free();
        Code_Function_Table = m_table;
        for (CInstance* instance : m_placed) {
            m_room.UnlinkInstance(instance);
            InstanceIdMap.Delete(instance->id);
        }
        CInstanceWorld::TearDown();
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
    }

    CInstance* Place(int32_t object, float x, float y, float direction, float speed)
    {
        CInstance* instance = Make(object, x, y);
        instance->SetDirection(direction);
        instance->SetSpeed(speed);
        m_room.InsertInstanceByDepth(instance);
        InstanceIdMap.Insert(instance->id, instance);
        Collision_AddInstance(instance);
        m_placed.push_back(instance);
        return instance;
    }

    // The creating built-ins make instances whatever self is: what they made
    // goes again before the comparison.
    void FreeMadeInstances()
    {
        std::vector<CInstance*> made;
        for (CInstance* instance = m_room.activeInstances.first; instance != nullptr; instance = instance->listNext) {
            if (std::find(m_placed.begin(), m_placed.end(), instance) == m_placed.end()) made.push_back(instance);
        }
        for (CInstance* instance : made) {
            Collision_RemoveInstance(instance);
            m_room.UnlinkInstance(instance);
            InstanceIdMap.Delete(instance->id);
            delete instance;
        }
    }

    // Everything a built-in could change through self or other: every
    // instance's fields, the global object's variables and the counts. A
    // box the queries bring up to date is no change.
    std::string Snapshot()
    {
        TErrStreamConsole text;
        for (CInstance* instance : m_placed) {
            if (instance->bboxDirty) Compute_BoundingBox(instance, true);
            instance->DebugDump(&text);
        }
        for (uint32_t slot = 0; slot < GlobalObject->slotCount; ++slot)
            text.Output("global %u: kind %u, %g\n", slot, GlobalObject->slots[slot].Kind(),
                        GlobalObject->slots[slot].real);
        text.Output("instances %d\n", InstanceIdMap.Count());
        return text.Text();
    }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_consoleText;
    bool m_showErrors = true;
    CRoom m_room;
    std::vector<CInstance*> m_placed;
    SBuiltinTable m_table{};
    ZQObjectBase* m_savedGlobal = nullptr;
    bool m_savedGCEnabled = false;
    int32_t m_list = -1;  // the ds_list 0 this test made, if it had to
};

}  // namespace

TEST_F(BuiltinSelfTest, GetInstanceAnswersOnlyGameInstances)
{
    CInstance* instance = Make(AddObject(-1), 5.0f, 6.0f);
    auto* function = new CScriptRef(0, KIND_UNSET);
    ASSERT_NE(function, nullptr);
    struct SCase {
        const char* what;
        CInstance* given;
        CInstance* expected;
    };
    const SCase cases[] = {
        {"an instance", instance, instance},
        {"null", nullptr, nullptr},
        {"the global object", Code_Args_ObjectAsSelf(GlobalObject), nullptr},
        {"a function object", Code_Args_ObjectAsSelf(function), nullptr},
    };
    for (const SCase& c : cases) EXPECT_EQ(ZQGetInstance(c.given), c.expected) << c.what;
    ZQObjectBase::Free(function);
}

TEST_F(BuiltinSelfTest, NoBuiltinReadsTheGlobalObjectAsAnInstance)
{
    // Sprite 0, like object 0, is shown by no instance: the resource
    // built-ins given index 0 change it, not the room.
    AddSprite(tagZQRECT{0, 0, 0, 0});
    const int32_t sprite = AddSprite(tagZQRECT{0, 0, 15, 15});
    AddObject(sprite, 0, kObjectFlagVisible | kObjectFlagCollisionTree);
    const int32_t mover = AddObject(sprite, 0, kObjectFlagVisible | kObjectFlagCollisionTree | kObjectFlagSolid);
    Place(mover, 100.0f, 100.0f, 45.0f, 3.0f);
    Place(mover, 300.0f, 200.0f, 180.0f, 0.0f);

    // The walk must meet the built-ins that move or measure from self.
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("motion_set", &id));
    ASSERT_TRUE(Code_Function_Find("place_meeting", &id));

    int32_t activateAll = -1;
    ASSERT_TRUE(Code_Function_Find("instance_activate_all", &activateAll));

    CInstance* global = Code_Args_ObjectAsSelf(GlobalObject);
    const std::string before = Snapshot();
    for (int32_t index = 0; index < Code_Function_Table.count; ++index) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[index];
        const int32_t count = entry.argumentCount == kArgCountAny ? kAnyCountArguments : entry.argumentCount;
        for (double fill : kArgumentRows) {
            std::vector<ScriptValue> values(size_t(count), ScriptValue::FromReal(fill));
            std::vector<ScriptValue*> pointers;
            for (ScriptValue& value : values) pointers.push_back(&value);
            ScriptValue result;
            VM_CallBuiltin(global, global, &result, count, index, pointers.data());
            FreeMadeInstances();
            // Deactivation acts on every instance by design; they come back.
            if (std::string(entry.name).rfind("instance_deactivate", 0) == 0) {
                VM_CallBuiltin(global, global, &result, 0, activateAll, nullptr);
            }
            ASSERT_EQ(Snapshot(), before) << entry.name << " with every argument " << fill;
        }
    }
}
