// With-environments: the targets each form visits and in which order,
// through the compiled code's iterator and through the two instructions on
// a value stack laid out here; self and other inside the block and after
// it; the refused targets; a break out of the block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/VM_Exec.h"
#include "Code/VM_With.h"
#include "Object/Object_Class.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "ErrorTestSupport.h"

namespace {

using Ids = std::vector<int32_t>;

constexpr uint32_t kOpPushEnv = 26;
constexpr uint32_t kOpPopEnv = 27;

uint32_t Word(uint32_t opcode, int32_t branchWords, uint32_t typeBits = 0)
{
    return (opcode << 24) | (typeBits << 16) | (uint32_t(branchWords) & 0x7FFFFF);
}

int32_t IdOf(const ZQObjectBase* object)
{
    return object != nullptr ? static_cast<const CInstance*>(object)->id : 0;
}

// The program of a with-block, one word each:
//   0  PushEnv, to 2 (the block's end) when there is no target
//   4  the body
//   8  PopEnv, back to 1 (the body) while targets are left
// run by a loop that plays the interpreter's role: pc is past the word when
// a handler runs, and a handler that branches sets pc and the instruction
// index.
struct SWithRun {
    Ids visited;
    std::vector<int32_t> othersInside;
    int32_t selfAfter = 0;
    int32_t otherAfter = 0;
    bool balanced = false;  // the stack is back where it was before the target
};

class WithTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_headless = Console_Headless;
        Console_Headless = true;
        m_parent = AddObject(-1);
        m_child = AddObject(-1);
        m_other = AddObject(-1);
        m_empty = AddObject(-1);
        ASSERT_EQ(Object_Get(m_child)->SetParent(m_parent), OBJECT_PARENT_SET);
        Run_CurrentRoom = &m_room;
        m_self = Make(m_other, 0, 0, false);
        m_otherInstance = Make(m_other, 0, 0, false);
    }
    void TearDown() override
    {
        for (CInstance* instance : m_instances) {
            if (InstanceIdMap.Find(instance->id) == instance) InstanceIdMap.Delete(instance->id);
            m_room.UnlinkInstance(instance);
        }
        CInstanceWorld::TearDown();
        Console_Headless = m_headless;
    }

    // Deletes every instance but self and other.
    void EmptyRoom()
    {
        const std::vector<CInstance*> made = m_instances;
        for (CInstance* instance : made)
            if (instance != m_self && instance != m_otherInstance) {
                if (InstanceIdMap.Find(instance->id) == instance) InstanceIdMap.Delete(instance->id);
                m_room.UnlinkInstance(instance);
                Destroy(instance);
            }
    }

    // In the id map, the room's active list and its object's lists.
    CInstance* Add(int32_t object)
    {
        CInstance* instance = Make(object, 0.0f, 0.0f);
        InstanceIdMap.Insert(instance->id, instance);
        m_room.InsertInstanceByDepth(instance);
        return instance;
    }

    // Deactivated in an earlier stage: in the room's deactivated list and
    // in no object list.
    CInstance* AddSleeping(int32_t object)
    {
        CInstance* instance = Make(object, 0.0f, 0.0f, false);
        InstanceIdMap.Insert(instance->id, instance);
        instance->deactivated = true;
        SRoomInstanceList& list = m_room.deactivatedInstances;
        instance->listPrev = list.last;
        (list.last != nullptr ? list.last->listNext : list.first) = instance;
        list.last = instance;
        ++list.count;
        return instance;
    }

    // The compiled code's form, from self and other given here.
    Ids Compiled(int32_t target, int32_t* count, std::vector<int32_t>* othersInside = nullptr)
    {
        SWithIterator it;
        CInstance* self = m_self;
        CInstance* other = m_otherInstance;
        *count = VM_WithBegin(&it, &self, &other, target);
        Ids visited;
        if (*count > 0) do {
                visited.push_back(self->id);
                if (othersInside != nullptr) othersInside->push_back(other->id);
            } while (VM_WithNext(&it, &self) && visited.size() < 50);
        EXPECT_FALSE(VM_WithNext(&it, &self)) << "past the end the iterator stays there";
        VM_WithEnd(&it, &self, &other);
        EXPECT_EQ(self, m_self) << target;
        EXPECT_EQ(other, m_otherInstance) << target;
        return visited;
    }

    // The bytecode form; breakAfter > 0 leaves the block by the break-out
    // PopEnv after that many passes. The stack top sits at 4 past an 8-byte
    // boundary, as after an int32 push.
    SWithRun Bytecode(int32_t target, int32_t breakAfter = 0, const ScriptValue* objectOperand = nullptr)
    {
        uint32_t code[3] = {Word(kOpPushEnv, 2, objectOperand != nullptr ? 0x80 : 0), 0, Word(kOpPopEnv, -1)};
        int32_t offsetToIndex[3] = {0, 1, 2};
        alignas(16) static uint8_t stack[1024];
        SVMFrame frame{};
        frame.code = code;
        frame.codeSize = int32_t(sizeof code);
        frame.offsetToIndex = offsetToIndex;
        frame.self = m_self;
        frame.other = m_otherInstance;
        uint8_t* const top = stack + 1020;
        uint8_t* sp = top;
        if (objectOperand != nullptr) {
            sp -= sizeof(ScriptValue);
            memcpy(static_cast<void*>(sp), objectOperand, sizeof(ScriptValue));
        } else {
            sp -= sizeof target;
            memcpy(sp, &target, sizeof target);
        }
        const uint8_t* const before = sp + (objectOperand != nullptr ? sizeof(ScriptValue) : sizeof target);
        SWithRun run;
        // Moves on to the next word as the run loop does.
        const auto step = [&frame](int32_t pc) {
            frame.pc = pc;
            frame.instructionIndex = pc / 4;
        };
        step(4);
        sp = DoPushEnv(code[0], sp, &code[1], &frame);
        for (int32_t steps = 0; frame.pc < frame.codeSize && steps < 50; ++steps) {
            EXPECT_EQ(frame.instructionIndex, frame.pc / 4) << "the branch set the instruction index";
            if (frame.pc == 4) {
                run.visited.push_back(IdOf(frame.self));
                run.othersInside.push_back(IdOf(frame.other));
                if (int32_t(run.visited.size()) == breakAfter) {
                    step(8);
                    sp = DoPopEnv(Word(kOpPopEnv, 0, kWithBreakOut), sp, &code[2], &frame);
                    break;
                }
                step(8);
            } else {
                step(12);
                sp = DoPopEnv(code[2], sp, &code[3], &frame);
            }
        }
        run.selfAfter = IdOf(frame.self);
        run.otherAfter = IdOf(frame.other);
        run.balanced = sp == before;
        return run;
    }

    CRoom m_room;
    int32_t m_parent = -1;
    int32_t m_child = -1;
    int32_t m_other = -1;
    int32_t m_empty = -1;
    CInstance* m_self = nullptr;
    CInstance* m_otherInstance = nullptr;
    bool m_headless = false;
};

}  // namespace

