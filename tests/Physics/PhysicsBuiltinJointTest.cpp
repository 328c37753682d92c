// The joint built-ins called by name: finding the two instances, their
// messages, the arguments reaching the library in order, and the
// operations on joints by id.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>

#include "PhysicsBuiltinTestWorld.h"

namespace {

// Drives the joint built-ins through Call, then inspects the Box2D joint or the reported text that
// results. SetUp places two box bodies 100 pixels apart; the tests join m_a, passed as self and
// named by -1, to an instance of m_other, and Library turns the returned id into the joint behind
// it. A refused creation answers -1. TakeErrors returns the text added since its last call, so a
// check for silence depends on earlier messages having been taken first.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

class CPhysicsBuiltinJointTest : public CPhysicsBuiltinTestWorld {
protected:
    void SetUp() override
    {
        CPhysicsBuiltinTestWorld::SetUp();
        m_object = PhysicsObject();
        m_other = PhysicsObject();
        m_a = Body(m_object, 100, 100, BoxDefinition(5, 5, 1));
        m_b = Body(m_other, 200, 100, BoxDefinition(5, 5, 1));
    }

    // The id must name an existing joint, as the lookup's result is dereferenced at once; ids
    // answered as -1 never go through here.
    b2Joint* Library(double id) { return Physics_FindJoint(int32_t(id))->joint; }

    int32_t m_object = -1;
    int32_t m_other = -1;
    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
};

TEST_F(CPhysicsBuiltinJointTest, InstancesAreFoundOrNamed)
{
    // An object without instances, so the lookup by object index has nothing to find.
    const int32_t empty = PhysicsObject();
    EXPECT_EQ(Call("physics_joint_revolute_create", {-1, double(empty), 150, 100, 0, 0, 0, 0, 0, 0, 0}, m_a), -1.0);
    EXPECT_NE(TakeErrors().find("Unable to find instance: " + std::to_string(empty)), std::string::npos);
    EXPECT_EQ(Call("physics_joint_distance_create", {-7, double(m_other), 0, 0, 0, 0, 0}, m_a), -1.0);
    EXPECT_NE(TakeErrors().find("Unable to find instance: -7"), std::string::npos);

    // This instance exists but was given no fixture, so the search succeeds and the missing body
    // is what gets reported, with the built-in's name in front.
    CInstance* plain = Make(empty, 10, 10);
    EXPECT_EQ(Call("physics_joint_weld_create", {-1, double(m_other), 0, 0, 0, 0, 0, 0}, plain), -1.0);
    EXPECT_NE(TakeErrors().find("physics_joint_weld_create: An instance does not have an associated physics "
                                "representation"),
              std::string::npos);
    EXPECT_EQ(Call("physics_joint_distance_create", {-1, -1, 100, 100, 110, 100, 0}, m_a), -1.0)
        << "both ends on one body are refused";
    EXPECT_EQ(World()->world->GetJointCount(), 0);
    // Drops the message of the same-body refusal; otherwise the check for silence at the end of
    // the test would see it.
    TakeErrors();

    // Object indices name their first instance: self is m_a, the object m_b.
    const double id = Call("physics_joint_distance_create", {-1, double(m_other), 100, 100, 200, 100, 1}, m_a);
    // The four refused calls above used up no id: the first joint really made is number 1.
    EXPECT_EQ(id, 1.0);
    EXPECT_EQ(Library(id)->GetBodyB(), BodyOf(m_b));
    EXPECT_TRUE(Library(id)->GetCollideConnected());
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CPhysicsBuiltinJointTest, WithoutAWorldTheMessageIsThePlainOne)
{
    // Stays behind as self once both bodies and the world are gone. It has no body either, yet the
    // message expected is the one about the world, without the built-in's name.
    CInstance* plain = Make(PhysicsObject(), 10, 10);
    Destroy(m_a);
    Destroy(m_b);
    delete m_room.physicsWorld;
    m_room.physicsWorld = nullptr;
    EXPECT_EQ(Call("physics_joint_rope_create", {-1, -1, 0, 0, 0, 0, 10, 0}, plain), -1.0);
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find(kNoWorld), std::string::npos);
    EXPECT_EQ(errors.find("physics_joint_rope_create:"), std::string::npos);
    Call("physics_joint_delete", {1});
    EXPECT_NE(TakeErrors().find(kNoWorld), std::string::npos);
}

