// Activation and deactivation in a running game: the region edges, the
// caller kept by notme, instances without a sprite tested by position, the
// keep and always arrays, and the move between the room's lists, which
// waits for the end of the stage.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "support/EngineHarness.h"
#include "InstanceBuiltinsTestSupport.h"

namespace {

// Objects by index; every one but obj_ctrl and obj_bare has the 10 x 10
// sprite (box from its position to 9 pixels right and down);
// obj_keep_child's parent is obj_keep.
constexpr int32_t kCtrl = 0;
constexpr int32_t kBox = 1;
constexpr int32_t kBare = 2;
constexpr int32_t kKeep = 3;
constexpr int32_t kKeepChild = 4;
constexpr int32_t kAlways = 5;
constexpr int32_t kCtrlId = 100001;

// The controller stands outside every region the tests use.
constexpr int32_t kCtrlX = 300;

CInstance* Create(int32_t object, double x, double y)
{
    const ScriptValue id = CallBuiltin("instance_create", nullptr, nullptr, {Real(x), Real(y), Real(object)});
    return InstanceIdMap.Find(int32_t(Number(id)));
}

void Call(const char* name, CInstance* self, std::initializer_list<double> args)
{
    std::vector<ScriptValue> values;
    for (double value : args) values.push_back(Real(value));
    CallBuiltin(name, self, self, values);
}

// A one-row array of numbers.
ScriptValue ArrayOf(std::initializer_list<double> values)
{
    ScriptValue array;
    array.arr = Array_Create(&array);
    array.kind = KIND_ARRAY;
    int32_t i = 0;
    for (double value : values) {
        const ScriptValue element = Real(value);
        Array_SetElement(&array, &element, i++);
    }
    return array;
}

// Which of the instances are deactivated, as a string of 0 and 1.
std::string Flags(std::initializer_list<const CInstance*> instances)
{
    std::string flags;
    for (const CInstance* instance : instances) flags += instance->deactivated ? '1' : '0';
    return flags;
}

std::string Ids(const std::vector<int32_t>& ids)
{
    std::string text;
    for (int32_t id : ids) text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

// The controller's Step runs `check` in frame 1 and its End Step runs
// `after`.
SHarnessGame ActivationGame(THarnessAction check, THarnessAction after = nullptr)
{
    SHarnessGame game;
    game.newFormat = false;
    game.sprites = {SHarnessSprite{}};
    const auto firstFrame = [](THarnessAction action) -> THarnessAction {
        return [action](CInstance* self, CInstance* other) {
            if (action != nullptr && CEngineHarness::Current()->Frame() == 1) action(self, other);
        };
    };
    game.objects = {
        {"obj_ctrl", {{EVENT_STEP, 0, firstFrame(check)}, {EVENT_STEP, 2, firstFrame(after)}}},
        {"obj_box", {}, 0},
        {"obj_bare"},
        {"obj_keep", {}, 0},
        {"obj_keep_child", {}, 0},
        {"obj_always", {}, 0},
    };
    game.objects[kKeepChild].parent = kKeep;
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(kCtrl, kCtrlId, kCtrlX, kCtrlX)})};
    return game;
}

void RunFrame(SHarnessGame game, const bool& ran)
{
    CEngineHarness harness(std::move(game));
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.Stop();
    EXPECT_TRUE(ran) << harness.TraceText();
    EXPECT_EQ(harness.ErrorOutput().find("ERROR"), std::string::npos) << harness.ErrorOutput();
}

}  // namespace