// The room's instances and self and other, with none, one, two and five
// instances: two are visited in list order from the bytecode's inline
// record and in reverse by the compiled iterator; from three on both visit
// the last first and then the others backwards. Inside, other is the old
// self (self itself for -1 and -6); afterwards both are back.
TEST_F(WithTest, VisitOrdersOfSelfOtherAndAll)
{
    for (int32_t n : {0, 1, 2, 5}) {
        Ids room;
        for (int32_t i = 0; i < n; ++i) room.push_back(Add(m_other)->id);
        const int32_t self = m_self->id, other = m_otherInstance->id;
        const Ids reversed(room.rbegin(), room.rend());
        struct SCase {
            int32_t target;
            Ids bytecodeOrder;
            Ids compiledOrder;
            int32_t otherInside;
        } cases[] = {
            {kInstanceTargetSelf, {self}, {self}, self},
            {-6, {self}, {self}, self},
            {kInstanceTargetOther, {other}, {other}, self},
            {kInstanceTargetAll, n == 2 ? room : reversed, reversed, self},
        };
        for (const SCase& c : cases) {
            const std::string what = "target " + std::to_string(c.target) + " with " + std::to_string(n);
            int32_t count = 0;
            std::vector<int32_t> others;
            EXPECT_EQ(Compiled(c.target, &count, &others), c.compiledOrder) << what;
            EXPECT_EQ(count, int32_t(c.compiledOrder.size())) << what;
            EXPECT_EQ(others, std::vector<int32_t>(c.compiledOrder.size(), c.otherInside)) << what;
            const SWithRun run = Bytecode(c.target);
            EXPECT_EQ(run.visited, c.bytecodeOrder) << what;
            EXPECT_EQ(run.othersInside, std::vector<int32_t>(c.bytecodeOrder.size(), c.otherInside)) << what;
            EXPECT_EQ(run.selfAfter, self) << what;
            EXPECT_EQ(run.otherAfter, other) << what;
            EXPECT_TRUE(run.balanced) << what;
        }
        EmptyRoom();
    }
}

