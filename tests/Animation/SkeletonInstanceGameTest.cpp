// Skeleton instances in a running game, through the skeleton built-ins and
// the collision queries: the animation-update and animation events with
// event_data, draw_skeleton reaching no game code, attachments from sprite
// frames, the lists of a record and of files added at run time, and the
// box and precise collisions against a Python geometry model.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Graphics/TexturePages.h"
#include "Room/InstanceGeometry.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"
#include "support/PaintedGame.h"
#include "support/SkeletonTestSprite.h"
#include "support/SpriteChunkWriter.h"

namespace {

// These are positions in the list that Sprites() returns; change the order there and these must
// follow.
constexpr int32_t kSkeletonSprite = 0;
constexpr int32_t kFramesSprite = 1;  // four 8 x 8 frames; only mask 3 is solid

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// The one way the tests call a built-in function. Self may be null for built-ins that need no
// instance, as with sprite_add below.
ScriptValue Call(CInstance* self, const char* name, std::vector<ScriptValue> args = {})
{
    return PaintedGame_Call(self, name, std::move(args));
}

double Number(CInstance* self, const char* name, std::vector<ScriptValue> args = {})
{
    ScriptValue result = Call(self, name, std::move(args));
    return ScriptValue_ToReal(&result);
}

double Variable(const CEngineHarness& harness, const char* name, int32_t id)
{
    ScriptValue value = harness.BuiltinVariable(name, id);
    return ScriptValue_ToReal(&value);
}

// Event callbacks are written before the harness exists, so they cannot capture it and go through
// the current one instead.
void Trace(const std::string& line)
{
    CEngineHarness::Current()->Trace(line);
}

// The skeleton sprite as a kind-2 record; the frames sprite precise with
// its four masks.
std::vector<SHarnessSprite> Sprites()
{
    const STestSkeletonParts parts = TestSkeletonParts();
    SHarnessSprite skeleton;
    // The parts are captured by value, because the callback is stored in the sprite and can run
    // after this function has returned.
    skeleton.written = [parts](SSpriteRecordFields* record) {
        SetSkeletonBlob(record, parts.json, parts.atlas, parts.png, 64, 64);
        record->collisionKind = 1;
    };
    SHarnessSprite frames;
    frames.width = 8;
    frames.height = 8;
    frames.frames = 4;
    frames.written = [](SSpriteRecordFields* record) {
        // Each mask holds 8 x 8 = 64 bytes, one for each pixel. With only the last one solid, a
        // precise hit shows that frame 3 was the one tested.
        record->collisionKind = 1;
        record->masks = {std::vector<uint8_t>(64, 0), std::vector<uint8_t>(64, 0), std::vector<uint8_t>(64, 0),
                         std::vector<uint8_t>(64, 1)};
    };
    return {skeleton, frames};
}

// An object's place in the list is its index, which HarnessPlaced and Instances() take as their
// first argument. The game always has the same two sprites and a single room.
SHarnessGame Game(std::vector<SHarnessObject> objects, std::vector<SHarnessInstance> placed)
{
    SHarnessGame game;
    game.newFormat = false;
    game.sprites = Sprites();
    game.objects = std::move(objects);
    game.rooms = {HarnessRoom("room", std::move(placed))};
    return game;
}

// A sprite of -1 gives an object without one.
SHarnessObject Object(const std::string& name, int32_t sprite, std::vector<SHarnessEvent> events = {})
{
    SHarnessObject object;
    object.name = name;
    object.sprite = sprite;
    object.events = std::move(events);
    return object;
}

// The elements of a one-row result array.
std::vector<ScriptValue*> Elements(ScriptValue* value)
{
    // The number of elements found so far is also the next index to ask for, and the first null
    // ends the walk. The pointers lead into the array, so the value must outlive the list.
    std::vector<ScriptValue*> elements;
    while (ScriptValue* element = Array_ElementOrNull(value, int32_t(elements.size()))) elements.push_back(element);
    return elements;
}

// Each element is followed by a space, so an empty string shows as two spaces in a row. Numbers
// are printed with the stream's six digits, which makes a single-precision 10.4 read as "10.4" and
// not 10.3999996.
std::string ArrayText(ScriptValue value)
{
    std::ostringstream out;
    for (ScriptValue* element : Elements(&value)) {
        if (element->Kind() == KIND_STRING)
            out << ScriptValue_GetText(element) << " ";
        else
            out << ScriptValue_ToReal(element) << " ";
    }
    return out.str();
}

// The numbers of a result array from `first` on, as JSON list items.
std::string JsonNumbers(ScriptValue value, size_t first)
{
    std::string out;
    const std::vector<ScriptValue*> elements = Elements(&value);
    for (size_t i = first; i < elements.size(); ++i) {
        char number[32];
        // Nine significant digits are enough to restore any single-precision value exactly, so the
        // model calculates with the same numbers as the runtime.
        snprintf(number, sizeof number, "%.9g", ScriptValue_ToReal(elements[i]));
        out += (i > first ? "," : "") + std::string(number);
    }
    return out;
}

}  // namespace

