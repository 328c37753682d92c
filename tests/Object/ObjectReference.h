// A brute-force model of object inheritance for the object and event-list
// tests: objects as plain records (exists, parent index, the set of
// handlers with code), answered by following parents with a visited set
// and by scanning everything. A generator makes random object graphs of
// up to four levels from a seed and enters the same graph into the
// engine's object table, so each answer of the engine can be held against
// the model's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"

struct SRefObject {
    bool exists = false;
    int32_t parent = -1;
    std::set<std::pair<int32_t, int32_t>> handlers;  // (type, subtype) with code
};

class CObjectReference {
public:
    std::vector<SRefObject> objects;  // by index; every index below the object count

    bool Exists(int32_t i) const { return i >= 0 && i < int32_t(objects.size()) && objects[size_t(i)].exists; }

    // The object and its ancestors, nearest first; ends at a parent index
    // that names nothing or an object met before.
    std::vector<int32_t> Chain(int32_t o) const
    {
        std::vector<int32_t> chain;
        std::set<int32_t> seen;
        for (int32_t at = o; Exists(at) && seen.insert(at).second; at = objects[size_t(at)].parent)
            chain.push_back(at);
        return chain;
    }

    // The object whose own handler answers (type, subtype) for o; -1 none.
    int32_t Holder(int32_t o, int32_t type, int32_t subtype) const
    {
        for (int32_t at : Chain(o))
            if (objects[size_t(at)].handlers.count({type, subtype}) != 0) return at;
        return -1;
    }

    // Holder, with collisions also answered by a handler for an ancestor of
    // the other object, nearest ancestor first.
    int32_t HolderWithFallback(int32_t o, int32_t type, int32_t subtype) const
    {
        const int32_t holder = Holder(o, type, subtype);
        if (holder >= 0 || type != EVENT_COLLISION) return holder;
        const std::vector<int32_t> others = Chain(subtype);
        for (size_t k = 1; k < others.size(); ++k) {
            const int32_t found = Holder(o, EVENT_COLLISION, others[k]);
            if (found >= 0) return found;
        }
        return -1;
    }

    bool HasAncestor(int32_t o, int32_t a) const
    {
        const std::vector<int32_t> chain = Chain(o);
        return std::find(chain.begin() + (chain.empty() ? 0 : 1), chain.end(), a) != chain.end();
    }

    // Every existing object, ascending, that handles (type, subtype).
    std::vector<int32_t> EventList(int32_t type, int32_t subtype) const
    {
        std::vector<int32_t> list;
        for (int32_t o = 0; o < int32_t(objects.size()); ++o)
            if (Exists(o) && Holder(o, type, subtype) >= 0) list.push_back(o);
        return list;
    }

    // (i, j) for every unordered pair once, in the order a scan of i then j
    // meets it first.
    std::vector<std::pair<int32_t, int32_t>> Pairs() const
    {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        std::set<std::pair<int32_t, int32_t>> joined;
        const int32_t n = int32_t(objects.size());
        for (int32_t i = 0; i < n; ++i) {
            if (!Exists(i)) continue;
            for (int32_t j = 0; j < n; ++j)
                if (HolderWithFallback(i, EVENT_COLLISION, j) >= 0 && joined.insert(std::minmax(i, j)).second)
                    pairs.emplace_back(i, j);
        }
        return pairs;
    }
};

// Shape of a generated graph.
struct SGraphShape {
    int32_t objects = 200;
    int32_t levels = 4;
    int32_t handlersPerObject = 6;
    // Of every hundred objects, how many are deleted again (their children
    // then name a missing parent).
    int32_t deletedPercent = 8;
    // The non-collision subtypes handlers use: few, so that inheritance
    // overlaps.
    std::vector<int32_t> subtypes = {0, 1, 2, 5, 64, 77, 128, 200, 255};
};

// Builds a random graph into the engine's (empty) object table and into
// the model. Objects take levels 0 to levels - 1 at random; an object of
// level k > 0 gets a parent of level k - 1. Handlers are random types with
// subtypes from the shape's list (collisions: any object index, deleted
// or not); a few slots are made without code, which is no handler.
inline CObjectReference Reference_Generate(uint32_t seed, const SGraphShape& shape)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int32_t n) { return int32_t(rng() % uint32_t(n)); };
    CObjectReference model;
    model.objects.resize(size_t(shape.objects));
    std::vector<std::vector<int32_t>> byLevel(size_t(shape.levels));
    for (int32_t i = 0; i < shape.objects; ++i) {
        Object_Add();
        model.objects[size_t(i)].exists = true;
        byLevel[size_t(pick(shape.levels))].push_back(i);
    }
    for (size_t level = 1; level < byLevel.size(); ++level) {
        const std::vector<int32_t>& above = byLevel[level - 1];
        for (int32_t i : byLevel[level]) {
            if (above.empty()) continue;
            const int32_t parent = above[size_t(pick(int32_t(above.size())))];
            Object_Get(i)->SetParent(parent);
            model.objects[size_t(i)].parent = parent;
        }
    }
    for (int32_t i = 0; i < shape.objects; ++i) {
        for (int32_t h = 0; h < shape.handlersPerObject; ++h) {
            const int32_t type = pick(kObjectEventTypeCount);
            const int32_t listed = pick(int32_t(shape.subtypes.size()));
            const int32_t subtype = type == EVENT_COLLISION ? pick(shape.objects) : shape.subtypes[size_t(listed)];
            CEvent* event = Object_Get(i)->MakeEvent(type, subtype);
            if (pick(10) == 0) continue;
            if (event->code == nullptr) event->code = new CCode(-1, 0);
            model.objects[size_t(i)].handlers.insert({type, subtype});
        }
    }
    for (int32_t i = 0; i < shape.objects; ++i) {
        if (pick(100) >= shape.deletedPercent) continue;
        Object_Delete(i);
        model.objects[size_t(i)].exists = false;
    }
    return model;
}