// noone visits nothing (the compiled form answers -1, as for global and
// local, which it refuses without a report); other negative values and ids
// and objects naming nothing visit nothing either; only live instances are
// targets.
TEST_F(WithTest, TargetsThatVisitNothingAndIdsByState)
{
    CErrorStateGuard errors;
    Console_Headless = true;
    CInstance* live = Add(m_child);
    CInstance* destroyed = Add(m_child);
    CInstance* deactivated = Add(m_child);
    CInstance* sleeping = AddSleeping(m_child);
    destroyed->marked = true;
    deactivated->deactivated = true;  // this stage: still in the active list
    struct SCase {
        const char* what;
        int32_t target;
        int32_t compiledCount;
        Ids visited;
    } cases[] = {
        {"noone", kInstanceTargetNoone, -1, {}},
        {"global", -5, -1, {}},
        {"local", -7, -1, {}},
        {"below local", -8, 0, {}},
        {"object without instances", m_empty, 0, {}},
        {"index naming no object", m_empty + 40, 0, {}},
        {"live id", live->id, 1, {live->id}},
        {"destroyed id", destroyed->id, 0, {}},
        {"id deactivated this stage", deactivated->id, 0, {}},
        {"id deactivated before", sleeping->id, 0, {}},
        {"unknown id", 123456, 0, {}},
        {"object: the live one only", m_child, 1, {live->id}},
    };
    for (const SCase& c : cases) {
        int32_t count = 99;
        EXPECT_EQ(Compiled(c.target, &count), c.visited) << c.what;
        EXPECT_EQ(count, c.compiledCount) << c.what;
        if (c.target == -5 || c.target == -7) continue;  // the bytecode reports these (below)
        const SWithRun run = Bytecode(c.target);
        EXPECT_EQ(run.visited, c.visited) << c.what;
        EXPECT_TRUE(run.balanced) << c.what;
        EXPECT_EQ(run.selfAfter, m_self->id) << c.what;
    }
    EXPECT_FALSE(Error_Occurred) << "nothing here is reported";
}

// An object's targets: its all-instances list (its own and its
// descendants'), then the pending object changes and activations of
// exactly that object, each instance once. One gathered a second time
// leaves its first place for the tail; one changed away from the object
// this stage is no longer its instance.
TEST_F(WithTest, ObjectWithDescendantsAndPendingInstances)
{
    CInstance* p1 = Add(m_parent);
    CInstance* c1 = Add(m_child);
    CInstance* c2 = Add(m_child);
    CInstance* intoParent = Add(m_other);
    CInstance* childAway = Add(m_child);
    CInstance* woken = AddSleeping(m_parent);
    intoParent->ChangeObject(m_parent);
    childAway->ChangeObject(m_other);
    // p1 was deactivated and activated again this stage: still listed, and
    // queued.
    woken->deactivated = false;
    Run_QueueInstance(&Run_PendingActivations, p1);
    Run_QueueInstance(&Run_PendingActivations, woken);

    // Gathered: c1, c2, intoParent, p1, woken.
    const Ids gathered = {c1->id, c2->id, intoParent->id, p1->id, woken->id};
    const Ids backwards(gathered.rbegin(), gathered.rend());
    int32_t count = 0;
    std::vector<int32_t> others;
    EXPECT_EQ(Compiled(m_parent, &count, &others), backwards);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(others, std::vector<int32_t>(5, m_self->id));
    const SWithRun run = Bytecode(m_parent);
    EXPECT_EQ(run.visited, backwards);
    EXPECT_TRUE(run.balanced);

    // The child: c1 and c2 (childAway left it); exactly two, in order.
    EXPECT_EQ(Bytecode(m_child).visited, (Ids{c1->id, c2->id}));
    EXPECT_EQ(Compiled(m_child, &count), (Ids{c2->id, c1->id}));
    EXPECT_EQ(Bytecode(m_other).visited, (Ids{childAway->id}));
}

