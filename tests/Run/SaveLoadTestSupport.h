// The game the save and load tests save: two objects, a running room and a
// kept persistent room with instances of 20 variables each, three globals
// with marks, and game-wide values off their defaults. Also the state dump
// the tests compare before and after a load, and the text the format
// reader prints for the same state.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Buffer/Variable_Saved.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/Console.h"
#include "Platform/PlatformPaths.h"
#include "Room/Room.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Run/Run_Step.h"
#include "Variable/Variable.h"
#include "support/Oracle.h"

// Fixture for save and load tests that run against process-wide game state. SetUp installs
// variable names, a global object and two object definitions, and TearDown puts the borrowed
// settings back. A round trip builds the game with BuildGame, takes a StateDump, saves, drops
// everything with EndTheGame, loads, and compares a second StateDump. Values are derived from a
// per-instance seed, so a value restored to the wrong instance or slot shows up as a text
// difference.
constexpr int32_t kGameInstanceVariables = 20;
// BuildGame writes slots 0, 1 and 2 by number, so this cannot go below 3.
constexpr int32_t kGameGlobals = 3;

// Declared apart from its body because GCC does not accept the attribute in this position on a
// definition. The 1 and 2 let the compiler check the arguments from the second on against the
// format string.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...)
{
    // vsnprintf cuts longer output to 511 characters and a terminator. The return statement copies
    // the buffer into a std::string before it goes out of scope.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

class SaveLoadGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These three are globals that outlive the test, so they are kept before being overwritten
        // and TearDown can put them back.
        m_quitting = Error_Quitting;
        m_instanceCount = Code_InstanceVariableCount;
        m_globalCount = Code_GlobalVariableCount;
        Code_InstanceVariableCount = kGameInstanceVariables;
        Code_GlobalVariableCount = kGameGlobals;
        Code_Variable_Init(kGameGlobals, kGameInstanceVariables);
        // Names follow slot numbers, v0 to v19 here and g0 to g2 below, while the fixture itself
        // reads and writes by slot.
        for (int32_t slot = 0; slot < kGameInstanceVariables; ++slot)
            Code_Variable_Define(Format("v%d", slot).c_str(), kVariableScopeInstance, slot);
        for (int32_t slot = 0; slot < kGameGlobals; ++slot)
            Code_Variable_Define(Format("g%d", slot).c_str(), kVariableScopeGlobal, slot);
        // Both globals point at one object, so a value written through GlobalObject is also what
        // GlobalScope sees.
        GlobalObject = GlobalScope = ZQObjectBase::Alloc(kGameGlobals, KIND_UNSET, false);
        m_objectA = CRoomTestGuard::AddObject(0);
        m_objectB = CRoomTestGuard::AddObject(-5);
        // Names are given as paths inside the save area, which map to
        // themselves once the game folder lies elsewhere.
        Platform_SetGameDirectory(m_gameFolder.Path().c_str());
        Platform_SetSaveDirectory(m_saveArea.Path().c_str());
    }

    // Runs before the members are destroyed, so both temporary folders and m_guard still exist
    // here. The game is ended before the names and counts it was built with are taken away.
    void TearDown() override
    {
        Run_ClearQueuedLoad();
        EndTheGame();
        Buffer_FreeAll();
        Variable_FreeGlobalVarFlags();
        Code_Variable_Free();
        Code_InstanceVariableCount = m_instanceCount;
        Code_GlobalVariableCount = m_globalCount;
        Error_Quitting = m_quitting;
        Platform_MarkFoldersStale();
        // Checked last, so an instance still registered after the whole teardown fails the test
        // that left it behind.
        EXPECT_EQ(InstanceIdMap.Count(), 0);
    }

    // Everything a game holds goes; object definitions and names stay, as
    // they would in a new process reading the same data file.
    void EndTheGame()
    {
        RoomArray_SetLength(0);
        // The current room is also an entry of the array just emptied, so this pointer must not
        // outlive that call.
        Run_CurrentRoom = nullptr;
        Run_CurrentRoomIndex = 0;
        InstanceIdMap.DeleteAll();
        Object_ClearInstanceLists();
        // Iterates over the addresses so that the globals themselves become null. SetCaption
        // releases whatever it finds first, and would otherwise release the same string a second
        // time.
        for (RefCountedString** caption : {&Run_CaptionScore, &Run_CaptionLives, &Run_CaptionHealth}) {
            RefCountedString::Release(*caption);
            *caption = nullptr;
        }
        // The null test keeps the loop from running when SetUp never got as far as allocating the
        // object. Only the values are reset; the object stays for the load to fill.
        for (int32_t slot = 0; slot < kGameGlobals && GlobalObject != nullptr; ++slot)
            *Variable_GetSlotCell(GlobalObject, slot) = ScriptValue();
        Variable_FreeGlobalVarFlags();
        // With the counter back at 0, the ids line of a later StateDump matches only if the load
        // restored it.
        Room_SetLastInstanceId(0);
    }

    static void SetCaption(RefCountedString** caption, const char* text)
    {
        // Drops the reference held so far. The new string starts with a count of 1, which is the
        // global's own reference and is given up in EndTheGame; its length leaves out the
        // terminator.
        RefCountedString::Release(*caption);
        *caption = new RefCountedString{String_Duplicate(text), 1, int32_t(strlen(text))};
    }

    // Twenty variables of every data kind, different per instance.
    static void FillVariables(CInstance* instance, int32_t seed)
    {
        for (int32_t slot = 0; slot < kGameInstanceVariables; ++slot) {
            ScriptValue* cell = Variable_GetSlotCell(instance, slot);
            // With 20 slots, kinds 0 and 1 get four slots and the others three. For seed 2, slot 0
            // holds 2.5, slot 3 holds -17, slot 4 holds 1 << 35 and slot 5 holds true.
            switch (slot % 6) {
            case 0: *cell = ScriptValue::FromReal(seed * 1.25 + slot); break;
            case 1: ScriptValue_SetString(cell, Format("text %d/%d", seed, slot).c_str()); break;
            case 2:
                // Elements go to indices 0, 1 and 2 + kArrayRowLength. The last lies a whole row
                // length further on, so the save has to cope with more than a short dense array.
                for (int32_t i = 0; i < 3; ++i) {
                    ScriptValue element = ScriptValue::FromReal(seed + i);
                    Array_AssignElement(cell, &element, i + (i == 2 ? kArrayRowLength : 0));
                }
                break;
            case 3: *cell = ScriptValue::FromInt32(-seed * 7 - slot); break;
            // The shift is 33 to 52 for the seeds used, so the value never fits in 32 bits and
            // truncation would leave zero.
            case 4: *cell = ScriptValue::FromInt64(int64_t(1) << (33 + seed % 20)); break;
            default: *cell = ScriptValue::FromBool(((seed + slot) & 1) != 0); break;
            }
        }
    }

    CInstance* Place(CRoom* room, int32_t object, float x, float y, int32_t seed)
    {
        CInstance* instance = room->CreateInstance(object, x, y);
        FillVariables(instance, seed);
        // Seeds run up to 11 in BuildGame. The remainder keeps the alarm index within 0 to 11, and
        // the direction below reaches at most 330, short of a full turn. Seed 11 sets alarm 11 to
        // 33.
        instance->SetAlarm(seed % 12, seed * 3);
        instance->SetSpeed(1.5f + float(seed));
        instance->SetDirection(float(seed * 30));
        instance->image_blend = 0x80FF40u + uint32_t(seed);
        instance->path_position = 0.25f;
        instance->timeline_running = seed % 2 == 0;
        return instance;
    }

    // Room 0 runs with three active instances and one deactivated; room 1
    // is a persistent room kept from an earlier visit, its instances out of
    // the id map and the object lists.
    void BuildGame()
    {
        RoomArray_SetLength(3);
        // Slot 1 stays null, so saving, loading and dumping all meet a gap between two rooms. The
        // kept room goes into slot 2 below.
        for (int32_t i = 0; i < 3; ++i) Run_Rooms[i] = nullptr;
        auto* kept = new CRoom();
        kept->persistent = true;
        kept->width = 1024;
        Run_Rooms[2] = kept;
        Run_CurrentRoom = kept;
        Place(kept, m_objectA, 5.0f, 6.0f, 10);
        Place(kept, m_objectB, 50.0f, 60.0f, 11);
        // Must come before the running room is filled: clearing the object lists is not limited to
        // one room and would drop the running room's instances as well.
        kept->DetachActiveInstances();
        Object_ClearInstanceLists();

        auto* running = new CRoom();
        running->caption = String_Duplicate("The cellar");
        running->speed = 60;
        Run_Rooms[0] = running;
        Run_CurrentRoom = running;
        Run_CurrentRoomIndex = 0;
        Place(running, m_objectA, 10.5f, 20.25f, 1);
        Place(running, m_objectB, -3.0f, 400.0f, 2)->marked = true;
        CInstance* sleeper = Place(running, m_objectA, 7.0f, 8.0f, 3);
        Place(running, m_objectA, 99.0f, 98.0f, 4)->bboxDirty = true;
        // Setting the flag comes first; UpdateActivation then moves the instance to the
        // deactivated list. It is the third of four placed, so active instances are created both
        // before and after it.
        sleeper->SetDeactivated(true);
        running->UpdateActivation();

        ScriptValue value = ScriptValue::FromReal(3.5);
        Variable_GetSlotCell(GlobalObject, 0)->Assign(value);
        ScriptValue_SetString(Variable_GetSlotCell(GlobalObject, 1), "global text");
        ScriptValue element = ScriptValue::FromInt32(9);
        // Only index 4 is assigned, so the array is saved with earlier elements that were never
        // given a value.
        Array_AssignElement(Variable_GetSlotCell(GlobalObject, 2), &element, 4);
        // The flags are reset before marking because EndTheGame frees them. Marks go by variable
        // id, which is the slot plus kVariableSlotIdBase, so this marks g1 alone.
        Variable_ResetGlobalVarFlags();
        Variable_MarkGlobalVar(kVariableSlotIdBase + 1);

        Run_GameId = 4242;
        // The index of the kept room, not of the running one, so the two room numbers in the dump
        // differ.
        Run_PendingRoom = 2;
        Run_TransitionKind = 3;
        Run_Score = 1234;
        Run_ShowScore = true;
        Run_ShowScoreAssigned = true;
        SetCaption(&Run_CaptionScore, "Points: ");
        Run_Lives = 3;
        Run_ShowLives = false;
        Run_Health = 77.5;
        Run_ShowHealth = true;
        SetCaption(&Run_CaptionHealth, "Energy");
        Run_CursorSprite = -1;
        Run_FrameCount = 421;
        Run_DrawEnabled = true;
    }

    static void DumpList(tagIConsole* c, const SRoomInstanceList& list, const char* name)
    {
        c->Output("%s %d\n", name, list.count);
        for (CInstance* instance = list.first; instance != nullptr; instance = instance->listNext) {
            instance->DebugDump(c);
            // Compares pointers, not just ids: 1 means the map leads to this very instance.
            // Instances of the running room should give 1 and detached ones of the kept room 0.
            c->Output("in id map %d\n", int32_t(InstanceIdMap.Find(instance->id) == instance));
        }
    }

    // The instances' debug dumps with the game-wide values, globals, marks,
    // rooms, id counters and list memberships.
    std::string StateDump()
    {
        TErrStreamConsole c;
        // 17 significant digits are enough to tell any two doubles apart, so a health value that
        // lost precision changes the text.
        c.Output("game %d room %d pending %d transition %d score %d/%d/%d lives %d/%d health %.17g/%d\n", Run_GameId,
                 Run_CurrentRoomIndex, Run_PendingRoom, Run_TransitionKind, Run_Score, Run_ShowScore,
                 Run_ShowScoreAssigned, Run_Lives, Run_ShowLives, Run_Health, Run_ShowHealth);
        // A missing caption and an empty one print alike, so the comparison treats them as equal.
        for (const RefCountedString* caption : {Run_CaptionScore, Run_CaptionLives, Run_CaptionHealth})
            c.Output("caption \"%s\"\n", caption != nullptr && caption->text != nullptr ? caption->text : "");
        c.Output("cursor %d frame %d draw %d\n", Run_CursorSprite, Run_FrameCount, Run_DrawEnabled);
        for (int32_t slot = 0; slot < kGameGlobals; ++slot) {
            c.Output("g%d = ", slot);
            Variable_PrintValue(&c, Variable_GetSlotCell(GlobalObject, slot));
            c.Output("\n");
        }
        c.Output("marks %d:", GlobalVarFlags.count);
        for (int32_t i = 0; i < GlobalVarFlags.count; ++i)
            if (GlobalVarFlags.flags[i] != 0) c.Output(" %d", i);
        c.Output("\nids %d %d map %d\n", Room_GetLastInstanceId(), Room_GetLastTileId(), InstanceIdMap.Count());
        // The range tests come before the array access. The result is 1 only when the current room
        // is the same object as the array entry, not a second copy of it.
        c.Output("rooms %d current %d\n", Run_RoomsLength,
                 int32_t(Run_RoomsLength > Run_CurrentRoomIndex && Run_CurrentRoomIndex >= 0 &&
                         Run_CurrentRoom == Run_Rooms[Run_CurrentRoomIndex]));
        for (int32_t i = 0; i < Run_RoomsLength; ++i) {
            const CRoom* room = Run_Rooms[i];
            if (room == nullptr) {
                c.Output("room %d empty\n", i);
                continue;
            }
            c.Output("room %d speed %d size %dx%d persistent %d caption \"%s\"\n", i, room->speed, room->width,
                     room->height, room->persistent, room->caption != nullptr ? room->caption : "");
            DumpList(&c, room->activeInstances, "active");
            DumpList(&c, room->deactivatedInstances, "deactivated");
            // Each dump also checks the consistency of every room present, so a comparison of
            // equal texts can still fail here.
            EXPECT_TRUE(room->Validate());
        }
        for (int32_t object : {m_objectA, m_objectB})
            c.Output("object %d lists %d %d\n", object, Object_Get(object)->ownInstances.count,
                     Object_Get(object)->allInstances.count);
        return c.Text();
    }

    std::string SavePath(const char* name) const { return m_saveArea.File(name); }

    // Members are destroyed in reverse order, so the folders go first and the guard, which added
    // the object definitions, goes last.
    CRoomTestGuard m_guard;
    CTempDir m_gameFolder;
    CTempDir m_saveArea;
    int32_t m_objectA = -1;
    int32_t m_objectB = -1;

private:
    bool m_quitting = false;
    int32_t m_instanceCount = 0;
    int32_t m_globalCount = 0;
};
