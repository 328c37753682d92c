// The layer collection of a room against a Python model
// (tests/Room/layer_model.py) over seeded random operations: the layer
// order, layer and element ids, the maps and the element cache after each
// one; and the collection's edge cases one by one.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "support/Oracle.h"

namespace {

// The shared reset before every test starts the id counters at 0.
class LayerCollection : public testing::Test {
protected:
    void TearDown() override { delete m_room; }
    CRoom* m_room = new CRoom();
};

CLayer* At(CRoom* room, int32_t k)
{
    CLayer* layer = room->layers.first;
    for (int32_t i = 0; i < k % room->layers.count; ++i) layer = layer->next;
    return layer;
}

int32_t AddNew(CRoom* room, CLayer* layer)
{
    return Layer_AddElement(room, layer, Layer_NewElement(kLayerElementSprite), false);
}

void Apply(CRoom* room, const std::string& line)
{
    std::istringstream in(line);
    std::string op;
    int32_t a = 0, b = 0;
    in >> op >> a >> b;
    const bool any = room->layers.count > 0;
    if (op == "create") {
        Layer_Create(room, a, b != 0 ? "named" : nullptr);
    } else if (op == "dynamic") {
        Layer_CreateDynamic(room, a);
    } else if (op == "destroy" && any) {
        Layer_Destroy(room, At(room, a)->id);
    } else if (op == "depth" && any) {
        Layer_SetDepth(room, At(room, a), b);
    } else if (op == "add" && any) {
        AddNew(room, At(room, a));
    } else if (op == "addat") {
        CLayerElement* element = Layer_NewElement(kLayerElementSprite);
        if (Layer_AddElementAtDepth(room, a, element, false, b != 0) == -1) Layer_FreeElement(element);
    } else if (op == "remove") {
        Layer_RemoveElement(room, a, b != 0, false);
    } else if (op == "find") {
        Layer_FindElement(room, a);
    }
}

// The state line of the model; every layer and element is also looked up
// through the maps, which must lead back to it.
std::string State(CRoom* room)
{
    std::string text;
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) {
        text += (text.empty() ? "" : ";") + std::to_string(layer->id) + ":" + std::to_string(layer->depth) + ":" +
                (layer->dynamic ? "d" : "n") + ":";
        EXPECT_EQ(Layer_FindById(room, layer->id), layer);
        for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
            text += (e == layer->first ? "" : ",") + std::to_string(e->id);
            CLayerElement** mapped = room->layers.elementMap.Find(e->id);
            EXPECT_TRUE(mapped != nullptr && *mapped == e && e->layer == layer);
        }
    }
    const CLayerElement* cache = room->layers.cache;
    return text + " cache " + std::to_string(cache != nullptr ? cache->id : -1);
}

std::vector<std::string> RandomOperations(uint32_t seed, int32_t count)
{
    std::mt19937 random(seed);
    auto pick = [&random](int32_t n) { return int32_t(random() % uint32_t(n)); };
    const char* ops[] = {"create", "dynamic", "destroy", "depth", "add", "add", "addat", "remove", "find"};
    std::vector<std::string> lines;
    for (int32_t i = 0; i < count; ++i) {
        const std::string op = ops[pick(9)];
        // Few depths, so that equal depths are common.
        const int32_t depth = (pick(5) - 2) * 100;
        int32_t a = pick(8), b = pick(2);
        if (op == "create" || op == "dynamic" || op == "addat") a = depth;
        if (op == "depth") b = depth;
        if (op == "remove" || op == "find") a = pick(i / 2 + 3);
        lines.push_back(op + " " + std::to_string(a) + " " + std::to_string(b));
    }
    return lines;
}

}  // namespace

TEST_F(LayerCollection, MatchesThePythonModelOverRandomOperations)
{
    const std::vector<std::string> ops = RandomOperations(57, 400);
    std::string input;
    for (const std::string& line : ops) input += line + "\n";
    std::string expected;
    const std::string script = "exec(open('" + std::string(TEST_SOURCE_DIR) + "/Room/layer_model.py').read())";
    ASSERT_TRUE(Oracle_RunPython(script, input, &expected)) << expected;
    std::istringstream lines(expected);
    for (const std::string& op : ops) {
        Apply(m_room, op);
        std::string want;
        std::getline(lines, want);
        ASSERT_EQ(State(m_room), want) << "after " << op;
        ASSERT_TRUE(Layer_Validate(m_room)) << "after " << op;
    }
}

