// The world the effect and particle built-in tests run in: an empty
// particle module and no effects, a current room of 640 x 480 at speed 30
// measured at 30 frames per second, the older data format, a fixed seed and
// the debug console captured. Everything goes back at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "Particle/Effect.h"
#include "Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Support/Random.h"
#include "Support/RunSwitches.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

class CEffectWorld : public testing::Test {
protected:
    void SetUp() override
    {
        Particle_Reset();
        Effect_Reset();
        m_savedRoom = Run_CurrentRoom;
        m_savedFps = Run_Fps;
        m_savedFormat = Run_NewFormat;
        DebugConsole = &m_debug;
        m_room.width = 640;
        m_room.height = 480;
        m_room.speed = 30;
        Run_CurrentRoom = &m_room;
        Run_Fps = 30;
        Run_NewFormat = false;
        Random_SetSeed(7);
    }

    void TearDown() override
    {
        Particle_Reset();
        Effect_Reset();
        Run_CurrentRoom = m_savedRoom;
        Run_Fps = m_savedFps;
        Run_NewFormat = m_savedFormat;
    }

    // The system's live particles (none for a bad index).
    static int32_t Count(int32_t system) { return ParticleSystem_CountParticles(system); }

    CRoom m_room;
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;

private:
    CRoom* m_savedRoom = nullptr;
    int32_t m_savedFps = 0;
    bool m_savedFormat = false;
};