// Other event 58 after the animation is applied and before world
// transforms (a bone set there shows in that pose); Other event 59 with
// event_data, the map gone and -1 after; draw_skeleton's events reach
// nobody.
TEST(SkeletonInstanceGame, AnimationEventsReachTheInstanceDrawingItself)
{
    // Static, so that the callback can set it without a capture and the test can look the map up
    // again once the event is over.
    static int32_t s_map = -1;
    // The map is destroyed as soon as the call returns, so the bone's new angle has to be taken
    // over during the call.
    SHarnessEvent update{EVENT_OTHER, 58, [](CInstance* self, CInstance*) {
        const int32_t map = DS_MapCreate();
        DS_MapAddReal(map, "angle", 33);
        Call(self, "skeleton_bone_state_set", {Text("arm"), ScriptValue::FromReal(map)});
        DS_MapDestroy(map);
    }};
    SHarnessEvent fired{EVENT_OTHER, 59, [](CInstance*, CInstance*) {
        // The map is only there while the event runs, so its contents are written to the trace
        // here and compared after the steps.
        s_map = Variable_EventDataMap;
        CDS_Map* map = DS_FindMap(s_map);
        ASSERT_NE(map, nullptr);
        std::ostringstream line;
        for (const char* key : {"name", "track", "integer", "float", "string"}) {
            ScriptValue* value = map->FindValue(key);
            ASSERT_NE(value, nullptr) << key;
            const bool text = value->Kind() == KIND_STRING;
            // std::to_string prints six decimals, which is why the expected line has 7.000000 for
            // the integer 7.
            line << key << "=" << (text ? ScriptValue_GetText(value) : std::to_string(ScriptValue_ToReal(value)))
                 << " ";
        }
        Trace(line.str());
    }};
    // A second object draws the same sprite and animation by hand. It listens for event 59 too, so
    // an event raised by draw_skeleton would leave "drawer heard" in the trace.
    SHarnessEvent drawOther{EVENT_DRAW, 0, [](CInstance* self, CInstance*) {
        Call(self, "draw_skeleton", {ScriptValue::FromReal(kSkeletonSprite), Text("walk"), Text(""),
                                     ScriptValue::FromReal(20), ScriptValue::FromReal(300), ScriptValue::FromReal(300),
                                     ScriptValue::FromReal(1), ScriptValue::FromReal(1), ScriptValue::FromReal(0),
                                     ScriptValue::FromReal(0xFFFFFF), ScriptValue::FromReal(1)});
    }};
    SHarnessEvent drawerHeard{EVENT_OTHER, 59, [](CInstance*, CInstance*) { Trace("drawer heard"); }};
    // obj_skel is object 0 and obj_drawer object 1, each placed once; the drawer has no sprite, so
    // the only skeleton it shows is the one it draws itself.
    CEngineHarness harness(Game({Object("obj_skel", kSkeletonSprite, {update, fired}),
                                 Object("obj_drawer", -1, {drawOther, drawerHeard})},
                                {HarnessPlaced(0, 100001, 100, 100), HarnessPlaced(1, 100002)}));
    ASSERT_TRUE(harness.Booted());
    harness.Step(4);
    CInstance* skel = harness.Instances(0).at(0);
    const Skeleton* skeleton = skel->GetSkeletonInstance()->GetSkeleton();
    // The angle is read from the applied rotation, the value the pose was built with. Had event 58
    // come before the animation was applied, the animation could have overwritten it.
    EXPECT_FLOAT_EQ(Skeleton_FindBone(skeleton, "arm")->appliedRotation, 33.0f) << "the bone set in event 58 is in that frame's pose";
    // Twenty steps in all must bring the event exactly once: none would mean it was missed, two
    // that it was repeated.
    harness.Step(16);
    const std::vector<std::string> events = EngineHarness_Lines(harness.TraceLines(), "name=");
    ASSERT_EQ(events.size(), 1u) << harness.TraceText();
    EXPECT_EQ(events[0], "name=step track=0.000000 integer=7.000000 float=2.500000 string=left ");
    EXPECT_EQ(EngineHarness_Lines(harness.TraceLines(), "drawer heard").size(), 0u) << harness.TraceText();
    EXPECT_EQ(Variable_EventDataMap, -1);
    EXPECT_EQ(DS_FindMap(s_map), nullptr) << "the event's map is destroyed";
    // The frame count is asked for twice, through the built-in and through image_number, and the
    // two must agree on 30.
    EXPECT_EQ(Number(skel, "skeleton_animation_get_frames", {Text("walk")}), 30);
    EXPECT_EQ(Variable(harness, "image_number", 100001), 30);
}