// Each creation built-in hands its arguments to the library in order.
TEST_F(CPhysicsBuiltinJointTest, ArgumentsReachTheLibraryInOrder)
{
    const double b = double(m_other);
    // Limits go in as degrees and are held in radians: -30 becomes about -0.5236 and 45 about
    // 0.7854.
    const double revolute = Call("physics_joint_revolute_create", {-1, b, 150, 100, -30, 45, 1, 7, 2, 1, 0}, m_a);
    auto* r = static_cast<b2RevoluteJoint*>(Library(revolute));
    EXPECT_NEAR(r->GetLowerLimit(), -30 * 0.0174533f, 1e-6);
    EXPECT_NEAR(r->GetUpperLimit(), 45 * 0.0174533f, 1e-6);
    EXPECT_TRUE(r->IsLimitEnabled());
    EXPECT_TRUE(r->IsMotorEnabled());
    EXPECT_EQ(r->GetMaxMotorTorque(), 7.0f);

    // Translation limits are pixels, scaled by 0.1 to metres: -10 gives -1 and 20 gives 2. With
    // the limit switched on and the motor off, the two flags cannot be swapped unnoticed.
    const double prismatic =
        Call("physics_joint_prismatic_create", {-1, b, 150, 100, 1, 0, -10, 20, 1, 9, 3, 0, 0}, m_a);
    auto* p = static_cast<b2PrismaticJoint*>(Library(prismatic));
    EXPECT_NEAR(p->GetLowerLimit(), -1.0f, 1e-6);
    EXPECT_NEAR(p->GetUpperLimit(), 2.0f, 1e-6);
    EXPECT_TRUE(p->IsLimitEnabled());
    EXPECT_FALSE(p->IsMotorEnabled());
    EXPECT_EQ(p->GetMaxMotorForce(), 9.0f);

    // Frequency and damping ratio are read back through physics_joint_get_value, so this covers
    // that built-in's selectors as well as the order of creation arguments.
    const double wheel = Call("physics_joint_wheel_create", {-1, b, 150, 100, 0, 1, 1, 5, 2, 4, 0.5, 0}, m_a);
    auto* w = static_cast<b2WheelJoint*>(Library(wheel));
    EXPECT_TRUE(w->IsMotorEnabled());
    EXPECT_EQ(w->GetMaxMotorTorque(), 5.0f);
    EXPECT_EQ(Call("physics_joint_get_value", {wheel, kJointFrequency}), 4.0);
    EXPECT_EQ(Call("physics_joint_get_value", {wheel, kJointDampingRatio}), 0.5);

    const double pulley =
        Call("physics_joint_pulley_create", {-1, b, 100, 50, 200, 50, 0, 0, 0, 0, 2, 0}, m_a);
    EXPECT_NEAR(static_cast<b2PulleyJoint*>(Library(pulley))->GetRatio(), 2.0f, 1e-6);
    const double weld = Call("physics_joint_weld_create", {-1, b, 150, 100, 0, 3, 0.25, 0}, m_a);
    EXPECT_EQ(Call("physics_joint_get_value", {weld, kJointFrequency}), 3.0);
    // Force 6 and torque 8 differ on purpose of the check: reading 8 as the torque shows the two
    // neighbours were not exchanged.
    const double friction = Call("physics_joint_friction_create", {-1, b, 150, 100, 6, 8, 0}, m_a);
    EXPECT_EQ(static_cast<b2FrictionJoint*>(Library(friction))->GetMaxTorque(), 8.0f);
    // The length is given and read in pixels; the tolerance leaves room for float rounding.
    const double rope = Call("physics_joint_rope_create", {-1, b, 100, 100, 200, 100, 150, 0}, m_a);
    EXPECT_NEAR(Call("physics_joint_get_value", {rope, kJointRopeLength}), 150.0, 1e-3);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CPhysicsBuiltinJointTest, GearsOnlyOverRevoluteOrPrismaticJoints)
{
    const double b = double(m_other);
    CInstance* third = Body(m_other, 300, 100, BoxDefinition(5, 5, 1));
    const double first = Call("physics_joint_revolute_create", {-1, b, 150, 100, 0, 0, 0, 0, 0, 0, 0}, m_a);
    // Passes an instance id where the other calls pass an object index, and gets -1 with a message
    // that is dropped below.
    const double second =
        Call("physics_joint_revolute_create", {-1, double(third->id), 250, 100, 0, 0, 0, 0, 0, 0, 0}, m_b);
    EXPECT_EQ(second, -1.0) << "an id outside the id map names nothing";
    TakeErrors();
    const double distance = Call("physics_joint_distance_create", {-1, b, 100, 100, 200, 100, 0}, m_a);
    const double revolute = Call("physics_joint_revolute_create", {-1, b, 120, 100, 0, 0, 0, 0, 0, 0, 0}, m_a);
    // Both ids name revolute joints, which Box2D can gear together. The next call swaps one for a
    // distance joint and is refused without a message, while an id that names no joint is refused
    // with one.
    EXPECT_GT(Call("physics_joint_gear_create", {-1, b, first, revolute, 1}, m_a), 0.0);
    EXPECT_EQ(Call("physics_joint_gear_create", {-1, b, first, distance, 1}, m_a), -1.0);
    EXPECT_EQ(TakeErrors(), "") << "a refused pair says nothing";
    EXPECT_EQ(Call("physics_joint_gear_create", {-1, b, first, 99, 1}, m_a), -1.0);
    EXPECT_NE(TakeErrors().find("A joint does not exist"), std::string::npos);
}

