// The particle built-ins called by name: records read back with Python's
// struct, deletion by index and region, groups and their table, flags,
// and every built-in's own message without a world. Bad indices and
// unknown buffers or lists change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "PhysicsBuiltinTestWorld.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/Oracle.h"

namespace {

class CPhysicsParticleBuiltinTest : public CPhysicsBuiltinTestWorld {
protected:
    // The particle system is checked after every test while the world still stands. The null test
    // is for the test that deletes the world itself. Buffers and lists are global, so they are
    // emptied here for the next test.
    void TearDown() override
    {
        EXPECT_TRUE(World() == nullptr || World()->particles.Validate());
        Buffer_Reset();
        DS_Reset();
        CPhysicsBuiltinTestWorld::TearDown();
    }

    // A reference into the current world: it needs one to exist and must not outlive it.
    CPhysicsParticleSystem& Particles() { return World()->particles; }

    static double Create(double x, double y, double colour = 0xFFFFFF, double alpha = 1, double category = 0,
                         double flags = 0)
    {
        // Every particle starts with the velocity (5, -5), which the decoded record shows again.
        // The result is the new particle's index.
        return Call("physics_particle_create", {flags, x, y, 5, -5, colour, alpha, category});
    }

    // A group of the pending definition with the given shape calls.
    static double Group(double x, double y, double angle, double radius, double category = 0)
    {
        // Begin fills the pending definition, circle adds its shape, and end makes the group and
        // returns its entry in the table. The order matters, since end uses whatever is pending.
        Call("physics_particle_group_begin", {0, 0, x, y, angle, 0, 0, 0, 0xFF8040, 0.5, 1, category});
        Call("physics_particle_group_circle", {radius, 0});
        return Call("physics_particle_group_end");
    }

    // The buffer's bytes, as Python sees them.
    static std::string Bytes(int32_t buffer)
    {
        // The buffer has to exist. The bytes are copied, so later writes do not change a result
        // already taken.
        IBuffer* b = Buffer_GetByIndex(buffer);
        return std::string(reinterpret_cast<const char*>(b->data), size_t(b->size));
    }
};

TEST_F(CPhysicsParticleBuiltinTest, RecordsDecodeWithStruct)
{
    EXPECT_EQ(Create(10, 20, 0x302010, 0.5, 7, 4), 0.0);
    EXPECT_EQ(Create(-30, 40.5, 0x0000FF, 1, -2, 0), 1.0);
    const int32_t buffer = Buffer_CreateOfType(64, BUFFER_GROW, 1);
    // An odd start, so the records must be packed from the current position and not from an
    // aligned one.
    Buffer_GetByIndex(buffer)->Seek(BUFFER_SEEK_START, 3);
    // 10 is 2 + 8, position and colour: 12 bytes a particle, so two of them fill bytes 3 to 27.
    EXPECT_EQ(Call("physics_particle_get_data", {double(buffer), 10}), -1.0);
    EXPECT_EQ(Buffer_GetByIndex(buffer)->position, 3) << "the position goes back where it was";
    Buffer_GetByIndex(buffer)->Seek(BUFFER_SEEK_START, 30);
    // 31 asks for all five fields: flags, position, velocity, colour and category, 28 bytes from
    // 30 to 58.
    Call("physics_particle_get_data_particle", {1, double(buffer), 31});
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(R"(
import struct, sys
b = open(sys.argv[1], 'rb').read()
for rec in struct.iter_unpack('<ffI', b[3:27]):
    print('%g %g %08x' % rec)
print('%d %g %g %g %g %08x %d' % struct.unpack('<IffffIi', b[30:58]))
)",
                                 Bytes(buffer), &out))
        << out;
    // The stored colour has red and blue exchanged and alpha on top: 0x302010 at alpha 0.5 becomes
    // 7f102030, and 0x0000FF at alpha 1 becomes ffff0000.
    EXPECT_EQ(out, "10 20 7f102030\n-30 40.5 ffff0000\n0 -30 40.5 5 -5 ffff0000 -2\n");
}