// skeleton_attachment_create from image 5 of a four-frame sprite takes
// frame 1 and reads back in place; a written record and the same three
// files added at run time list the same animations, skins and slots.
TEST(SkeletonInstanceGame, AttachmentsAndListsThroughTheBuiltins)
{
    const STestSkeletonParts parts = TestSkeletonParts();
    SHarnessGame game = Game({Object("obj_skel", kSkeletonSprite)}, {HarnessPlaced(0, 100001, 100, 100)});
    // The same three parts that fill the sprite record are also laid out as files. The image is
    // copied by its range of bytes, since a zero byte would cut it short if it were taken as C
    // text.
    game.boot.saveFiles = {{"hero.atlas", parts.atlas},
                           {"hero.json", parts.json},
                           {"skel.png", std::string(parts.png.begin(), parts.png.end())}};
    CEngineHarness harness(std::move(game));
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    CInstance* skel = harness.Instances(0).at(0);
    ASSERT_NE(skel->GetSkeletonInstance(), nullptr);
    // Image 5 wraps to 5 mod 4 = 1. The result 1 reports that the attachment was made; it can then
    // be used by the name "made".
    EXPECT_EQ(Number(skel, "skeleton_attachment_create",
                     {Text("made"), ScriptValue::FromReal(kFramesSprite), ScriptValue::FromReal(5),
                      ScriptValue::FromReal(0), ScriptValue::FromReal(0), ScriptValue::FromReal(1),
                      ScriptValue::FromReal(1), ScriptValue::FromReal(0)}),
              1);
    Call(skel, "skeleton_attachment_set", {Text("empty"), Text("made")});
    ScriptValue name = Call(skel, "skeleton_attachment_get", {Text("empty"), Text("")});
    EXPECT_STREQ(ScriptValue_GetText(&name), "made") << harness.ErrorOutput();
    const Slot* slot = Skeleton_FindSlot(skel->GetSkeletonInstance()->GetSkeleton(), "empty");
    ASSERT_NE(slot->attachment, nullptr);
    // The cast relies on the attachment having been made from a sprite frame, which gives a
    // region. Frame 1 starts one frame width, 8 pixels, into the page, and uScale turns pixels
    // into texture coordinates, so the check holds for any page width.
    EXPECT_FLOAT_EQ(static_cast<const RegionAttachment*>(slot->attachment)->rendererObject->u,
                    8.0f * Texture_GetEntry(static_cast<const RegionAttachment*>(slot->attachment)
                                                ->rendererObject->page->rendererObject)
                               ->uScale)
        << "frame 1 lies 8 pixels along the page";

    // No instance is involved, and only the JSON file is named in the call. A negative result
    // means that the sprite could not be added.
    const int32_t added = int32_t(Number(nullptr, "sprite_add",
                                         {Text("hero.json"), ScriptValue::FromReal(1), ScriptValue::FromReal(0),
                                          ScriptValue::FromReal(0), ScriptValue::FromReal(0),
                                          ScriptValue::FromReal(0)}));
    ASSERT_GE(added, 0) << harness.DebugOutput();
    // Puts the three listings of a sprite into one line of text, each closed by a bar, so that two
    // sprites can be compared with a single check.
    auto listing = [&](int32_t sprite) {
        std::string out;
        for (const char* builtin : {"skeleton_animation_list", "skeleton_skin_list", "skeleton_slot_data"}) {
            const int32_t list = DS_CreateList();
            Call(nullptr, builtin, {ScriptValue::FromReal(sprite), ScriptValue::FromReal(list)});
            CDS_List* entries = DS_FindList(list);
            for (int32_t i = 0; i < entries->Size(); ++i) {
                ScriptValue value = *entries->GetItem(i);
                // Animations and skins are listed as plain strings, while each slot entry is the
                // id of a map that has to be looked up for its fields.
                if (value.Kind() == KIND_STRING) {
                    out += std::string(ScriptValue_GetText(&value)) + " ";
                    continue;
                }
                CDS_Map* map = DS_FindMap(int32_t(ScriptValue_ToReal(&value)));
                for (const char* key : {"name", "bone", "attachment"})
                    out += std::string(ScriptValue_GetText(map->FindValue(key))) + " ";
            }
            out += "| ";
        }
        return out;
    };
    const std::string fromRecord = listing(kSkeletonSprite);
    // After the second bar the words come in threes of slot, bone and attachment: "arm arm hand"
    // is slot arm on bone arm showing hand. The slot "empty" still lists (none) although the
    // instance now shows "made" there, as the listing is asked of the sprite and not of the
    // instance.
    EXPECT_EQ(fromRecord, "walk idle | default alt | body root body arm arm hand hit root hitbox trail root trail "
                          "empty root (none) | ");
    EXPECT_EQ(listing(added), fromRecord);
}

