// The world that instance tests build their instances in: an object table,
// sprites and paths made on demand, and every switch instances read put
// back at its default when the test ends. Also runs the Python models of
// tests/Base/oracles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "Object/Object_Class.h"
#include "Path/Path_Main.h"
#include "Room/CollisionTree.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/Oracle.h"

class CInstanceWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Object_Init();
        Sprite_Init();
        Path_FreeAll();
    }

    void TearDown() override
    {
        for (CInstance* instance : m_instances) delete instance;
        m_instances.clear();
        EXPECT_EQ(InstanceIdMap.Count(), 0) << "a test left instances in the id map";
        Object_FreeAll();
        Sprite_Init();
        Path_FreeAll();
        CollisionTreeEnabled = false;
        CollisionRoundBBox = false;
        Run_NewFormat = false;
        Run_CurrentRoom = nullptr;
        Run_PendingObjectChanges.count = Run_PendingDepthChanges.count = Run_PendingActivations.count = 0;
        EXPECT_TRUE(ObjectHeap_Validate());
    }

    // An instance the world deletes at the end unless the test does first
    // (Destroy).
    CInstance* Make(int32_t object, float x, float y, bool addToLists = true)
    {
        auto* instance = new CInstance(m_nextId++, object, addToLists, x, y);
        m_instances.push_back(instance);
        return instance;
    }

    void Destroy(CInstance* instance)
    {
        std::erase(m_instances, instance);
        delete instance;
    }

    static int32_t AddObject(int32_t sprite, int32_t depth = 0, uint32_t flags = kObjectFlagVisible, int32_t mask = -1)
    {
        const int32_t index = Object_Add();
        CObject* object = ObjectTable->Find(index);
        object->sprite = sprite;
        object->depth = depth;
        object->flags = flags;
        object->mask = mask;
        return index;
    }

    // A box-only sprite whose frames span the box given.
    static int32_t AddSprite(const tagZQRECT& box, int32_t xorigin = 0, int32_t yorigin = 0, int32_t frames = 1,
                             bool precise = false, bool rotatedRectangle = false)
    {
        const int32_t index = Sprite_CreateEmpty();
        CSprite* sprite = Sprite_Get(index);
        sprite->bbox = box;
        sprite->width = box.right + 1;
        sprite->height = box.bottom + 1;
        sprite->xorigin = xorigin;
        sprite->yorigin = yorigin;
        sprite->frameCount = frames;
        sprite->precise = precise;
        sprite->rotatedRectangle = rotatedRectangle;
        return index;
    }

    std::vector<CInstance*> m_instances;
    int32_t m_nextId = 100000;
};

// Runs tests/Base/oracles/<model> over the input; answers its printed lines
// as numbers.
inline std::vector<std::vector<double>> Oracle_RunModel(const char* model, const std::string& input)
{
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR "/Base/oracles/") + model);
    std::string out;
    EXPECT_FALSE(script.empty()) << model;
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    std::vector<std::vector<double>> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        lines.emplace_back();
        for (std::string word; words >> word;) lines.back().push_back(strtod(word.c_str(), nullptr));
    }
    return lines;
}
