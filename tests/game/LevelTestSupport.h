// Scenes of a level room in the built game: the test enters one of rooms
// 6-10, whose placed player, rhino, spawner, HUD and zone it finds there,
// silences the player's own fire and the spawner's alarms, makes the
// instances it needs and steps frames. Sounds, save-file writes and room
// changes are counted on traced built-in calls; the save file is read by
// Python.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Function/Function_Instance.h"
#include "GameTestSupport.h"
#include "Support/Random.h"
#include "game/GameFrame.h"

namespace game_test {

using V = EGameVar;
using B = EGameBuiltinVar;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";

enum ELevelObject : int32_t {
    kZone = 0,
    kPlayer = 1,
    kBlast = 2,
    kRocket = 3,
    kRhino = 4,
    kVorle = 9,
    kMask = 10,
    kBoss2 = 11,
    kBoss = 12,
    kExabolt = 13,
    kDirectShot = 14,
    kShot = 15,
    kBigShip = 17,
    kShip = 18,
    kMovingShip = 19,
    kBlock = 20,
    kWall = 21,
    kRapidFire = 26,
    kSpawner = 28,
    kHud = 29,
    kHitEffect = 48,
};

class LevelTest : public testing::Test {
protected:
    // `traced`: built-ins traced besides the sounds, save writes and room
    // changes.
    void Boot(const std::string& ini = kEnglishSave, const std::vector<std::string>& traced = {})
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(ini));
        file.boot.tracedBuiltins = {"audio_play_sound", "file_text_open_write", "ini_write_string", "room_goto"};
        file.boot.tracedBuiltins.insert(file.boot.tracedBuiltins.end(), traced.begin(), traced.end());
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
    }

    // The room after one step in it, with the player's fire and the
    // spawner's alarms off and a fixed generator.
    void Enter(int32_t room)
    {
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, room);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), room);
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_EQ(m_harness->Instances(kPlayer).size(), 1u);
        m_player = m_harness->Instances(kPlayer)[0];
        m_rhino = m_harness->Instances(kRhino)[0];
        SetBuiltin(m_player, B::alarm, -1, 0);
        // The intro's countdown, which would still send the game to the menu.
        SetBuiltin(m_globe, B::alarm, -1, 0);
        for (CInstance* spawner : m_harness->Instances(kSpawner))
            for (int32_t alarm = 0; alarm < 12; ++alarm) SetBuiltin(spawner, B::alarm, -1, alarm);
        Random_SetSeed(kHarnessRandomSeed);
    }

    CInstance* Make(int32_t object, double x, double y) const
    {
        CInstance* made = InstanceIdMap.Find(Fast_InstanceCreate(object, float(x), float(y)));
        EXPECT_NE(made, nullptr) << object;
        return made;
    }
    size_t Count(int32_t object) const { return m_harness->Instances(object).size(); }
    std::vector<CInstance*> Live(int32_t object) const { return m_harness->Instances(object); }

    static double Global(V slot) { return Game_Real(*Game_Global(slot)); }
    static void SetGlobal(V slot, double value) { Game_Assign(Game_Global(slot), value); }
    static double Slot(CInstance* instance, V slot) { return Game_Real(*Game_Self(instance, slot)); }
    static void SetSlot(CInstance* instance, V slot, double value) { Game_Assign(Game_Self(instance, slot), value); }
    static double Builtin(CInstance* instance, B variable, int32_t index = kArrayNoIndex)
    {
        return Game_Real(Game_Builtin(instance, variable, index));
    }
    static void SetBuiltin(CInstance* instance, B variable, double value, int32_t index = kArrayNoIndex)
    {
        Game_SetBuiltin(instance, variable, value, index);
    }
    static double Award(int32_t i) { return Game_Real(*Game_Element(Game_Global(V::award), i)); }
    double Score() const { return Builtin(m_player, B::score); }
    void SetScore(double score) const { SetBuiltin(m_player, B::score, score); }

    // Traced calls whose line starts with "call <prefix>".
    size_t Calls(const std::string& prefix) const
    {
        return EngineHarness_Lines(m_harness->TraceLines(), "call " + prefix).size();
    }
    size_t Sounds(int32_t sound) const { return Calls("audio_play_sound(" + std::to_string(sound) + ", 1, 0)"); }
    size_t Saves() const { return Calls("file_text_open_write(\"Fennigrow_Save\")"); }
    std::string Saved() const { return ReadSave(ReadWholeFile(m_harness->SavePath(kSaveName))); }
    bool SavedHas(const std::string& entry) const { return Saved().find(entry + "\n") != std::string::npos; }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
    CInstance* m_player = nullptr;
    CInstance* m_rhino = nullptr;
};

} // namespace game_test