TEST_F(CPhysicsBuiltinJointTest, OperationsByIdAndMissingJoints)
{
    const double id =
        Call("physics_joint_revolute_create", {-1, double(m_other), 150, 100, 0, 0, 0, 0, 0, 0, 0}, m_a);
    Call("physics_joint_enable_motor", {id, 1});
    EXPECT_TRUE(static_cast<b2RevoluteJoint*>(Library(id))->IsMotorEnabled());
    Call("physics_joint_set_value", {id, kJointMotorSpeed, 90});
    EXPECT_NEAR(Call("physics_joint_get_value", {id, kJointMotorSpeed}), 90.0, 1e-3);
    // The joint exists but 25 selects no value of it: the answer is 0 and nothing is reported.
    // Below, 25 is the joint id instead, which gives the same 0 but with a message.
    EXPECT_EQ(Call("physics_joint_get_value", {id, 25}), 0.0);
    EXPECT_EQ(TakeErrors(), "");

    EXPECT_EQ(Call("physics_joint_get_value", {25, 0}), 0.0);
    EXPECT_NE(TakeErrors().find("A joint does not exist"), std::string::npos);
    Call("physics_joint_set_value", {25, 0, 1});
    Call("physics_joint_enable_motor", {25, 1});
    // Reported still counts the message TakeErrors has already taken: one from the read, one from
    // the set and one from the motor call make 3.
    EXPECT_EQ(Reported("A joint does not exist"), 3);
    TakeErrors();

    Call("physics_joint_delete", {id});
    EXPECT_EQ(World()->world->GetJointCount(), 0);
    // Unlike the read, set and motor calls, deletion accepts an id whose joint is gone.
    Call("physics_joint_delete", {id});
    EXPECT_EQ(TakeErrors(), "") << "deleting a deleted joint is silent";
}

} // namespace