// ------------------------------------------------------------ collisions

namespace {

// The geometry model: the polygon's even-odd rule and edge crossings in
// single precision, the rectangle as its diagonal then its edges, and the
// ellipse's pixel scan over the skeleton's box.
const char* const kGeometryModel = R"(
import json, math, sys
import numpy as np
f = np.float32
d = json.load(open(sys.argv[1]))
np.seterr(all='ignore')
def contains(P, x, y):
    x, y = f(x), f(y)
    inside, n = False, len(P)
    px, py = P[n - 2], P[n - 1]
    for i in range(0, n, 2):
        vx, vy = P[i], P[i + 1]
        if ((vy < y and py >= y) or (py < y and vy >= y)) and vx + (px - vx) * ((y - vy) / (py - vy)) < x:
            inside = not inside
        px, py = vx, vy
    return inside
def between(v, a, b):
    return a <= v <= b if a <= b else b <= v <= a
def crosses(P, x1, y1, x2, y2):
    x1, y1, x2, y2 = f(x1), f(y1), f(x2), f(y2)
    w12, h12, det1 = x1 - x2, y1 - y2, x1 * y2 - y1 * x2
    n = len(P)
    x3, y3 = P[n - 2], P[n - 1]
    for i in range(0, n, 2):
        x4, y4 = P[i], P[i + 1]
        det2, w34, h34 = x3 * y4 - y3 * x4, x3 - x4, y3 - y4
        det3 = w12 * h34 - h12 * w34
        x = (det1 * w34 - w12 * det2) / det3
        if between(x, x3, x4) and between(x, x1, x2):
            y = (det1 * h34 - h12 * det2) / det3
            if between(y, y3, y4) and between(y, y1, y2):
                return True
        x3, y3 = x4, y4
    return False
def rectangle(P, x1, y1, x2, y2):
    sides = ((x1, y1, x2, y2), (x1, y1, x2, y1), (x2, y1, x2, y2), (x2, y2, x1, y2), (x1, y2, x1, y1))
    return any(crosses(P, *s) for s in sides)
def ellipse(P, s, l, t, r, b):
    x, y, xs, ys, ang = (f(v) for v in (s['x'], s['y'], s['xscale'], s['yscale'], s['angle']))
    minx, miny, maxx, maxy = (f(v) for v in s['box'])
    cx, cy = f(math.trunc((l + r) / 2)), f(math.trunc((t + b) / 2))
    rx, ry = f(math.trunc((r - l) / 2)), f(math.trunc((b - t) / 2))
    w, h, ox, oy = maxx - minx, maxy - miny, x - minx, y - miny
    plain = xs == 1 and ys == 1 and abs(ang) < f(0.0001)
    bx, by = math.trunc(float(x - f(0.5) - ox)), math.trunc(float(y - f(0.5) - oy))
    a = -ang * f(0.017453292)
    sn, cs = np.sin(a), np.cos(a)
    for i in range(math.trunc(float(max(f(l), minx))), math.trunc(float(min(f(r), maxx))) + 1):
        for j in range(math.trunc(float(max(f(t), miny))), math.trunc(float(min(f(b), maxy))) + 1):
            fi, fj = f(i), f(j)
            ex, ey = (fi - cx) / rx, (fj - cy) / ry
            if ex * ex + ey * ey > 1:
                continue
            if plain:
                ok = 0 <= i - bx < w and 0 <= j - by < h
            else:
                u = math.floor(((fj - y) * sn + (fi - x) * cs) / xs + ox)
                v = math.floor(((fj - y) * cs - (fi - x) * sn) / ys + oy)
                ok = 0 <= u < w and 0 <= v < h
            if ok and contains(P, fi, fj):
                return True
    return False
for q in d['queries']:
    P = [f(v) for v in d['skeletons'][q['on']]['polygon']]
    s = d['skeletons'][q['on']]
    k, a = q['kind'], q['args']
    r = {'point': lambda: contains(P, *a), 'line': lambda: crosses(P, *a), 'rectangle': lambda: rectangle(P, *a),
         'ellipse': lambda: ellipse(P, s, *a)}[k]()
    print(1 if r else 0)
)";