// A box that only touches the region's edge is inside it; with inside
// false only the boxes that do not touch it change. The caller, outside,
// is kept by notme.
TEST(Activation, RegionEdgesByBoundingBox)
{
    bool ran = false;
    RunFrame(ActivationGame([&ran](CInstance* self, CInstance*) {
        const struct {
            double x, y;
            bool touches;
        } places[] = {
            {-10, -10, false}, {-9, -9, true},  {50, 50, true},   {100, 100, true},
            {101, 50, false},  {50, 101, false}, {45, -10, false}, {45, -9, true},
        };
        std::vector<CInstance*> boxes;
        for (const auto& p : places) boxes.push_back(Create(kBox, p.x, p.y));
        Call("instance_deactivate_region", self, {0, 0, 100, 100, 1, 0});
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i]->deactivated, places[i].touches) << places[i].x << ", " << places[i].y;
        EXPECT_FALSE(self->deactivated);

        Call("instance_activate_all", self, {});
        Call("instance_deactivate_region", self, {0, 0, 100, 100, 0, 1});
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i]->deactivated, !places[i].touches) << places[i].x << ", " << places[i].y;
        EXPECT_FALSE(self->deactivated) << "notme keeps the caller, outside the region";

        Call("instance_activate_all", self, {});
        Call("instance_deactivate_region", self, {0, 0, 100, 100, 0, 0});
        EXPECT_TRUE(self->deactivated) << "without notme the caller goes too";
        Call("instance_activate_all", self, {});
        EXPECT_EQ(Flags({self, boxes[0], boxes[1]}), "000");
        ran = true;
    }), ran);
}

// Reactivation by region tests instances without sprite or mask by their
// position, edges included, and the others by their box.
TEST(Activation, ActivateRegionByPositionWithoutSprite)
{
    bool ran = false;
    RunFrame(ActivationGame([&ran](CInstance* self, CInstance*) {
        CInstance* corner = Create(kBare, 100, 100);
        CInstance* beyond = Create(kBare, 100.5, 50);
        CInstance* inside = Create(kBare, 50, 50);
        CInstance* box = Create(kBox, 100, 100);  // its box starts on the corner
        CInstance* far = Create(kBox, 150, 150);
        Call("instance_deactivate_all", self, {1});
        EXPECT_EQ(Flags({corner, beyond, inside, box, far, self}), "111110");
        Call("instance_activate_region", self, {0, 0, 100, 100, 1});
        EXPECT_EQ(Flags({corner, beyond, inside, box, far}), "01001");
        Call("instance_deactivate_all", self, {1});
        Call("instance_activate_region", self, {0, 0, 100, 100, 0});
        EXPECT_EQ(Flags({corner, beyond, inside, box, far}), "10110");
        ran = true;
    }), ran);
}

// deactivate_all(true) leaves only the caller active, even when it had
// been deactivated before; activate_object reaches self, ids and objects
// with their descendants.
TEST(Activation, AllAndObjectTargets)
{
    bool ran = false;
    RunFrame(ActivationGame([&ran](CInstance* self, CInstance*) {
        CInstance* keep = Create(kKeep, 0, 0);
        CInstance* child = Create(kKeepChild, 0, 0);
        CInstance* box = Create(kBox, 0, 0);
        Call("instance_deactivate_object", self, {-1});
        EXPECT_TRUE(self->deactivated);
        Call("instance_deactivate_all", self, {1});
        EXPECT_EQ(Flags({self, keep, child, box}), "0111");
        Call("instance_activate_object", self, {kKeep});
        EXPECT_EQ(Flags({keep, child, box}), "001") << "an object reaches its descendants";
        Call("instance_activate_object", self, {double(box->id)});
        EXPECT_EQ(Flags({box}), "0");
        Call("instance_deactivate_all", self, {0});
        EXPECT_EQ(Flags({self, keep, child, box}), "1111");
        Call("instance_activate_object", self, {-1});
        EXPECT_EQ(Flags({self, keep}), "01");
        CallBuiltin("instance_activate_object", self, child, {Real(-2)});
        EXPECT_EQ(Flags({child, box}), "01");
        Call("instance_activate_object", self, {-3});
        EXPECT_EQ(Flags({self, keep, child, box}), "0000");
        Call("instance_deactivate_object", self, {kKeep});
        EXPECT_EQ(Flags({keep, child, box}), "110");
        Call("instance_activate_all", self, {});
        ran = true;
    }), ran);
}