TEST_F(LayerCollection, EdgeCases)
{
    CRoom* room = m_room;
    // Equal depths: the later layer comes after the earlier one.
    CLayer* a = Layer_Create(room, 10, "Alpha");
    CLayer* b = Layer_Create(room, 10, nullptr);
    EXPECT_EQ(a->next, b);
    // Names compare without case; unnamed layers never match.
    EXPECT_EQ(Layer_FindByName(room, "ALPHA"), a);
    EXPECT_EQ(Layer_FindByName(room, nullptr), nullptr);
    // Moving to the depth of another layer: from above it goes first,
    // from below last.
    CLayer* c = Layer_Create(room, 20, nullptr);
    Layer_SetDepth(room, c, 10);
    EXPECT_EQ(room->layers.first, c);
    Layer_SetDepth(room, c, 30);
    Layer_SetDepth(room, c, 10);
    Layer_SetDepth(room, a, 5);
    Layer_SetDepth(room, a, 10);
    EXPECT_EQ(room->layers.last, a);

    // With dynamicOnly, a named layer at the depth is passed over and a
    // dynamic one made.
    CLayerElement* e = Layer_NewElement(kLayerElementSprite);
    const int32_t id = Layer_AddElementAtDepth(room, 10, e, false, true);
    ASSERT_NE(id, -1);
    EXPECT_TRUE(e->layer->dynamic);
    EXPECT_EQ(e->layer->depth, 10);
    // Without it and with no layer at the depth, nothing is added.
    CLayerElement* stray = Layer_NewElement(kLayerElementSprite);
    EXPECT_EQ(Layer_AddElementAtDepth(room, 77, stray, false, false), -1);
    EXPECT_EQ(stray->layer, nullptr);
    Layer_FreeElement(stray);

    // The cached element deleted: its id finds nothing any more.
    EXPECT_EQ(Layer_FindElement(room, id), e);
    EXPECT_EQ(room->layers.cache, e);
    const int32_t dynamicId = e->layer->id;
    Layer_RemoveElement(room, id, true, false);
    EXPECT_EQ(room->layers.cache, nullptr);
    EXPECT_EQ(Layer_FindElement(room, id), nullptr);
    EXPECT_EQ(Layer_FindById(room, dynamicId), nullptr);

    // Null rooms, layers and elements change nothing; unknown ids are
    // ignored.
    EXPECT_EQ(Layer_AddElement(nullptr, a, nullptr, false), -1);
    EXPECT_EQ(Layer_AddElement(room, nullptr, nullptr, false), -1);
    Layer_Destroy(room, 999);
    Layer_RemoveElement(room, 999, true, true);
    EXPECT_EQ(Layer_Count(room), 3);

    // Ids only grow: a new element after deletions takes a fresh id.
    EXPECT_EQ(AddNew(room, a), id + 1);
    EXPECT_TRUE(Layer_Validate(room));
}

// A definition whose data layers use ids up to 1,000: the next run-time
// layer gets 1,001 whatever the number of layers.
TEST_F(LayerCollection, RunTimeIdsAboveEveryDataId)
{
    Layer_MaxDataLayerId = 1000;
    EXPECT_EQ(Layer_Create(m_room, 0, nullptr)->id, 1001);
    EXPECT_EQ(Layer_CreateDynamic(m_room, 0)->id, 1002);
}

// Run-time layers never take an id the room holds: not one a restored save
// put past the counter, nor, once a data file used the largest id, any
// other; an id the room holds is not entered twice.
TEST_F(LayerCollection, RunTimeIdsAreNeverHeldTwice)
{
    CLayer* restored = Layer_NewLayer();
    restored->id = 1;
    EXPECT_TRUE(Layer_InsertLayer(m_room, restored));
    EXPECT_NE(Layer_Create(m_room, 0, nullptr)->id, 1);
    Layer_MaxDataLayerId = INT32_MAX;
    for (int32_t i = 0; i < 3; ++i) Layer_Create(m_room, i, nullptr);
    EXPECT_TRUE(Layer_Validate(m_room));
    EXPECT_EQ(m_room->layers.layerMap.Count(), 5);
    // The twin joins the list only, for the room's clearing to free.
    CLayer* twin = Layer_NewLayer();
    twin->id = 1;
    EXPECT_FALSE(Layer_AppendLayer(m_room, twin));
    EXPECT_EQ(Layer_FindById(m_room, 1), restored);
    EXPECT_EQ(m_room->layers.count, 6);
    EXPECT_EQ(m_room->layers.last, twin);
}

// A room without layers never makes its three id maps, yet answers every
// look-up as an empty room; each map is made by its first entry, and a
// cleared room keeps the maps it made.
TEST_F(LayerCollection, IdMapsAreMadeByTheirFirstEntry)
{
    CRoom* room = m_room;
    SRoomLayers& layers = room->layers;
    auto made = [&layers] {
        return std::to_string(layers.layerMap.Made()) + std::to_string(layers.elementMap.Made()) +
               std::to_string(layers.instanceMap.Made());
    };
    EXPECT_EQ(Layer_FindById(room, 0), nullptr);
    EXPECT_EQ(Layer_FindByName(room, "Alpha"), nullptr);
    EXPECT_EQ(Layer_FindElement(room, 0), nullptr);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100000), -1);
    EXPECT_EQ(Layer_Count(room), 0);
    Layer_Destroy(room, 0);
    Layer_RemoveElement(room, 0, true, true);
    Layer_ClearRoomLayers(room);
    EXPECT_TRUE(Layer_Validate(room));
    EXPECT_EQ(layers.layerMap.Count() + layers.elementMap.Count() + layers.instanceMap.Count(), 0);
    EXPECT_EQ(made(), "000") << "look-ups and removals make no map";

    CLayer* layer = Layer_Create(room, 10, "Alpha");
    EXPECT_EQ(made(), "100");
    EXPECT_EQ(Layer_FindById(room, layer->id), layer);
    EXPECT_EQ(Layer_FindElement(room, 0), nullptr);
    const int32_t sprite = AddNew(room, layer);
    EXPECT_EQ(made(), "110");
    const int32_t instanceElement = Layer_AddInstanceIdToLayer(room, layer, 100007);
    EXPECT_EQ(made(), "111");
    EXPECT_EQ(Layer_FindElement(room, sprite)->id, sprite);
    EXPECT_EQ(Layer_FindElement(room, instanceElement)->kind, kLayerElementInstance);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100007), layer->id);
    EXPECT_TRUE(Layer_Validate(room));

    Layer_ClearRoomLayers(room);
    EXPECT_EQ(made(), "111");
    EXPECT_EQ(layers.layerMap.Count() + layers.elementMap.Count() + layers.instanceMap.Count(), 0);
    EXPECT_EQ(Layer_FindById(room, layer->id), nullptr);
    EXPECT_EQ(Layer_FindElement(room, sprite), nullptr);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, 100007), -1);
    EXPECT_TRUE(Layer_Validate(room));
}
