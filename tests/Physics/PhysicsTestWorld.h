// The world of the physics tests: objects whose handlers log the events
// they perform (Run/EventLogWorld.h), a current room owning a physics world
// of update speed 60 and scale 0.1, the runtime-error report collected in
// memory, and failed checks reported.
#pragma once

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cstdint>
#include <string>

#include "Code/Code_Error.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Run/EventLogWorld.h"
#include "support/ConsoleGuard.h"

class CPhysicsTestWorld : public CEventLogWorld {
protected:
    static constexpr float kScale = 0.1f;

    void SetUp() override
    {
        CEventLogWorld::SetUp();
        Console_Headless = true;
        ErrorConsole = &m_errors;
        Error_Quitting = Error_Quiet = false;
        Physics_EnableAssertReports();
        m_room.physicsWorld = new CPhysicsWorld(60, kScale);
        Run_CurrentRoom = &m_room;
        m_sprite = AddSprite(tagZQRECT{0, 0, 9, 9});
    }

    void TearDown() override
    {
        CEventLogWorld::TearDown();
        Physics_Reset();
        Error_Quitting = false;
    }

    CPhysicsWorld* World() { return m_room.physicsWorld; }

    // An object whose handlers log; collisions are added with Collide.
    int32_t PhysicsObject() { return AddObject(m_sprite); }

    // Gives object a a collision handler for object b (logging, then the
    // test's action) and rebuilds the event lists and pairs.
    static void Collide(int32_t a, int32_t b)
    {
        CEvent* event = ObjectTable->Find(a)->MakeEvent(EVENT_COLLISION, b);
        ASSERT_NE(event, nullptr);
        event->code = new CCode(kUnitLogAndAct, 0);
        Object_BuildEventLists();
    }

    // A box definition of the half sizes in pixels.
    static CPhysicsFixture* BoxDefinition(float halfWidth, float halfHeight, float density)
    {
        auto* fixture = new CPhysicsFixture();
        fixture->SetBoxShape(halfWidth * kScale, halfHeight * kScale);
        fixture->density = density;
        return fixture;
    }

    // A new instance of the object at (x, y) with the definition bound.
    CInstance* Body(int32_t object, float x, float y, CPhysicsFixture* fixture)
    {
        CInstance* instance = Make(object, x, y);
        EXPECT_GE(World()->BindFixture(fixture, instance, 0.0f, 0.0f), 0) << m_errors.Text();
        return instance;
    }

    b2Body* BodyOf(const CInstance* instance) const
    {
        return instance->physicsBody != nullptr ? instance->physicsBody->body : nullptr;
    }

    // How many times the text was reported since the test began.
    int32_t Reported(const std::string& text) const
    {
        int32_t count = 0;
        const std::string all = m_errors.Text();
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
        return count;
    }

    // Steps the world as one frame of the room speed.
    void Frame(int32_t speed = 60) { PhysicsWorldUpdate(World(), speed, false); }

    CConsoleStateGuard m_guard;
    TErrStreamConsole m_errors;
    CRoom m_room;
    int32_t m_sprite = -1;
};
