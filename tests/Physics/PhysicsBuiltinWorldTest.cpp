// The world, fixture and body built-ins called by name: their errors
// exactly where the built-ins put them, and what each changes.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>

#include "PhysicsBuiltinTestWorld.h"
#include "Support/RunSwitches.h"

namespace {

// Calls the built-ins by name against the test world, then compares the reported text with the
// constants below and the resulting state with the world, the fixture definition or the body.
// TakeErrors yields what was added since the last take, so a message found after a call belongs to
// the calls made since then. Fixture definitions are found by id apart from any world, while
// bodies and their fixtures belong to the room's world; WithoutWorld removes that world to reach
// the refusals that depend on it. Places and sizes are passed in pixels, and the world holds them
// in metres at a scale of 0.1.
constexpr const char* kM1 = "No room is available to create a physics world for";
constexpr const char* kM2 = "The current room does not have a physics world representation";
constexpr const char* kM3 = "The physics fixture does not exist";
constexpr const char* kM4 =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
// Despite its wording this is also what physics_remove_fixture reports when the room has no world.
constexpr const char* kM5 = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kM6 = "The instance does not have an associated physics representation";
// Ends with the whole text of kM2, so a search for kM2 would accept it too. Searching for this
// longer text is what proves the prefix is there.
constexpr const char* kM7 = "physics_pause_enable() The current room does not have a physics world representation";

class CPhysicsBuiltinWorldTest : public CPhysicsBuiltinTestWorld {
protected:
    // The room keeps no world while the scope lives.
    void WithoutWorld()
    {
        delete m_room.physicsWorld;
        // The room must not keep a pointer to the deleted world, since the built-ins and the tests
        // look at it to tell whether a world exists.
        m_room.physicsWorld = nullptr;
    }

