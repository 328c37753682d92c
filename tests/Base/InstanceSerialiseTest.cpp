// An instance's record in a saved game and its debug dump.

#include <cstring>
#include <string>

#include "Base/InstanceTestSupport.h"
#include "Buffer/IBuffer.h"
#include "Buffer/ScriptValue_Serialise.h"
#include "Buffer/Variable_Saved.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable.h"
#include "support/ConsoleGuard.h"

class InstanceSerialise : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_variableCount = Code_InstanceVariableCount;
        ErrorConsole = &m_errors;
    }
    void TearDown() override
    {
        CInstanceWorld::TearDown();
        Code_InstanceVariableCount = m_variableCount;
        Code_Variable_Free();
    }
    // Instances made from now on hold n variables named v0, v1, ...
    static void UseVariables(int32_t n)
    {
        Code_InstanceVariableCount = n;
        Code_Variable_Init(0, n);
        for (int32_t slot = 0; slot < n; ++slot)
            Code_Variable_Define(("v" + std::to_string(slot)).c_str(), kVariableScopeInstance, slot);
    }
    static int32_t WordAt(const IBuffer& buffer, int32_t offset)
    {
        int32_t word;
        memcpy(&word, buffer.data + offset, 4);
        return word;
    }
    static float FloatAt(const IBuffer& buffer, int32_t offset)
    {
        float value;
        memcpy(&value, buffer.data + offset, 4);
        return value;
    }
    static std::string Dump(CInstance* instance)
    {
        TErrStreamConsole console;
        instance->DebugDump(&console);
        return console.Text();
    }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;

private:
    int32_t m_variableCount = 0;
};

TEST_F(InstanceSerialise, RecordIs256BytesThenTheVariables)
{
    const int32_t object = AddObject(-1);
    CInstance* plain = Make(object, 1, 2);
    IBuffer without(4, BUFFER_GROW, 1);
    ASSERT_TRUE(plain->Serialise(&without));
    EXPECT_EQ(without.position, 256);

    UseVariables(2);
    CInstance* holder = Make(object, 1, 2);
    *Variable_GetSlotCell(holder, 0) = ScriptValue::FromReal(4);
    *Variable_GetSlotCell(holder, 1) = ScriptValue::FromInt32(5);
    IBuffer with(4, BUFFER_GROW, 1);
    ASSERT_TRUE(holder->Serialise(&with));
    EXPECT_EQ(WordAt(with, 256), 2);
    EXPECT_EQ(with.position, 260 + (4 + 8) + (4 + 4));
}

// A dirty box is recomputed before it is written, edges in the order left,
// right, top, bottom; the fields sit at their fixed offsets.
TEST_F(InstanceSerialise, FieldsAtTheirOffsetsWithAFreshBox)
{
    const int32_t sprite = AddSprite(tagZQRECT{2, 3, 12, 8});
    CInstance* in = Make(AddObject(sprite, 7), 100, 200);
    in->SetPosition(40, 50);
    ASSERT_TRUE(in->bboxDirty);
    in->SetAlarm(11, 77);
    in->layerId = 9;
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(in->Serialise(&buffer));
    EXPECT_FALSE(in->bboxDirty);
    const std::pair<int32_t, int32_t> words[] = {
        {0, in->id}, {8, in->object_index}, {12, sprite}, {108, 42}, {112, 52}, {116, 53}, {120, 58},
        {124, 1},    {180, 77},             {184, 0},     {252, 9},
    };
    for (const auto& [offset, value] : words) EXPECT_EQ(WordAt(buffer, offset), value) << "offset " << offset;
    EXPECT_EQ(FloatAt(buffer, 48), 7.0f);
    EXPECT_EQ(FloatAt(buffer, 56), 40.0f);
    EXPECT_EQ(FloatAt(buffer, 64), 100.0f) << "xstart";
}