TEST_F(CPhysicsParticleBuiltinTest, DeletingByIndexAndRegion)
{
    Call("physics_particle_set_radius", {1});
    // One particle every 10 pixels from x = 0 to 90. With a radius of 1 they do not touch, so no
    // push moves them across a region's edge.
    for (int32_t i = 0; i < 10; ++i) Create(10.0 * i, 0);
    Call("physics_particle_delete", {2});
    // -1 and 10 lie just outside the indices 0 to 9, and 1e12 does not fit a 32-bit index. None of
    // them marks a particle.
    Call("physics_particle_delete", {-1});
    Call("physics_particle_delete", {10});
    Call("physics_particle_delete", {1e12});
    EXPECT_EQ(Call("physics_particle_count"), 10.0) << "marked until the next step";
    Frame();
    EXPECT_EQ(Call("physics_particle_count"), 9.0);
    Call("physics_particle_delete_region_circle", {0, 0, 5});
    // The box is a centre and half sizes, 85 to 95 across, and takes the particle at 90; the
    // circle takes the one at 0. That leaves 7 of 9.
    Call("physics_particle_delete_region_box", {90, 0, 5, 5});
    Frame();
    EXPECT_EQ(Call("physics_particle_count"), 7.0);

    const int32_t list = DS_CreateList();
    // The list is still empty here, so there is no polygon and nothing is marked.
    Call("physics_particle_delete_region_poly", {double(list)});
    // The rectangle from (25, -10) to (55, 10) as x, y pairs; 999 has no partner.
    for (double v : {25, -10, 55, -10, 55, 10, 25, 10, 999}) {
        const ScriptValue value = ScriptValue::FromReal(v);
        DS_FindList(list)->Add(&value);
    }
    Call("physics_particle_delete_region_poly", {double(list)});
    Frame();
    EXPECT_EQ(Call("physics_particle_count"), 4.0) << "30, 40 and 50 were inside; the odd value is ignored";
    EXPECT_EQ(TakeErrors(), "");
    // No list has this index, which is reported, unlike the bad particle indices above.
    Call("physics_particle_delete_region_poly", {double(list + 5)});
    EXPECT_NE(TakeErrors().find("Data structure with index does not exist."), std::string::npos);
    Frame();
    EXPECT_EQ(Call("physics_particle_count"), 4.0);
}