// One question put to both sides. On is 0 for plain and 1 for turned, which is also the order of
// the skeletons in the JSON. Kind has to be one of the four words the model knows, and a point
// uses just the first two numbers.
struct SQuery {
    int32_t on;  // the skeleton instance
    const char* kind;
    float a[4];
};

}  // namespace

// Poses the skeletons, reads their polygons and boxes back through the built-ins and gives those
// to the Python model together with a table of queries. The runtime's own collision calls must
// then give the same answers. After that come cases with fixed answers, against sprite masks and
// between skeletons.
TEST(SkeletonInstanceGame, BoxesAndPreciseCollisionsFollowTheGeometryModel)
{
    // With the speed at 0 the images do not advance, so the poses stay as read and the frame set
    // by hand later on is the one tested.
    SHarnessEvent still{EVENT_CREATE, 0, [](CInstance* self, CInstance*) { self->image_speed = 0; }};
    CEngineHarness harness(Game({Object("obj_skel", kSkeletonSprite, {still}),
                                 Object("obj_frames", kFramesSprite, {still})},
                                {HarnessPlaced(0, 100001), HarnessPlaced(0, 100002), HarnessPlaced(0, 100003),
                                 HarnessPlaced(1, 100004)}));
    ASSERT_TRUE(harness.Booted());
    std::vector<CInstance*> skeletons = harness.Instances(0);
    ASSERT_EQ(skeletons.size(), 3u);
    CInstance* plain = skeletons[0];
    CInstance* turned = skeletons[1];
    CInstance* far = skeletons[2];
    CInstance* frames = harness.Instances(1).at(0);
    // The hit box reaches 5.1 to each side of x, so 15.5 puts its edges at 10.4 and 20.6. Both are
    // fractions, which lets the rounding outward be seen.
    plain->SetPosition(15.5f, 50.0f);
    turned->SetPosition(100.0f, 100.0f);
    // The angle and the stretch send the ellipse queries on this instance through the model's
    // rotated branch, while plain takes the unrotated one.
    turned->SetImageAngle(30);
    turned->SetImageXScale(1.5f);
    far->SetPosition(400.0f, 400.0f);
    frames->SetPosition(14.0f, 47.0f);
    // The game runs one step with the new positions before the boxes and polygons are read.
    harness.Step(1);

    // The box of a hit box from 10.4 to 20.6 across is 10 to 21.
    EXPECT_EQ(Variable(harness, "bbox_left", 100001), 10);
    EXPECT_EQ(Variable(harness, "bbox_right", 100001), 21);
    EXPECT_EQ(Number(plain, "skeleton_get_num_bounds"), 1);
    const std::string bounds = ArrayText(Call(plain, "skeleton_get_bounds", {ScriptValue::FromReal(0)}));
    // The result starts with the number of corners and the box's name; the coordinates follow.
    EXPECT_EQ(bounds.substr(0, 9), "4 hitbox ");
    // With one box the valid index is 0 alone. Index 1 gives a count of 0 and an empty name, hence
    // the two spaces.
    EXPECT_EQ(ArrayText(Call(plain, "skeleton_get_bounds", {ScriptValue::FromReal(1)})), "0  ")
        << "an index equal to the count has no box";
    // This built-in gives the bounds unrounded, 10.4, where bbox_left gave 10.
    EXPECT_EQ(ArrayText(Call(plain, "skeleton_get_minmax")).substr(0, 5), "10.4 ");

    std::string skeletonJson;
    // The far skeleton is left out, as no query asks about it.
    for (CInstance* instance : {plain, turned}) {
        // Skips the corner count and the name, leaving only the coordinates.
        const std::string polygon = JsonNumbers(Call(instance, "skeleton_get_bounds", {ScriptValue::FromReal(0)}), 2);
        const std::string minmax = JsonNumbers(Call(instance, "skeleton_get_minmax"), 0);
        char head[200];
        snprintf(head, sizeof head, "{\"x\":%.9g,\"y\":%.9g,\"xscale\":%.9g,\"yscale\":%.9g,\"angle\":%.9g,",
                 instance->x, instance->y, instance->image_xscale, instance->image_yscale, instance->image_angle);
        skeletonJson += (skeletonJson.empty() ? "" : ",") + std::string(head) + "\"polygon\":[" + polygon +
                        "],\"box\":[" + minmax + "]}";
    }
    // Hits and near misses are mixed for each kind. The point at x 21, for one, lies inside the
    // rounded box but beyond the true edge at 20.6, so a test of the rounded box alone would give
    // the wrong answer.
    const SQuery queries[] = {
        {0, "point", {15, 49}},       {0, "point", {11, 45}},        {0, "point", {20, 53}},
        {0, "point", {21, 50}},       {0, "point", {15, 56}},        {0, "point", {12.5f, 44.5f}},
        {0, "line", {12, 40, 18, 60}}, {0, "line", {11, 41, 11, 43}}, {0, "line", {14, 47, 16, 48}},
        {0, "rectangle", {0, 40, 30, 58}}, {0, "rectangle", {0, 30, 30, 300}}, {0, "rectangle", {12, 30, 14, 60}},
        {0, "ellipse", {5, 40, 14, 52}}, {0, "ellipse", {0, 0, 9, 9}},  {0, "ellipse", {18, 52, 30, 62}},
        {1, "point", {100, 100}},     {1, "point", {108, 95}},       {1, "ellipse", {90, 90, 96, 97}},
        {1, "ellipse", {104, 92, 112, 99}}, {1, "ellipse", {80, 80, 89, 88}}, {1, "rectangle", {93, 90, 110, 110}},
    };
    std::string queryJson;
    for (const SQuery& q : queries) {
        // The model unpacks the arguments by position, so a point must be sent with exactly two.
        const int32_t count = std::string(q.kind) == "point" ? 2 : 4;
        queryJson += std::string(queryJson.empty() ? "" : ",") + "{\"on\":" + std::to_string(q.on) +
                     ",\"kind\":\"" + q.kind + "\",\"args\":[";
        for (int32_t i = 0; i < count; ++i) {
            char number[32];
            snprintf(number, sizeof number, "%s%.9g", i > 0 ? "," : "", q.a[i]);
            queryJson += number;
        }
        queryJson += "]}";
    }
    std::string out;
    const std::string input = "{\"skeletons\":[" + skeletonJson + "],\"queries\":[" + queryJson + "]}";
    ASSERT_TRUE(Oracle_RunPython(kGeometryModel, input, &out))
        << out;
    std::istringstream answers(out);
    int32_t hits = 0;
    for (const SQuery& q : queries) {
        // Answers are read in the order the queries were sent. If the model printed too few,
        // expected stays at -1, which matches neither 0 nor 1 and fails the comparison.
        int expected = -1;
        answers >> expected;
        CInstance* on = q.on == 0 ? plain : turned;
        const std::string kind = q.kind;
        // The first argument asks for the precise test rather than the box. Every kind not named
        // here goes to the ellipse, so a new one needs a branch of its own.
        const bool got = kind == "point"       ? on->CollisionPoint(true, q.a[0], q.a[1])
                         : kind == "line"      ? on->CollisionLine(true, q.a[0], q.a[1], q.a[2], q.a[3])
                         : kind == "rectangle" ? on->CollisionRectangle(true, q.a[0], q.a[1], q.a[2], q.a[3])
                                               : on->CollisionEllipse(true, q.a[0], q.a[1], q.a[2], q.a[3]);
        EXPECT_EQ(int(got), expected) << kind << " on " << q.on << ": " << q.a[0] << "," << q.a[1] << "," << q.a[2]
                                      << "," << q.a[3];
        hits += got ? 1 : 0;
    }
    EXPECT_GT(hits, 5) << "the table must hold hits as well as misses";
    // A rectangle is tested by its diagonal and edges, not its area. This one's diagonal is
    // already at y 123.6 when x reaches 10.4, far below the skeleton, and no edge comes near. In
    // the next check the diagonal is at y 49.3 when x is 15.5, right by the skeleton's position.
    EXPECT_FALSE(plain->CollisionRectangle(true, 0, 30, 30, 300)) << "a skeleton wholly inside is not found";
    EXPECT_TRUE(plain->CollisionRectangle(true, 0, 40, 30, 58)) << "the diagonal alone crosses";

    // Against a sprite's masks: frame -1 of four masks is mask 3, the
    // solid one; frame 0 is empty.
    frames->image_index = -1;
    EXPECT_TRUE(Collision_Instance(plain, frames, true));
    frames->image_index = 0;
    EXPECT_FALSE(Collision_Instance(plain, frames, true));
    // The same empty mask now counts as a hit, because without the precise test only the boxes are
    // compared.
    EXPECT_TRUE(Collision_Instance(plain, frames, false)) << "the boxes meet";

    // Skeleton against skeleton: edges that cross, then far apart.
    turned->SetPosition(20.0f, 50.0f);
    EXPECT_TRUE(Collision_Instance(plain, turned, true));
    EXPECT_FALSE(Collision_Instance(plain, far, true));
}