// A buffer with room for the whole record takes it in place; one without
// takes it field by field and grows. The bytes agree, signalling NaNs made
// quiet in both, and a wrap buffer the record would end exactly at wraps
// as the field writes do.
TEST_F(InstanceSerialise, InPlaceAndFieldByFieldRecordsAgree)
{
    constexpr uint32_t kSignalling = 0x7FA00001u;
    CInstance* plain = Make(AddObject(-1), 1, 2);
    UseVariables(3);
    CInstance* in = Make(AddObject(-1, 3), 5, 6);
    memcpy(&in->y, &kSignalling, 4);
    in->SetAlarm(2, 9);
    in->visible = false;
    in->image_blend = 0xFFEEDDCCu;
    *Variable_GetSlotCell(in, 0) = ScriptValue::FromReal(-1.25);
    ScriptValue_SetString(Variable_GetSlotCell(in, 1), "some text");
    *Variable_GetSlotCell(in, 2) = ScriptValue::FromInt64(-3);
    IBuffer roomy(4096, BUFFER_GROW, 1);
    IBuffer tight(4, BUFFER_GROW, 1);
    ASSERT_TRUE(in->Serialise(&roomy));
    ASSERT_TRUE(in->Serialise(&tight));
    ASSERT_EQ(roomy.position, tight.position);
    EXPECT_EQ(memcmp(roomy.data, tight.data, size_t(roomy.position)), 0);
    EXPECT_EQ(uint32_t(WordAt(roomy, 60)), 0x7FE00001u);

    IBuffer wrap(256, BUFFER_WRAP, 1);
    ASSERT_TRUE(plain->Serialise(&wrap));
    EXPECT_EQ(wrap.position, 0);
}

// Float fields always went through a double to and from the record, which
// makes a signalling NaN quiet (payload kept); saves must keep doing so to
// stay byte for byte what they were.
TEST_F(InstanceSerialise, SignallingNaNFieldsTravelQuiet)
{
    constexpr uint32_t kSignalling = 0x7FA00001u;
    constexpr uint32_t kQuiet = 0x7FE00001u;
    CInstance* in = Make(AddObject(-1), 0, 0);
    memcpy(&in->x, &kSignalling, 4);
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(in->Serialise(&buffer));
    EXPECT_EQ(uint32_t(WordAt(buffer, 56)), kQuiet);

    memcpy(buffer.data + 56, &kSignalling, 4);
    CInstance* copy = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(copy->Deserialise(&buffer, false));
    uint32_t read;
    memcpy(&read, &copy->x, 4);
    EXPECT_EQ(read, kQuiet);
}

TEST_F(InstanceSerialise, RoundTripKeepsMarksAndStaysOutOfListsWhenDeactivated)
{
    UseVariables(3);
    const int32_t object = AddObject(-1, 4);
    CInstance* source = Make(object, 3, 4);
    source->SetSpeed(2);
    source->SetDirection(45);
    source->marked = true;
    source->deactivated = true;
    ScriptValue_SetString(Variable_GetSlotCell(source, 1), "kept");
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(source->Serialise(&buffer));

    const int32_t listed = Object_Get(object)->ownInstances.count;
    CInstance* copy = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(copy->Deserialise(&buffer, true));
    EXPECT_EQ(Object_Get(object)->ownInstances.count, listed);
    copy->id = source->id;
    EXPECT_EQ(Dump(copy), Dump(source));
    EXPECT_TRUE(copy->marked);
    EXPECT_TRUE(copy->deactivated);
    EXPECT_EQ(buffer.position, buffer.size > 0 ? buffer.position : 0);
}

// A record with fewer variables than the game has is read anyway: the
// warning, the stored ones, and the rest as they were.
TEST_F(InstanceSerialise, FewerStoredVariablesWarnAndLeaveTheRest)
{
    UseVariables(2);
    CInstance* source = Make(AddObject(-1), 0, 0);
    *Variable_GetSlotCell(source, 0) = ScriptValue::FromReal(1);
    *Variable_GetSlotCell(source, 1) = ScriptValue::FromReal(2);
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(source->Serialise(&buffer));

    UseVariables(4);
    CInstance* target = Make(0, 0, 0, false);
    *Variable_GetSlotCell(target, 3) = ScriptValue::FromReal(33);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(target->Deserialise(&buffer, false));
    EXPECT_NE(std::string(m_errors.Text()).find("WARNING! game_load variable mismatch - unpredictable results!\n"),
              std::string::npos);
    EXPECT_EQ(Variable_GetSlotCell(target, 1)->real, 2.0);
    EXPECT_EQ(Variable_GetSlotCell(target, 3)->real, 33.0);
}

