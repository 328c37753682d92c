// Shared by the motion-planning tests: a running room of 640 x 480 in which
// instances are made, the planning built-ins registered alone in the
// built-in table, calls by name with self as the interpreter makes them,
// and the error console collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Motion/MotionGrid.h"
#include "Motion/MotionPlanning.h"
#include "Object/Object_Class.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"

class CPlanningWorld : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Runner_ShowErrors = false;
        MPGrid_FreeAll();
        Motion_ResetPotentialSettings();
        Game_RegisterPlanningFunctions();
        Collision_DeleteTree();
        m_room.width = 640;
        m_room.height = 480;
        Run_CurrentRoom = &m_room;
    }

    void TearDown() override
    {
        for (CInstance* instance : m_instances) {
            m_room.UnlinkInstance(instance);
            InstanceIdMap.Delete(instance->id);
        }
        CInstanceWorld::TearDown();
        MPGrid_FreeAll();
        Motion_ResetPotentialSettings();
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
    }

    // An instance of the object in the room, known to the id map and the
    // collision lists.
    CInstance* Create(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object, x, y);
        m_room.InsertInstanceByDepth(instance);
        InstanceIdMap.Insert(instance->id, instance);
        Collision_AddInstance(instance);
        return instance;
    }

    void Remove(CInstance* instance)
    {
        m_room.UnlinkInstance(instance);
        InstanceIdMap.Delete(instance->id);
        Destroy(instance);
    }

    void RemoveAll()
    {
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) Remove(instance);
    }

    // An object whose instances cover the box from their position, solid or
    // not.
    static int32_t BoxObject(int32_t width, int32_t height, bool solid)
    {
        const int32_t sprite = AddSprite(tagZQRECT{0, 0, width - 1, height - 1});
        return AddObject(sprite, 0, kObjectFlagVisible | (solid ? kObjectFlagSolid : 0u));
    }

    // The built-in by name on self (and other), as the interpreter calls
    // it: the current built-in set, the getters' texts released after.
    static ScriptValue Call(const char* name, std::vector<ScriptValue> args, CInstance* self = nullptr,
                            CInstance* other = nullptr)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        SBuiltinFunction* entry = Code_Function_Entry(id);
        ScriptValue result;
        if (entry == nullptr) return result;
        SBuiltinFunction* previous = Code_Function_Current;
        const int32_t mark = Code_Args_ScratchMark();
        Code_Function_Current = entry;
        entry->function(&result, self, other, int32_t(args.size()), args.data());
        Code_Function_Current = previous;
        Code_Args_ReleaseScratch(mark);
        return result;
    }

    // The error console's text since the last call of Reported.
    std::string Reported()
    {
        const std::string logged = m_errors.Logged();
        std::string since = logged.substr(m_seen);
        m_seen = logged.size();
        return since;
    }

    CBuiltinTableScope m_table;
    CErrorStateGuard m_errors;
    size_t m_seen = 0;
    CRoom m_room;
};

inline ScriptValue R(double value)
{
    return ScriptValue::FromReal(value);
}

inline bool IsUndefined(const ScriptValue& value)
{
    return value.kind == KIND_UNDEFINED;
}
