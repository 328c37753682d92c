// The ds_map: maps made from key-value triples, the first value of a
// repeated key winning, and slots of destroyed maps handed out again.
#include <gtest/gtest.h>

#include <string>

#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

TEST(DSMapTest, PairsGiveRealsAndTextsAndARepeatedKeyKeepsItsFirstValue)
{
    const int32_t index = DS_MapCreateFromPairs(3, "n", 2.5, static_cast<const char*>(nullptr), "s", 0.0, "text", "n",
                                                9.0, static_cast<const char*>(nullptr));
    const CDS_Map* map = DS_GetMap(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(map->FindByName("n")->value.real, 2.5);
    EXPECT_EQ(std::string(ScriptValue_GetText(&map->FindByName("s")->value)), "text");
    EXPECT_EQ(map->FindByName("missing"), nullptr);

    EXPECT_TRUE(DS_MapAddString(index, "t", "more"));
    EXPECT_FALSE(DS_MapAddReal(index, "n", 1.0));
    EXPECT_EQ(map->FindByName("n")->value.real, 2.5);

    EXPECT_TRUE(DS_MapDestroy(index));
    EXPECT_EQ(DS_GetMap(index), nullptr);
    EXPECT_FALSE(DS_MapDestroy(index));
    EXPECT_FALSE(DS_MapAddReal(index, "n", 1.0));
    EXPECT_FALSE(DS_MapDestroy(-1));

    const int32_t again = DS_MapCreate();
    EXPECT_EQ(again, index) << "the first empty slot is reused";
    EXPECT_EQ(DS_GetMap(again)->Size(), 0);
    DS_MapDestroy(again);
}

}  // namespace