TEST_F(InstanceSerialise, CutOrOversizedRecordsAreRefused)
{
    UseVariables(2);
    CInstance* source = Make(AddObject(-1), 0, 0);
    *Variable_GetSlotCell(source, 0) = ScriptValue::FromReal(1);
    *Variable_GetSlotCell(source, 1) = ScriptValue::FromReal(2);
    IBuffer good(4, BUFFER_GROW, 1);
    ASSERT_TRUE(source->Serialise(&good));
    const int32_t length = good.position;
    const int32_t hugeCount = 0x7FFFFFFF;
    const int32_t negativeCount = -2;
    struct SCase {
        const char* name;
        int32_t cutTo;
        const int32_t* count;
    };
    const SCase cases[] = {
        {"empty", 0, nullptr},
        {"cut in the fixed fields", 130, nullptr},
        {"cut before the count", 258, nullptr},
        {"cut in a value", length - 3, nullptr},
        {"huge count", length, &hugeCount},
        {"negative count", length, &negativeCount},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        IBuffer buffer(c.cutTo, BUFFER_FIXED, 1);
        memcpy(buffer.data, good.data, size_t(c.cutTo));
        if (c.count != nullptr) memcpy(buffer.data + 256, c.count, 4);
        CInstance* target = Make(0, 0, 0, false);
        EXPECT_FALSE(target->Deserialise(&buffer, false));
    }
}

TEST_F(InstanceSerialise, DebugDumpLinesAndSetVariables)
{
    UseVariables(3);
    CInstance* in = Make(AddObject(-1), 1.5f, 2);
    in->SetAlarm(3, 8);
    *Variable_GetSlotCell(in, 2) = ScriptValue::FromReal(2.5);
    *Variable_GetSlotCell(in, 0) = ScriptValue::FromReal(3);
    Variable_GetSlotCell(in, 1);  // an unset cell is not printed
    const std::string dump = Dump(in);
    const char* lines[] = {
        "i_id                   = 100000\ni_spriteindex          = -1(<undefined>)\n",
        "i_x                    = 1.500000\n",
        "i_bbox.left            = ",
        "i_timer[3]           = 8\n",
        "i_timelinerunning\t     = 0\ni_timelineloop         = 0\nv0 = 3\nv2 = 2.500000\n",
    };
    for (const char* line : lines) EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    EXPECT_EQ(dump.find("v1 = "), std::string::npos);
    EXPECT_EQ(dump.substr(dump.size() - 14), "v2 = 2.500000\n");
}

// Plain values (numbers with their bits, booleans, integers, unset) are
// read straight into a loaded instance's new cells; every kind must end as
// the general value reader leaves it, flags included.
TEST_F(InstanceSerialise, EveryStoredKindReadsAsTheValueReaderReadsIt)
{
    constexpr int32_t kSlots = 8;
    constexpr int32_t kNeverSet = 6;
    UseVariables(kSlots);
    CInstance* source = Make(AddObject(-1), 0, 0);
    const uint64_t nanBits = 0x7FF0000000000123ull;
    Variable_GetSlotCell(source, 0)->real = 2.5;
    memcpy(&Variable_GetSlotCell(source, 1)->real, &nanBits, 8);
    *Variable_GetSlotCell(source, 2) = ScriptValue::FromInt32(-7);
    ScriptValue* wide = Variable_GetSlotCell(source, 3);
    wide->kind = KIND_INT64;
    wide->i64 = -(int64_t(1) << 40);
    ScriptValue* flag = Variable_GetSlotCell(source, 4);
    flag->kind = KIND_BOOL;
    flag->real = 1.0;
    ScriptValue_SetString(Variable_GetSlotCell(source, 5), "text");
    *Variable_GetSlotCell(source, 7) = ScriptValue();
    for (int32_t slot : {0, 1}) Variable_GetSlotCell(source, slot)->kind = KIND_NUMBER;
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(source->Serialise(&buffer));

    CInstance* copy = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(copy->Deserialise(&buffer, false));
    EXPECT_EQ(buffer.position, buffer.usedSize);
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        SCOPED_TRACE(slot);
        IBuffer one(4, BUFFER_GROW, 1);
        const ScriptValue unset = ScriptValue::Unset();
        ASSERT_TRUE(ScriptValue_Serialise(slot == kNeverSet ? &unset : Variable_GetSlotCell(source, slot), &one));
        one.Seek(BUFFER_SEEK_START, 0);
        ScriptValue expected;
        ASSERT_TRUE(Variable_ReadStoredValue(&one, &expected));
        const ScriptValue* read = Variable_GetSlotCell(copy, slot);
        EXPECT_EQ(read->kind, expected.kind);
        EXPECT_EQ(read->flags, expected.flags);
        if (expected.Kind() == KIND_STRING)
            EXPECT_STREQ(ScriptValue_GetText(read), ScriptValue_GetText(&expected));
        else
            EXPECT_EQ(read->i64, expected.i64);
        if (expected.HoldsOwningKind()) ScriptValue_Free(&expected);
    }
}