TEST_F(CPhysicsParticleBuiltinTest, GroupsTheirTableAndQueries)
{
    EXPECT_EQ(Group(100, 100, 30, 20, 3), 0.0);
    EXPECT_EQ(Group(300, 100, 0, 20), 1.0);
    // Made with 30, read as -30: the angle comes back with its sign turned.
    EXPECT_NEAR(Call("physics_particle_group_get_angle", {0}), -30.0, 1e-4);
    EXPECT_NEAR(Call("physics_particle_group_get_x", {0}), 100.0, 1e-4);
    EXPECT_NEAR(Call("physics_particle_group_get_centre_y", {1}), 100.0, 1e-3);
    const double count = Call("physics_particle_group_count", {0});
    EXPECT_GT(count, 0.0);
    // Each particle weighs 1.5 squared, 2.25, so the group's mass follows from its count alone.
    EXPECT_NEAR(Call("physics_particle_group_get_mass", {0}), count * std::pow(1.5, 2), 1e-3);
    Call("physics_particle_group_delete", {0});
    // The entry is empty at once; no frame is needed as it is for single particles.
    EXPECT_EQ(Call("physics_particle_group_count", {0}), 0.0);
    EXPECT_EQ(Group(100, 100, 0, 20), 0.0) << "the emptied entry is taken first";
    EXPECT_EQ(Group(100, 300, 0, 20), 2.0);

    // Join: b's particles follow a's, b's entry empties; a with itself
    // changes nothing.
    const double before = Call("physics_particle_group_count", {1}) + Call("physics_particle_group_count", {2});
    Call("physics_particle_group_join", {1, 1});
    // Groups 1 and 2 are circles of the same radius and hold equally many particles, so half the
    // sum is what group 1 had.
    EXPECT_EQ(Call("physics_particle_group_count", {1}), before / 2);
    Call("physics_particle_group_join", {1, 2});
    EXPECT_EQ(Call("physics_particle_group_count", {1}), before);
    EXPECT_EQ(Call("physics_particle_group_count", {2}), 0.0);
    EXPECT_TRUE(Particles().Validate());

    // Queries of bad entries give 0.
    for (const char* name : {"physics_particle_group_get_mass", "physics_particle_group_get_angle",
                             "physics_particle_group_count", "physics_particle_get_group_flags"})
        for (double bad : {-1.0, 2.0, 3.0, 1e12}) EXPECT_EQ(Call(name, {bad}), 0.0) << name << " " << bad;
    // The bad entries above are quiet as well as 0. Entry 2 was emptied by the join and 3 was
    // never made.
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(CPhysicsParticleBuiltinTest, PolygonsTakeEightPointsAtMost)
{
    Call("physics_particle_set_radius", {2});
    Call("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    Call("physics_particle_group_polygon", {0});
    const double ring[9][2] = {{0, -40}, {28, -28}, {40, 0}, {28, 28}, {0, 40}, {-28, 28}, {-40, 0}, {-28, -28},
                               {0, -80}};
    for (int32_t i = 0; i < 8; ++i) Call("physics_particle_group_add_point", {ring[i][0], ring[i][1], 0});
    const double eight = Call("physics_particle_group_count", {Call("physics_particle_group_end")});
    // End leaves the definition pending, so this point goes to the same polygon and the next end
    // makes a second group from it. Taken in, (0, -80) would stretch the shape and raise the
    // count.
    Call("physics_particle_group_add_point", {ring[8][0], ring[8][1], 0});
    EXPECT_EQ(Call("physics_particle_group_count", {Call("physics_particle_group_end")}), eight)
        << "a ninth point is not taken";
    // Starts a new list of points. Two of them span no area, and the group is still made, with an
    // entry of its own.
    Call("physics_particle_group_polygon", {0});
    Call("physics_particle_group_add_point", {0, 0, 0});
    Call("physics_particle_group_add_point", {10, 0, 0});
    const double flat = Call("physics_particle_group_end");
    EXPECT_GE(flat, 0.0);
    EXPECT_EQ(Call("physics_particle_group_count", {flat}), 0.0) << "no hull: a group of no particles";
    EXPECT_EQ(TakeErrors(), "");
}

// Compaction keeps each group's records whole.
TEST_F(CPhysicsParticleBuiltinTest, CompactionKeepsGroupRanges)
{
    Call("physics_particle_set_radius", {2});
    // Five loose particles come first, at indices 0 to 4, so both groups lie behind them in the
    // buffers.
    for (int32_t i = 0; i < 5; ++i) Create(500 + i, 500);
    Group(100, 100, 0, 10);
    Group(200, 100, 0, 10, 9);
    const int32_t before = Buffer_CreateOfType(4, BUFFER_GROW, 1);
    const int32_t after = Buffer_CreateOfType(4, BUFFER_GROW, 1);
    // Without gravity the step moves nothing towards or away from the groups beyond what their own
    // pushes do.
    World()->SetGravity(0, 0);
    // Flags, colour and category: what the step's pushes leave alone.
    Call("physics_particle_group_get_data", {1, double(before), 25});
    // The box covers 70 to 130 both ways: all of group 0, with its radius of 10, and none of group
    // 1 at 190 to 210.
    Call("physics_particle_delete_region_box", {100, 100, 30, 30});
    Call("physics_particle_delete", {0});
    Frame();
    EXPECT_EQ(Call("physics_particle_group_count", {0}), 0.0);
    // Five loose particles less the deleted one, then group 1. Its records have to move down over
    // two gaps.
    EXPECT_EQ(Particles().GetParticleCount(), 4 + int32_t(Call("physics_particle_group_count", {1})));
    Call("physics_particle_group_get_data", {1, double(after), 25});
    EXPECT_EQ(Bytes(after), Bytes(before));
    // Group 1's range starts right after the 4 loose particles that remain.
    EXPECT_EQ(World()->GetParticleGroup(1)->GetBufferIndex(), 4);
}

TEST_F(CPhysicsParticleBuiltinTest, FlagsByIndexAndCategory)
{
    Create(0, 0, 0, 1, 7);
    Create(10, 0, 0, 1, 8);
    Create(20, 0, 0, 1, 7);
    Call("physics_particle_set_category_flags", {0, 64});
    // Points at the system's own buffer. It is read again below without being fetched anew, as no
    // particle is added or removed in between.
    const uint32_t* flags = Particles().GetFlagsBuffer();
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 3), std::vector<uint32_t>({64, 64, 64})) << "0 is every particle";
    Call("physics_particle_set_category_flags", {7, 4});
    Call("physics_particle_set_flags", {1, 256});
    // With three particles, 3 is one past the end; it and -1 change nothing.
    Call("physics_particle_set_flags", {3, 1});
    Call("physics_particle_set_flags", {-1, 1});
    // Setting replaces the old flags: 64 followed by 4 leaves 4, not 68.
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 3), std::vector<uint32_t>({4, 256, 4}));
    Call("physics_particle_set_flags", {1, 2});
    Frame();
    EXPECT_EQ(Call("physics_particle_count"), 2.0) << "the zombie flag deletes";
    // A copy, not a pointer, so it still holds the old place after the next frame. Both particles
    // left are walls and keep still in spite of their starting velocity.
    const b2Vec2 wall = Particles().GetPositionBuffer()[0];
    Frame();
    EXPECT_EQ(Particles().GetPositionBuffer()[0], wall) << "wall particles stay";
}