    // Answers the id of a new definition that has no shape yet; a test must set one before binding
    // it.
    int32_t Fixture() { return int32_t(Call("physics_fixture_create")); }
};

// Which of the messages a built-in gives without a room, and without a
// world in the room.
struct SWorldCase {
    const char* name;
    // A view of the numbers in the table's braces, not a copy of them. They live as long as the
    // local array of cases does.
    std::initializer_list<double> args;
    const char* withoutRoom;
    // A text with no characters means the call must succeed silently.
    const char* withoutWorld;
};

TEST_F(CPhysicsBuiltinWorldTest, WorldBuiltinsReportTheirOwnMessages)
{
    // physics_world_create has to stay last: it leaves a world in the room, and the cases before
    // it expect none.
    const SWorldCase cases[] = {
        {"physics_world_gravity", {0, 5}, kM1, kM2},
        {"physics_world_update_speed", {30}, kM1, kM2},
        {"physics_world_update_iterations", {4}, kM1, kM2},
        {"physics_world_draw_debug", {1}, kM2, kM2},
        {"physics_pause_enable", {1}, kM7, kM7},
        {"physics_world_create", {0.1}, kM1, ""},
    };
    WithoutWorld();
    for (const SWorldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a room comes first, then the room without a world. The second step also leaves
        // the room in place for the next case and for the checks after the loop.
        Run_CurrentRoom = nullptr;
        Call(c.name, c.args);
        EXPECT_NE(TakeErrors().find(c.withoutRoom), std::string::npos);
        Run_CurrentRoom = &m_room;
        Call(c.name, c.args);
        const std::string errors = TakeErrors();
        if (*c.withoutWorld == '\0') {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_NE(errors.find(c.withoutWorld), std::string::npos) << errors;
        }
        // Holds after both calls of a case: a world exists exactly when the case was the creating
        // one.
        EXPECT_EQ(m_room.physicsWorld != nullptr, std::string(c.name) == "physics_world_create");
    }
    // The new world starts with gravity 10 downwards and 10 iterations. The 5 and 4 passed earlier
    // had no world to reach and were not kept for this one.
    EXPECT_EQ(m_room.physicsWorld->world->GetGravity().y, 10.0f);
    EXPECT_EQ(m_room.physicsWorld->iterations, 10);
}

// A room that has a world keeps it: only the scale and the update speed
// change, and the bodies keep their world places, so they show elsewhere.
TEST_F(CPhysicsBuiltinWorldTest, CreatingOverAWorldChangesScaleAndSpeedOnly)
{
    CInstance* box = Body(PhysicsObject(), 100, 50, BoxDefinition(5, 5, 1));
    CPhysicsWorld* world = World();
    // Without gravity the box stays where it is during the frame below, so a change in its
    // coordinates can come from the new scale alone.
    Call("physics_world_gravity", {0, 0});
    Call("physics_world_update_iterations", {4});
    // Differs from the speed the world has so far, so the check below shows that creation takes
    // the room's speed over.
    m_room.speed = 30;
    Call("physics_world_create", {0.05});
    EXPECT_EQ(World(), world);
    EXPECT_EQ(world->pixelToMetres, 0.05f);
    EXPECT_EQ(world->updateSpeed, 30);
    EXPECT_EQ(world->iterations, 4);
    EXPECT_EQ(world->world->GetBodyCount(), 1);
    // Still pixels 100 and 50 times the old scale of 0.1. After a frame the instance shows the
    // same place divided by the new scale: 10 / 0.05 = 200 and 5 / 0.05 = 100.
    EXPECT_EQ(BodyOf(box)->GetPosition(), b2Vec2(10.0f, 5.0f));
    Frame(30);
    EXPECT_NEAR(box->x, 200.0f, 1e-3);
    EXPECT_NEAR(box->y, 100.0f, 1e-3);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CPhysicsBuiltinWorldTest, WorldSettingsReachTheWorld)
{
    Call("physics_world_gravity", {3, -2});
    Call("physics_world_update_speed", {45});
    Call("physics_world_update_iterations", {7});
    Call("physics_pause_enable", {1});
    EXPECT_EQ(World()->world->GetGravity(), b2Vec2(3.0f, -2.0f));
    EXPECT_EQ(World()->updateSpeed, 45);
    EXPECT_EQ(World()->iterations, 7);
    EXPECT_TRUE(World()->paused);
    // A negative speed and a huge iteration count are both turned down, leaving the 45 and 7 set
    // above.
    Call("physics_world_update_speed", {-5});
    Call("physics_world_update_iterations", {1e9});
    EXPECT_EQ(World()->updateSpeed, 45) << "a refused setting changes nothing";
    EXPECT_EQ(World()->iterations, 7);
}

// ------------------------------------------------------------- fixtures

TEST_F(CPhysicsBuiltinWorldTest, FixtureSettersWorkWithoutAWorldAndShapesDoNot)
{
    const int32_t id = Fixture();
    EXPECT_GE(id, 1);
    WithoutWorld();
    Call("physics_fixture_set_density", {double(id), 2.5});
    Call("physics_fixture_set_friction", {double(id), 0.75});
    Call("physics_fixture_set_restitution", {double(id), 0.25});
    // 0x18001 does not fit 16 bits. Its low half is 0x8001, or 32769, which read as signed is
    // 32769 - 65536 = -32767.
    Call("physics_fixture_set_collision_group", {double(id), 0x18001});
    Call("physics_fixture_set_sensor", {double(id), 1});
    Call("physics_fixture_set_awake", {double(id), 0});
    // Takes the id alone: there is no flag, and the call switches the property on.
    Call("physics_fixture_set_kinematic", {double(id)});
    Call("physics_fixture_set_linear_damping", {double(id), 0.5});
    Call("physics_fixture_set_angular_damping", {double(id), 0.125});
    EXPECT_EQ(TakeErrors(), "");
    const CPhysicsFixture* fixture = Physics_FindFixture(id);
    EXPECT_EQ(fixture->density, 2.5f);
    EXPECT_EQ(fixture->friction, 0.75f);
    EXPECT_EQ(fixture->restitution, 0.25f);
    EXPECT_EQ(fixture->group, -32767) << "the low 16 bits, signed";
    EXPECT_TRUE(fixture->sensor);
    EXPECT_FALSE(fixture->awake);
    EXPECT_TRUE(fixture->kinematic);
    EXPECT_EQ(fixture->linearDamping, 0.5f);
    EXPECT_EQ(fixture->angularDamping, 0.125f);

    // Row i holds the arguments for names[i], so the two arrays must keep the same order. The
    // leading 0 holds the place of the fixture id, filled in inside the loop.
    const std::initializer_list<double> shapes[] = {{0, 4}, {0, 4, 4}, {0, 0, 0, 4, 4}, {0, 1, 1}};
    const char* names[] = {"physics_fixture_set_circle_shape", "physics_fixture_set_box_shape",
                           "physics_fixture_set_edge_shape", "physics_fixture_add_point"};
    for (int32_t i = 0; i < 4; ++i) {
        // Copied because the elements of an initializer_list are const and the id has to be
        // written into the first one.
        std::vector<double> args(shapes[i]);
        args[0] = id;
        std::vector<ScriptValue> values;
        for (double v : args) values.push_back(ScriptValue::FromReal(v));
        CallWith(names[i], values, nullptr);
        EXPECT_NE(TakeErrors().find(kM2), std::string::npos) << names[i];
        // A refused call must leave the definition untouched, so no shape may have been set by
        // this or an earlier row.
        EXPECT_EQ(fixture->shapeKind, kFixtureShapeNone) << names[i];
    }
}

TEST_F(CPhysicsBuiltinWorldTest, UnknownFixturesReportM3AndDeleteSilently)
{
    const char* setters[] = {"physics_fixture_set_kinematic",     "physics_fixture_set_awake",
                             "physics_fixture_set_density",       "physics_fixture_set_restitution",
                             "physics_fixture_set_friction",      "physics_fixture_set_collision_group",
                             "physics_fixture_set_sensor",        "physics_fixture_set_linear_damping",
                             "physics_fixture_set_angular_damping", "physics_fixture_set_circle_shape",
                             "physics_fixture_set_box_shape",     "physics_fixture_set_edge_shape",
                             "physics_fixture_set_polygon_shape", "physics_fixture_set_chain_shape",
                             "physics_fixture_add_point"};
    for (const char* name : setters) {
        // Five arguments are enough for the edge shape, which takes an id and two points; the
        // setters that need fewer are handed the same list.
        CallWith(name, Builtin_Reals({777, 1, 1, 1, 1}), nullptr);
        const std::string errors = TakeErrors();
        EXPECT_NE(errors.find(kM3), std::string::npos) << name;
        EXPECT_EQ(errors.find(kM2), std::string::npos) << name << ": the definition is looked for first";
    }
    EXPECT_EQ(Call("physics_fixture_bind", {777, -1}), -1.0);
    EXPECT_NE(TakeErrors().find(kM3), std::string::npos);
    Call("physics_fixture_delete", {777});
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CPhysicsBuiltinWorldTest, PolygonPointsPastEightReportM4)
{
    const int32_t id = Fixture();
    Call("physics_fixture_set_polygon_shape", {double(id)});
    // Eight points clockwise on the screen around (0, 0).
    const double ring[8][2] = {{0, -10}, {7, -7}, {10, 0}, {7, 7}, {0, 10}, {-7, 7}, {-10, 0}, {-7, -7}};
    // No message may come while the ring is incomplete, even though one or two points do not make
    // a polygon yet.
    for (const auto& p : ring) Call("physics_fixture_add_point", {double(id), p[0], p[1]});
    EXPECT_EQ(TakeErrors(), "");
    Call("physics_fixture_add_point", {double(id), 0, -9});
    EXPECT_NE(TakeErrors().find(kM4), std::string::npos);
    // The ninth point is not stored, and the eight accepted before it remain.
    EXPECT_EQ(Physics_FindFixture(id)->pointCount, 8);
}

// Binding reaches each live instance of the object; marked and
// deactivated ones are passed over; the result is the last fixture id.
TEST_F(CPhysicsBuiltinWorldTest, BindingCoversEveryLiveInstanceAndAnswersTheLastId)
{
    const int32_t object = PhysicsObject();
    CInstance* first = Make(object, 50, 50);
    CInstance* second = Make(object, 100, 50);
    CInstance* marked = Make(object, 150, 50);
    CInstance* asleep = Make(object, 200, 50);
    marked->marked = true;
    asleep->deactivated = true;
    // Gives the second instance a body with fixture 0 beforehand. The bind below then adds fixture
    // 1 there but fixture 0 on the first instance, so the answer 1 can only be the id from the
    // second, the last one bound.
    ASSERT_EQ(World()->BindFixture(BoxDefinition(4, 4, 0), second, 0, 0), 0);
    const int32_t id = Fixture();
    Call("physics_fixture_set_circle_shape", {double(id), 4});
    EXPECT_EQ(Call("physics_fixture_bind", {double(id), double(object)}), 1.0);
    EXPECT_NE(first->physicsBody, nullptr);
    EXPECT_EQ(second->physicsBody->fixtures.Count(), 2);
    EXPECT_EQ(marked->physicsBody, nullptr);
    EXPECT_EQ(asleep->physicsBody, nullptr);

    const int32_t empty = PhysicsObject();
    EXPECT_EQ(Call("physics_fixture_bind_ext", {double(id), double(empty), 3, 4}), -1.0);
    EXPECT_EQ(TakeErrors(), "") << "no instances: no message";
    CInstance* self = Make(empty, 10, 10);
    // With -1 the target is self. Its new body gets its first fixture, hence the answer 0, and
    // keeps the offset in pixels: 3, not 0.3.
    EXPECT_EQ(CallWith("physics_fixture_bind_ext", Builtin_Reals({double(id), -1, 3, 4}), self).real, 0.0);
    EXPECT_EQ(self->physicsBody->xOffset, 3.0f);

    WithoutWorld();
    EXPECT_EQ(Call("physics_fixture_bind", {double(id), double(object)}), -1.0);
    EXPECT_NE(TakeErrors().find(kM5), std::string::npos);
}

// --------------------------------------------------------------- bodies

TEST_F(CPhysicsBuiltinWorldTest, BodyBuiltinsWithoutABodyReportM6)
{
    CInstance* plain = Make(PhysicsObject(), 10, 10);
    const char* needBody[] = {"physics_apply_force",        "physics_apply_impulse",   "physics_apply_local_force",
                              "physics_apply_local_impulse", "physics_apply_torque",    "physics_apply_angular_impulse",
                              "physics_mass_properties",     "physics_test_overlap",    "physics_get_friction",
                              "physics_get_density",         "physics_get_restitution", "physics_set_friction",
                              "physics_set_density",         "physics_set_restitution"};
    for (const char* name : needBody) {
        // Four zeros fill the longest call in the list, such as a force with its point and its
        // vector.
        const double result = CallWith(name, Builtin_Reals({0, 0, 0, 0}), plain).real;
        EXPECT_NE(TakeErrors().find(kM6), std::string::npos) << name;
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // -1 is checked for the getters alone.
        if (std::string(name).rfind("physics_get_", 0) == 0) {
            EXPECT_EQ(result, -1.0) << name;
        }
    }
    Call("physics_draw_debug", {}, plain);
    EXPECT_EQ(TakeErrors(), "") << "no body: nothing drawn, nothing said";
    WithoutWorld();
    Call("physics_draw_debug", {}, plain);
    EXPECT_NE(TakeErrors().find(kM2), std::string::npos);
    EXPECT_EQ(Call("physics_remove_fixture", {-1, 0}, plain), -1.0);
    EXPECT_NE(TakeErrors().find(kM5), std::string::npos);
}

TEST_F(CPhysicsBuiltinWorldTest, MaterialAndForcesReachTheBody)
{
    CInstance* box = Body(PhysicsObject(), 100, 100, BoxDefinition(5, 5, 1));
    // The friction is a float, and 0.2f widened to double is not exactly 0.2. The values set
    // below, 0.5, 4 and 0.25, are exact in binary and can be compared for equality.
    EXPECT_NEAR(Call("physics_get_friction", {0}, box), 0.2, 1e-7);
    // A body without that fixture answers 0 silently, whereas an instance without a body answers
    // -1 with a message.
    EXPECT_EQ(Call("physics_get_friction", {9}, box), 0.0) << "an unknown fixture id";
    EXPECT_EQ(Call("physics_set_friction", {0, 0.5}, box), 0.0);
    EXPECT_EQ(Call("physics_set_density", {0, 4}, box), 0.0);
    EXPECT_EQ(Call("physics_set_restitution", {0, 0.25}, box), 0.0);
    EXPECT_EQ(Call("physics_get_friction", {0}, box), 0.5);
    EXPECT_EQ(Call("physics_get_density", {0}, box), 4.0);
    EXPECT_EQ(Call("physics_get_restitution", {0}, box), 0.25);
    // The box measures 10 by 10 pixels, so 1 by 1 metre, and density 4 gives mass 4. Box2D does
    // not change a body's mass on a new density until the mass is recalculated, so this covers
    // that step too.
    EXPECT_NEAR(BodyOf(box)->GetMass(), 4.0f, 1e-5);

    // Pixel (100, 100) is the centre of the box, so the impulse moves it without turning it: 4 / 4
    // = 1 along x. The spin checked next therefore comes from the angular impulse.
    Call("physics_apply_impulse", {100, 100, 4, 0}, box);
    EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().x, 1.0f, 1e-5) << "impulse / mass, the point scaled";
    Call("physics_apply_angular_impulse", {1}, box);
    EXPECT_GT(BodyOf(box)->GetAngularVelocity(), 0.0f);
    Call("physics_mass_properties", {2, 10, 0, 5}, box);
    EXPECT_EQ(BodyOf(box)->GetMass(), 2.0f);
    // The centre was given as 10 pixels, which the scale of 0.1 turns into 1 metre.
    EXPECT_NEAR(BodyOf(box)->GetLocalCenter().x, 1.0f, 1e-6) << "the centre in pixels, scaled";
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CPhysicsBuiltinWorldTest, OverlapTestsSelfAtADisplacedPlace)
{
    const int32_t object = PhysicsObject();
    CInstance* box = Body(object, 100, 100, BoxDefinition(5, 5, 1));
    Body(object, 300, 100, BoxDefinition(5, 5, 1));
    // Here -1 tests the box against its own body, which stays at 100: moved to 104 it covers 99 to
    // 109 and meets 95 to 105.
    EXPECT_EQ(Call("physics_test_overlap", {104, 100, 0, -1}, box), 1.0);
    // Turned by 45 degrees, the box reaches about 7.07 pixels to each side, so from 296 it covers
    // roughly 289 to 303 and meets the other box at 295 to 305.
    EXPECT_EQ(Call("physics_test_overlap", {296, 100, 45, double(object)}, box), 1.0);
    // At 200 the box covers 195 to 205, clear of both instances of the object, at 95 to 105 and
    // 295 to 305.
    EXPECT_EQ(Call("physics_test_overlap", {200, 100, 0, double(object)}, box), 0.0);
    // Fixture 0 is the one Body bound. Removing it answers 1, and asking again answers 0 without a
    // message.
    EXPECT_EQ(Call("physics_remove_fixture", {-1, 0}, box), 1.0);
    EXPECT_EQ(Call("physics_remove_fixture", {-1, 0}, box), 0.0) << "already removed";
    EXPECT_EQ(TakeErrors(), "");
}

} // namespace