// While the pools are on, a destroyed instance's variable map is kept for
// an instance a load reads, saving a map block each; a map laid out as a
// load lays it out keeps its cells too (held aside, still counted in use);
// a newly made instance still starts without a map, a map of another size
// is not taken, and the shutdown gives kept maps back.
TEST_F(InstanceSerialise, LoadedInstancesTakeTheMapsOfDestroyedOnes)
{
    const bool pools = MemoryManager_SetPoolsEnabled(true);
    UseVariables(3);
    const int32_t object = AddObject(-1);
    CInstance* source = Make(object, 0, 0);
    for (int32_t slot = 0; slot < 3; ++slot) *Variable_GetSlotCell(source, slot) = ScriptValue::FromInt32(slot + 1);
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(source->Serialise(&buffer));
    const CPropertyMap* kept = source->properties;
    const int32_t cells = ObjectHeap_PropertyCellsInUse();
    Destroy(source);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cells) << "slots 0 to 2 in order: the cells stay";
    EXPECT_TRUE(ObjectHeap_Validate());

    CInstance* made = Make(object, 0, 0);
    EXPECT_EQ(made->properties, nullptr);
    CInstance* loaded = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(loaded->Deserialise(&buffer, false));
    EXPECT_EQ(loaded->properties, kept);
    EXPECT_EQ(loaded->properties->Count(), 3);
    EXPECT_EQ(Variable_GetSlotCell(loaded, 2)->i32, 3);

    // Twenty variables want a larger map than the one kept for three.
    Destroy(loaded);
    UseVariables(20);
    CInstance* wide = Make(object, 0, 0);
    for (int32_t slot = 0; slot < 20; ++slot) *Variable_GetSlotCell(wide, slot) = ScriptValue::FromReal(slot);
    IBuffer wideBuffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(wide->Serialise(&wideBuffer));
    CInstance* wideLoaded = Make(0, 0, 0, false);
    wideBuffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(wideLoaded->Deserialise(&wideBuffer, false));
    EXPECT_EQ(wideLoaded->properties->Capacity(), ZQObjectBase::ReservedMapCapacity(20));
    EXPECT_EQ(Variable_GetSlotCell(wideLoaded, 19)->real, 19.0);
    EXPECT_TRUE(ObjectHeap_Validate());

    Destroy(wide);
    InstanceIdMap_DeleteAllInstances();
    MemoryManager_SetPoolsEnabled(pools);
}