TEST_F(CPhysicsParticleBuiltinTest, SettingsInPixelsAndBadBuffers)
{
    EXPECT_EQ(Call("physics_particle_get_radius"), 10.0);
    Call("physics_particle_set_radius", {4});
    Call("physics_particle_set_density", {2});
    Call("physics_particle_set_damping", {0.5});
    Call("physics_particle_set_gravity_scale", {-1});
    Call("physics_particle_set_max_count", {2});
    EXPECT_NEAR(Call("physics_particle_get_radius"), 4.0, 1e-5);
    EXPECT_EQ(Call("physics_particle_get_density"), 2.0);
    EXPECT_EQ(Call("physics_particle_get_damping"), 0.5);
    EXPECT_EQ(Call("physics_particle_get_gravity_scale"), -1.0);
    EXPECT_EQ(Call("physics_particle_get_max_count"), 2.0);
    EXPECT_EQ(Create(0, 0), 0.0);
    EXPECT_EQ(Create(0, 0), 1.0);
    // The limit is 2. The oldest, index 0, goes, the other moves down to 0, and the new one takes
    // index 1.
    EXPECT_EQ(Create(0, 0), 1.0) << "full: the oldest makes room";
    EXPECT_EQ(Call("physics_particle_count"), 2.0);
    for (const char* name : {"physics_particle_get_data", "physics_particle_get_data_particle",
                             "physics_particle_group_get_data"}) {
        // No buffer has been made yet in this test. get_data takes the buffer first and so looks
        // for 0, while the other two look for 99; neither exists.
        CallWith(name, Builtin_Reals({0, 99, 31}), nullptr);
        EXPECT_NE(TakeErrors().find("Illegal Buffer Index"), std::string::npos) << name;
    }
    const int32_t buffer = Buffer_CreateOfType(8, BUFFER_FIXED, 1);
    // Two particles exist, so 2 is the first index past the end. Nothing may be written, and the
    // buffer keeps its zeros.
    for (double bad : {-1.0, 2.0, 1e12}) Call("physics_particle_get_data_particle", {bad, double(buffer), 31});
    EXPECT_EQ(Bytes(buffer), std::string(8, '\0'));
    EXPECT_EQ(TakeErrors(), "");
}

// Without a world each particle built-in names itself and changes nothing.
TEST_F(CPhysicsParticleBuiltinTest, EveryBuiltinNamesItselfWithoutAWorld)
{
    delete m_room.physicsWorld;
    // Cleared because the teardown looks at this pointer, and World() must give null for the calls
    // below.
    m_room.physicsWorld = nullptr;
    int32_t seen = 0;
    // Walks the registered functions instead of a list of names, so a new particle built-in is
    // tested as soon as it is registered.
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        const std::string name = entry.name;
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        if (name.rfind("physics_particle_", 0) != 0) continue;
        ++seen;
        const ScriptValue result = CallWith(entry.name, std::vector<ScriptValue>(size_t(entry.argumentCount),
                                                                                  ScriptValue::FromReal(0)),
                                            nullptr);
        EXPECT_NE(TakeErrors().find(name + "() The current room does not have a physics world representation"),
                  std::string::npos)
            << name;
        // These answer -1 without a world. For the others only the message is checked.
        const bool minusOne = name == "physics_particle_create" || name == "physics_particle_count" ||
                              name == "physics_particle_group_end" || name.find("_get_data") != std::string::npos ||
                              name.rfind("physics_particle_group_get_", 0) == 0 ||
                              name == "physics_particle_get_group_flags";
        if (minusOne) {
            EXPECT_EQ(result.real, -1.0) << name;
        }
    }
    // Guards the loop itself: with a wrong prefix or an empty table it would pass without testing
    // anything. The number has to follow when a particle built-in is added or removed.
    EXPECT_EQ(seen, 44);
}

} // namespace