// keep names instances by object (and its descendants) or id: its
// deactivated instances come back and its active ones never go; always
// deactivates its instances wherever they are; the rest go by the region.
// Without the arrays (or with arguments that are no arrays) the call is a
// plain region deactivation.
TEST(Activation, SpecialRegionWithKeepAndAlways)
{
    bool ran = false;
    RunFrame(ActivationGame([&ran](CInstance* self, CInstance* other) {
        CInstance* kept = Create(kKeep, 10, 10);
        CInstance* keptChild = Create(kKeepChild, 20, 20);
        CInstance* keptAsleep = Create(kKeep, 500, 500);
        CInstance* always = Create(kAlways, 500, 500);
        CInstance* boxIn = Create(kBox, 30, 30);
        CInstance* boxOut = Create(kBox, 200, 200);
        CInstance* boxAsleep = Create(kBox, 40, 40);
        Call("instance_deactivate_object", self, {double(keptAsleep->id)});
        Call("instance_deactivate_object", self, {double(boxAsleep->id)});
        const std::initializer_list<const CInstance*> all = {kept,  keptChild, keptAsleep, always,
                                                             boxIn, boxOut,    boxAsleep};
        EXPECT_EQ(Flags(all), "0010001");

        CallBuiltin("instance_deactivate_region_special", self, other,
                    {Real(0), Real(0), Real(100), Real(100), Real(1), Real(0), ArrayOf({kKeep}), ArrayOf({kAlways})});
        EXPECT_EQ(Flags(all), "0001101");

        Call("instance_activate_all", self, {});
        CallBuiltin("instance_deactivate_region_special", self, other,
                    {Real(0), Real(0), Real(100), Real(100), Real(1), Real(0), ArrayOf({double(boxIn->id)}),
                     Real(kAlways)});
        EXPECT_EQ(Flags(all), "1100001") << "keep by id; always given as no array";

        Call("instance_activate_all", self, {});
        Call("instance_deactivate_region_special", self, {0, 0, 100, 100, 1});
        EXPECT_EQ(Flags(all), "1100101") << "five arguments: the region alone";
        EXPECT_FALSE(self->deactivated);
        ran = true;
    }), ran);
}

// The flag changes at once; the instance moves between the room's lists
// only after the stage. An instance deactivated and activated again in one
// stage is queued (once) and stays where it was.
TEST(Activation, ListsChangeAfterTheStage)
{
    bool ran = false;
    std::vector<int32_t> made;
    const auto trace = [](const std::string& line) { CEngineHarness::Current()->Trace(line); };
    const auto lists = [trace](const char* when) {
        trace(std::string(when) + ": active [" + Ids(ActiveIds()) + "] deactivated [" + Ids(DeactivatedIds()) +
              "] queued " + std::to_string(Run_PendingActivations.count));
    };
    SHarnessGame game = ActivationGame(
        [&](CInstance* self, CInstance*) {
            CInstance* a = Create(kBox, 0, 0);
            CInstance* b = Create(kBox, 0, 0);
            CInstance* c = Create(kBox, 0, 0);
            lists("created");
            Call("instance_deactivate_object", self, {double(a->id)});
            Call("instance_deactivate_object", self, {double(b->id)});
            Call("instance_activate_object", self, {double(a->id)});
            trace("flags " + Flags({a, b, c}) + ", b exists " +
                  std::to_string(int32_t(Number(CallBuiltin("instance_exists", self, self, {Real(b->id)})))));
            lists("in the stage");
        },
        [&](CInstance* self, CInstance*) {
            lists("next stage");
            Call("instance_activate_all", self, {});
            lists("activated");
            ran = true;
        });
    CEngineHarness harness(std::move(game));
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.Stop();
    EXPECT_TRUE(ran);
    EngineHarness_ExpectGolden("activation_after_stage", harness.TraceText());
}