// A break leaves the block at once: the remaining targets are dropped (the
// target array freed, which the leak check sees), self and other restored.
TEST_F(WithTest, BreakOutOfEveryRecordForm)
{
    for (int32_t n : {1, 2, 5}) {
        Ids room;
        for (int32_t i = 0; i < n; ++i) room.push_back(Add(m_parent)->id);
        const SWithRun run = Bytecode(m_parent, 1);
        EXPECT_EQ(run.visited, Ids{n == 2 ? room.front() : room.back()}) << n;
        EXPECT_EQ(run.selfAfter, m_self->id) << n;
        EXPECT_EQ(run.otherAfter, m_otherInstance->id) << n;
        EXPECT_TRUE(run.balanced) << n;
        if (n < 5) EmptyRoom();
    }
    // The compiled form ended early frees its array the same way.
    SWithIterator it;
    CInstance* self = m_self;
    CInstance* other = m_otherInstance;
    ASSERT_EQ(VM_WithBegin(&it, &self, &other, m_parent), 5);
    VM_WithEnd(&it, &self, &other);
    EXPECT_EQ(self, m_self);
}

// The object-operand form: an object value becomes self for one pass; a
// null object visits nothing; any other kind is "FOo". Global and local are
// refused with their texts. After a refusal the block is skipped with self
// and other as they were, unless the report ended the code.
TEST_F(WithTest, ObjectOperandAndRefusedTargets)
{
    CErrorStateGuard errors;
    Console_Headless = true;
    CInstance* target = Add(m_parent);
    ScriptValue object;
    object.kind = KIND_OBJECT;
    object.obj = target;
    SWithRun run = Bytecode(0, 0, &object);
    EXPECT_EQ(run.visited, Ids{target->id});
    EXPECT_EQ(run.othersInside, Ids{m_self->id});
    EXPECT_TRUE(run.balanced);
    object.obj = nullptr;
    EXPECT_EQ(Bytecode(0, 0, &object).visited, Ids{});
    EXPECT_FALSE(Error_Occurred);

    ScriptValue text;
    ScriptValue_CreateString(&text, "not an object");  // released by the refusal
    run = Bytecode(0, 0, &text);
    text.kind = KIND_UNDEFINED;
    EXPECT_STREQ(Error_GetLastError(), "FOo");
    EXPECT_EQ(run.visited, Ids{});
    EXPECT_EQ(run.selfAfter, m_self->id);
    EXPECT_TRUE(run.balanced);

    const struct {
        int32_t target;
        const char* text;
    } refused[] = {{-5, "Cannot use global in with statement"}, {-7, "Cannot use local in with statement"}};
    for (const auto& c : refused) {
        Error_Quitting = false;  // the first fatal report would silence the rest
        Error_ClearLastError();
        run = Bytecode(c.target);
        EXPECT_STREQ(Error_GetLastError(), c.text);
        EXPECT_NE(errors.LastShown().find(c.text), std::string::npos);
        EXPECT_EQ(run.visited, Ids{});
        EXPECT_EQ(run.selfAfter, m_self->id);
        EXPECT_EQ(run.otherAfter, m_otherInstance->id);
        EXPECT_TRUE(run.balanced);
    }

    // Quietly (a debugger watch) the report ends the code: the target is
    // dropped and no record is left.
    Error_Quiet = true;
    uint32_t code[3] = {Word(kOpPushEnv, 2), 0, Word(kOpPopEnv, -1)};
    SVMFrame frame{};
    frame.code = code;
    frame.codeSize = 12;
    frame.pc = 4;
    alignas(8) uint8_t stack[64];
    const int32_t global = -5;
    memcpy(stack + 60, &global, sizeof global);
    EXPECT_EQ(DoPushEnv(code[0], stack + 60, &code[1], &frame), stack + 64);
    EXPECT_EQ(frame.pc, frame.codeSize);
    EXPECT_TRUE(Code_ErrorPending);
}