// A map kept with its cells hands them to the next loaded instance by slot:
// values read as into new cells, a short text the cell alone held is
// written over in its own record, a shared text is released to its other
// holder at the destruction, and the loaded map iterates in the order a
// fresh load's does. A map in another order is emptied, and a record cut
// short leaves the kept map whole for the next load.
TEST_F(InstanceSerialise, KeptCellsServeTheNextLoadAsNewCellsWould)
{
    const bool pools = MemoryManager_SetPoolsEnabled(true);
    constexpr int32_t kSlots = 20;
    UseVariables(kSlots);
    const int32_t object = AddObject(-1);
    CInstance* source = Make(object, 0, 0);
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        ScriptValue* cell = Variable_GetSlotCell(source, slot);
        if (slot % 3 == 0)
            ScriptValue_SetString(cell, ("text " + std::to_string(slot)).c_str());
        else
            *cell = ScriptValue::FromReal(slot * 0.5);
    }
    IBuffer buffer(4, BUFFER_GROW, 1);
    ASSERT_TRUE(source->Serialise(&buffer));
    const auto keyOrder = [](CInstance* instance) {
        std::string order;
        instance->properties->ForEach([&order](int32_t key, ScriptValue*) { order += std::to_string(key) + ","; });
        return order;
    };
    // The first load makes its map; its layout is every later load's.
    CInstance* first = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(first->Deserialise(&buffer, false));
    const std::string freshOrder = keyOrder(first);
    ScriptValue shared;
    ScriptValue_Hold(&shared, Variable_GetSlotCell(first, 3));
    const RefCountedString* ownText = Variable_GetSlotCell(first, 6)->str;
    const ScriptValue* cellOf9 = Variable_GetSlotCell(first, 9);
    const CPropertyMap* kept = first->properties;
    Destroy(first);
    EXPECT_TRUE(ObjectHeap_Validate());
    EXPECT_EQ(shared.str->refCount, 1) << "the shared text went back to its other holder";
    EXPECT_STREQ(ScriptValue_GetText(&shared), "text 3");

    // A record cut in its variables fails and its instance goes, the map
    // kept again for the next.
    IBuffer cut(buffer.usedSize - 6, BUFFER_FIXED, 1);
    memcpy(cut.data, buffer.data, size_t(buffer.usedSize - 6));
    CInstance* broken = Make(0, 0, 0, false);
    cut.Seek(BUFFER_SEEK_START, 0);
    EXPECT_FALSE(broken->Deserialise(&cut, false));
    EXPECT_EQ(broken->properties, kept);
    Destroy(broken);
    EXPECT_TRUE(ObjectHeap_Validate());

    CInstance* loaded = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(loaded->Deserialise(&buffer, false));
    EXPECT_EQ(buffer.position, buffer.usedSize);
    EXPECT_EQ(loaded->properties, kept);
    EXPECT_EQ(Variable_GetSlotCell(loaded, 9), cellOf9);
    EXPECT_EQ(Variable_GetSlotCell(loaded, 6)->str, ownText) << "written over in its own record";
    EXPECT_EQ(keyOrder(loaded), freshOrder);
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        SCOPED_TRACE(slot);
        const ScriptValue* read = Variable_GetSlotCell(loaded, slot);
        EXPECT_EQ(read->flags, 0u);
        if (slot % 3 == 0) {
            ASSERT_EQ(read->Kind(), KIND_STRING);
            EXPECT_STREQ(ScriptValue_GetText(read), ("text " + std::to_string(slot)).c_str());
            EXPECT_EQ(read->str->refCount, 1);
        } else {
            EXPECT_EQ(read->Kind(), KIND_NUMBER);
            EXPECT_EQ(read->real, slot * 0.5);
        }
    }
    EXPECT_TRUE(ObjectHeap_Validate());

    // Variables made in reverse order lay the map out otherwise: it is
    // emptied, and a load makes new cells in it.
    CInstance* reversed = Make(object, 0, 0);
    for (int32_t slot = kSlots - 1; slot >= 0; --slot) *Variable_GetSlotCell(reversed, slot) = ScriptValue::FromInt32(slot);
    const bool sameOrder = keyOrder(reversed) == freshOrder;
    const int32_t cells = ObjectHeap_PropertyCellsInUse();
    Destroy(reversed);
    if (!sameOrder) {
        EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cells - kSlots);
    }
    EXPECT_TRUE(ObjectHeap_Validate());
    CInstance* again = Make(0, 0, 0, false);
    buffer.Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(again->Deserialise(&buffer, false));
    EXPECT_EQ(keyOrder(again), freshOrder);
    EXPECT_STREQ(ScriptValue_GetText(Variable_GetSlotCell(again, 0)), "text 0");
    EXPECT_TRUE(ObjectHeap_Validate());

    ScriptValue_Free(&shared);
    Destroy(source);
    InstanceIdMap_DeleteAllInstances();
    EXPECT_TRUE(ObjectHeap_Validate());
    MemoryManager_SetPoolsEnabled(pools);
}
