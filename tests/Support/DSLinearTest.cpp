// The stack, queue, list and priority queue: seeded traces of operations
// against a Python model of the same rules, the growth and compaction
// edges, records laid out byte for byte with Python's struct, refused
// texts, and lists that own other structures (themselves included).
#include <gtest/gtest.h>

#include <cstdarg>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"
#include "Support/Random.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// TEST_SOURCE_DIR has to be a string literal, because the path is formed by joining adjacent
// literals at compile time.
const std::string kOracles = TEST_SOURCE_DIR "/Support/oracles";

// ------------------------------------------------------------- values ---

ScriptValue Num(double n) { return ScriptValue::FromReal(n); }

ScriptValue Str(const char* text)
{
    ScriptValue v;
    ScriptValue_SetString(&v, text);
    return v;
}

// n<integer>, s<letters> or u, as the model writes values; "-" for none.
ScriptValue Parse(const std::string& token)
{
    // The token must not be empty. Any token that is neither "u" nor led by 'n' becomes a string
    // with its first letter dropped, so "sab" gives "ab".
    if (token == "u") return ScriptValue();
    if (token[0] == 'n') return Num(std::stod(token.substr(1)));
    return Str(token.substr(1).c_str());
}

std::string Show(const ScriptValue* v)
{
    // A null pointer is how the structures say there is no value, which keeps it distinct from a
    // stored undefined, shown as "u".
    if (v == nullptr) return "-";
    switch (v->kind) {
    case KIND_UNDEFINED:
        return "u";
    case KIND_NUMBER:
        // The cast drops the fraction, so 1.5 and 1.0 both show as "n1". Tests that care about the
        // fraction compare the real field or the record as well.
        return "n" + std::to_string(static_cast<long long>(v->real));
    case KIND_STRING: {
        const char* text = ScriptValue_GetText(v);
        return std::string("s") + (text != nullptr ? text : "");
    }
    default:
        // Kinds without a letter show as their number, so an int32 gives "k7" whatever it holds. A
        // number carrying an ownership mark also lands here, since the mark is part of kind.
        return "k" + std::to_string(v->kind);
    }
}

// Reads n slots without regard to the structure's count, so a caller can pass the capacity and see
// what the unused slots hold. The storage must have at least n slots.
std::string Slots(const ScriptValue* items, int32_t n)
{
    std::string out;
    for (int32_t i = 0; i < n; ++i) out += (i ? " " : "") + Show(&items[i]);
    return out;
}

// A structure's record text, freed here.
template <typename T>
std::string Record(T* structure)
{
    // The text comes from the memory manager and belongs to the caller, so it is copied into a
    // std::string before being handed back. A null text yields an empty string.
    char* text = structure->WriteToString();
    std::string out = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return out;
}

// The bytes of typed fields ("i 302", "d 0x1.8p+0", "s 6162", "q -1"),
// packed by Python's struct, as upper-case hexadecimal.
std::string Pack(const std::vector<std::string>& fields)
{
    // The packing script takes one field per line, in record order.
    std::string lines;
    for (const std::string& f : fields) lines += f + "\n";
    std::string out;
    // This is a non-fatal check, since a function returning a value cannot use ASSERT_TRUE. On
    // failure the script's output becomes the message, and the caller goes on to compare whatever
    // came back.
    EXPECT_TRUE(Oracle_RunPython(ReadWholeFile(kOracles + "/stream_struct.py"), lines, &out)) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Field lines of one encoded value: a number, a string, undefined.
std::vector<std::string> NumberField(double n)
{
    char hex[64];
    // %a writes the double exactly in hexadecimal, so no decimal rounding can make the packed
    // bytes differ from the engine's.
    std::snprintf(hex, sizeof hex, "%a", n);
    return {"i 0", std::string("d ") + hex};
}
std::vector<std::string> StringField(const std::string& text)
{
    std::string hex;
    // The loop variable is unsigned so that a byte of 0x80 or more prints as two digits instead of
    // being sign-extended. "ab" becomes "6162".
    for (unsigned char c : text) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    // An empty string needs the placeholder "-", because a bare "s" would leave the field without
    // its operand.
    return {"i 1", text.empty() ? "s -" : "s " + hex};
}

// Joins the groups in order. The initializer list holds copies, so a caller can pass the very
// vector it assigns the result to, as the seventeen-push test does to grow its fields.
std::vector<std::string> Fields(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The tables behind DS_CreateList and DS_MapCreate, and the random state, are global. The fixture
// empties the tables on both sides of a test, so indices start from 0 and nothing carries over to
// the next one.
class DSLinear : public ::testing::Test {
protected:
    void SetUp() override
    {
        DS_Reset();
        // Traces reseed the generator through Random_SetSeed, so its state is copied here and put
        // back in TearDown.
        m_random = RandomState;
    }
    void TearDown() override
    {
        DS_Reset();
        RandomState = m_random;
    }

private:
    SRandomState m_random;
};

// ------------------------------------------------------- model traces ---

// Runs one trace on the engine's classes, printing what the model prints.
class CTraceRunner {
public:
    // Splits each line into words and acts on the first. "seed" and "new" print nothing; any other
    // line prints its answer, a bar and the state after it. A "new" line must come before the
    // first operation, because Step and State fall through to m_priority when no other structure
    // is held.
    std::string Run(const std::string& trace)
    {
        std::istringstream lines(trace);
        std::string out;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            if (w.empty()) continue;
            if (w[0] == "seed") {
                Random_SetSeed(std::stoi(w[1]));
            } else if (w[0] == "new") {
                // All four are dropped before one is made. Step and State find the current
                // structure by testing which pointer is set, so two set at once would hide the
                // later one.
                m_stack.reset();
                m_queue.reset();
                m_list.reset();
                m_priority.reset();
                const std::string& kind = w[1];
                if (kind == "stack") m_stack.reset(new CDS_Stack());
                if (kind == "queue") m_queue.reset(new CDS_Queue());
                if (kind == "list") m_list.reset(new CDS_List());
                if (kind == "priority") m_priority.reset(new CDS_Priority());
            } else {
                // The step is a statement of its own because the operands of + have no fixed
                // order, and State must be read after the operation has run.
                const std::string answer = Step(w);
                out += answer + " | " + State() + "\n";
            }
        }
        return out;
    }

private:
    // The call operator is a template, so this one deleter serves all four pointer types.
    struct SDelete {
        template <typename T>
        void operator()(T* p) const { delete p; }
    };

    // Handles the operations common to all kinds first, then those of whichever structure is held.
    // An operation with no result answers with an empty string. Returned pointers are turned into
    // text at once, before a later step can change the slot they point to.
    std::string Step(const std::vector<std::string>& w)
    {
        const std::string& op = w[0];
        // These helpers index the words without a check, so they are called where the operation is
        // known to carry that word.
        auto value = [&](size_t i) { return Parse(w[i]); };
        auto position = [&](size_t i) { return int32_t(std::stol(w[i])); };
        if (op == "write") {
            if (m_stack) return Record(m_stack.get());
            if (m_queue) return Record(m_queue.get());
            if (m_list) return Record(m_list.get());
            return Record(m_priority.get());
        }
        if (op == "clear") {
            if (m_stack) m_stack->Clear();
            if (m_queue) m_queue->Clear();
            if (m_list) m_list->Clear();
            if (m_priority) m_priority->Clear();
            return "";
        }
        if (m_stack) {
            const ScriptValue v = w.size() > 1 ? value(1) : ScriptValue();
            if (op == "push") {
                EXPECT_TRUE(m_stack->Push(&v));
            }
            if (op == "pop") return Show(m_stack->Pop());
            if (op == "top") return Show(m_stack->Top());
            return "";
        }
        if (m_queue) {
            const ScriptValue v = w.size() > 1 ? value(1) : ScriptValue();
            if (op == "enq") {
                EXPECT_TRUE(m_queue->Enqueue(&v));
            }
            // Runs after an enqueue but before a dequeue, so the bounds left by one dequeue are
            // checked at the next queue operation that is neither "clear" nor "write".
            EXPECT_TRUE(m_queue->Validate());
            if (op == "deq") return Show(m_queue->Dequeue());
            return "";
        }
        if (m_list) {
            // Operands are parsed inside each branch because their places differ: "add n5" has its
            // value at word 1, while "ins 3 n5" has a position there and the value at word 2.
            if (op == "add") {
                const ScriptValue v = value(1);
                EXPECT_TRUE(m_list->Add(&v));
            } else if (op == "ins") {
                const ScriptValue v = value(2);
                m_list->Insert(position(1), &v);
            } else if (op == "set") {
                const ScriptValue v = value(2);
                ScriptValue previous;
                // A refused Set, such as one at a negative position, shows as "-". Otherwise the
                // answer is the value that was replaced, which lets the model check the contents
                // of slots beyond the old end.
                return m_list->Set(position(1), &v, &previous) ? Show(&previous) : "-";
            } else if (op == "rep") {
                const ScriptValue v = value(2);
                m_list->Replace(position(1), &v);
            } else if (op == "del") {
                m_list->Delete(position(1));
            } else if (op == "get") {
                return Show(m_list->GetItem(position(1)));
            } else if (op == "find") {
                const ScriptValue v = value(1);
                return std::to_string(m_list->Find(&v));
            } else if (op == "sort") {
                m_list->Sort(w[1] == "1");
            } else if (op == "shuffle") {
                m_list->Shuffle();
            }
            return "";
        }
        // For "padd" and "pchg" the value comes first and its priority second. The other
        // operations take the value alone or nothing, and the missing operands stay undefined.
        const ScriptValue v = w.size() > 1 ? value(1) : ScriptValue();
        const ScriptValue p = w.size() > 2 ? value(2) : ScriptValue();
        if (op == "padd") {
            EXPECT_TRUE(m_priority->Add(&v, &p));
        }
        if (op == "pchg") m_priority->ChangePriority(&v, &p);
        if (op == "pdel") m_priority->DeleteValue(&v);
        if (op == "pfind") return Show(m_priority->FindPriority(&v));
        if (op == "pmin") return Show(m_priority->FindMin());
        if (op == "pmax") return Show(m_priority->FindMax());
        if (op == "pdelmin" || op == "pdelmax") {
            // The output starts with a value that is not in the trace pool, so a delete that fails
            // to write it shows up as "sstale".
            ScriptValue out = Str("stale");
            if (op == "pdelmin")
                m_priority->DeleteMin(&out);
            else
                m_priority->DeleteMax(&out);
            return Show(&out);
        }
        return "";
    }

    // Describes the layout as well as the contents, so a difference in growth or in leftover slots
    // fails at the step that caused it instead of surfacing later.
    std::string State() const
    {
        char head[64];
        if (m_stack) {
            std::snprintf(head, sizeof head, "%d %d ", m_stack->count, m_stack->capacity);
            // Goes up to capacity, not count, so what a pop or clear leaves in the unused slots is
            // compared too.
            return head + Slots(m_stack->items, m_stack->capacity);
        }
        if (m_queue) {
            // The queue has no count field here. Its live range runs from head up to but not
            // including tail, and the slots outside it are printed as well.
            std::snprintf(head, sizeof head, "%d %d %d ", m_queue->head, m_queue->tail, m_queue->capacity);
            return head + Slots(m_queue->items, m_queue->capacity);
        }
        if (m_list) {
            std::snprintf(head, sizeof head, "%d %d ", m_list->count, m_list->capacity);
            return head + Slots(m_list->items, m_list->capacity);
        }
        std::snprintf(head, sizeof head, "%d %d ", m_priority->count, m_priority->valueCapacity);
        std::string out = head;
        // Values and priorities are parallel arrays, shown as "value:priority" pairs. Unlike the
        // other kinds, entries past count are left out.
        for (int32_t i = 0; i < m_priority->count; ++i)
            out += (i ? " " : "") + Show(&m_priority->values[i]) + ":" + Show(&m_priority->priorities[i]);
        return out;
    }

    // At most one of these four is set at a time; Run sees to that.
    std::unique_ptr<CDS_Stack, SDelete> m_stack;
    std::unique_ptr<CDS_Queue, SDelete> m_queue;
    std::unique_ptr<CDS_List, SDelete> m_list;
    std::unique_ptr<CDS_Priority, SDelete> m_priority;
};

// A seeded trace of `steps` operations on one new structure. Values are
// small integers, a few strings and undefined, so equal values and the
// ordering of kinds both occur; positions stray a little outside the list.
std::string MakeTrace(const std::string& kind, uint32_t seed, int steps)
{
    // The output of mt19937 is fixed by the C++ standard. Taking it modulo n, instead of through a
    // library distribution whose results may vary, keeps the draws the same on different
    // toolchains.
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    const char* const pool[] = {"n0", "n1", "n2", "n3", "n5", "n7", "n9", "sa", "sb", "sab", "u"};
    // The 11 must equal the number of entries in pool.
    auto val = [&]() { return std::string(pool[pick(11)]); };
    // The seed line goes to both the engine and the model, since "shuffle" depends on the
    // generator.
    std::string trace = "seed " + std::to_string(seed) + "\nnew " + kind + "\n";
    // Follows the list's length by the same rules the list obeys, so that positions can be aimed
    // near its end. The other kinds do not use it.
    int size = 0;
    for (int i = 0; i < steps; ++i) {
        // One roll from 0 to 99 picks the operation, and the first four values are taken by
        // "clear" and "write". For a stack, 4 to 59 push, 60 to 89 pop and the rest look at the
        // top. For a queue, enqueues take 4 to 79 in one run of forty steps and 4 to 24 in the
        // next.
        const uint32_t r = pick(100);
        std::string op;
        if (r < 2) {
            op = "clear";
            size = 0;
        } else if (r < 4) {
            op = "write";
        } else if (kind == "stack") {
            op = r < 60 ? "push " + val() : r < 90 ? "pop" : "top";
        } else if (kind == "queue") {
            // Long runs in one direction reach the compaction threshold.
            op = (i / 40) % 2 == 0 ? (r < 80 ? "enq " + val() : "deq") : (r < 25 ? "enq " + val() : "deq");
        } else if (kind == "list") {
            // Gives positions from -2 to size + 3. With size 5 the draw is 0 to 10 and p is -2 to
            // 8, so negative positions, the end itself and gaps past it all occur.
            const int p = int(pick(uint32_t(size + 6))) - 2;
            if (r < 40) {
                op = "add " + val();
                ++size;
            } else if (r < 50) {
                op = "ins " + std::to_string(p) + " " + val();
                // Matches Insert's rule: a position equal to size appends, while one outside 0 to
                // size changes nothing.
                if (p >= 0 && p <= size) ++size;
            } else if (r < 58) {
                // Rolls 50 and 51 force a write three slots past the end. With size 5 that is "set
                // 8", which makes the length 9.
                op = "set " + std::to_string(r < 52 ? size + 3 : p) + " " + val();
                // The new length is the written index plus one, unless the list was already
                // longer. A negative p gives at most 0 here and so leaves size alone.
                size = std::max(size, r < 52 ? size + 4 : p + 1);
            } else if (r < 64) {
                op = "rep " + std::to_string(p) + " " + val();
            } else if (r < 74) {
                op = "del " + std::to_string(p);
                if (p >= 0 && p < size) --size;
            } else if (r < 80) {
                op = "get " + std::to_string(p);
            } else if (r < 86) {
                op = "find " + val();
            } else if (r < 94) {
                // Rolls 86 to 89 sort ascending, 90 to 93 descending.
                op = std::string("sort ") + (r < 90 ? "1" : "0");
            } else {
                op = "shuffle";
            }
        } else {
            if (r < 45)
                op = "padd " + val() + " " + val();
            else if (r < 52)
                op = "pchg " + val() + " " + val();
            else if (r < 60)
                op = "pdel " + val();
            else if (r < 68)
                op = "pfind " + val();
            else if (r < 76)
                op = "pmin";
            else if (r < 84)
                op = "pmax";
            else if (r < 92)
                op = "pdelmin";
            else
                op = "pdelmax";
        }
        trace += op + "\n";
    }
    // A closing "write" means every trace ends by comparing the full record, even if the rolls
    // never chose one.
    return trace + "write\n";
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline adds no empty entry for the final newline but keeps blank lines within the text, so
    // line indices stay aligned between the trace and the two outputs.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(DSLinear, SeededTracesAgreeWithThePythonModel)
{
    // The model is run as text, so its own directory is put on the module path first for any
    // import from there. The raw string keeps backslashes in a Windows path from being read as
    // escapes.
    const std::string model =
        "import sys\nsys.path.insert(0, r'" + kOracles + "')\n" + ReadWholeFile(kOracles + "/ds_linear.py");
    for (const char* kind : {"stack", "queue", "list", "priority"}) {
        for (uint32_t seed : {11u, 12u, 13u}) {
            const std::string trace = MakeTrace(kind, seed, 400);
            std::string expected;
            // Fatal, because without the model's output there is nothing to compare.
            ASSERT_TRUE(Oracle_RunPython(model, trace, &expected)) << expected;
            CTraceRunner runner;
            const std::vector<std::string> want = SplitLines(expected);
            const std::vector<std::string> got = SplitLines(runner.Run(trace));
            const std::vector<std::string> steps = SplitLines(trace);
            // The sizes are settled first because the loop below indexes got by the length of
            // want. The step shown is steps[i + 2], as the trace's "seed" and "new" lines print no
            // answer.
            ASSERT_EQ(got.size(), want.size()) << kind << " seed " << seed;
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(got[i], want[i]) << kind << " seed " << seed << " step " << i << ": " << steps[i + 2];
        }
    }
}

// ------------------------------------------------------------ edges ---

TEST_F(DSLinear, SeventeenPushesGiveThirtyTwoSlotsAndAPopWritesSixteen)
{
    CDS_Stack stack;
    for (int i = 0; i < 17; ++i) {
        const ScriptValue v = Num(i);
        ASSERT_TRUE(stack.Push(&v));
    }
    // Sixteen slots hold the first sixteen values, and the seventeenth push takes the capacity to
    // 32.
    EXPECT_EQ(stack.capacity, 32);
    EXPECT_EQ(stack.Pop()->real, 16.0);
    // The record is the header, the count and the live values. Capacity is not stored, so the 16
    // here is the count left after the pop.
    std::vector<std::string> fields = {"i 102", "i 16"};
    for (int i = 0; i < 16; ++i) fields = Fields({fields, NumberField(i)});
    const std::string record = Record(&stack);
    EXPECT_EQ(record, Pack(fields));

    CDS_Stack back;
    ASSERT_TRUE(back.ReadFromString(record.c_str(), false));
    EXPECT_EQ(back.count, 16);
    // Reading back allocates for the count, so the capacity is 16 and not the 32 the writer had.
    EXPECT_EQ(back.capacity, 16);
    EXPECT_EQ(back.Top()->real, 15.0);
}

TEST_F(DSLinear, QueueCompactsOnlyOnceTheDeadPrefixIsHalfTheUsedRange)
{
    CDS_Queue queue;
    for (int i = 0; i < 40; ++i) {
        const ScriptValue v = Num(i);
        ASSERT_TRUE(queue.Enqueue(&v));
        ASSERT_TRUE(queue.Validate());
    }
    for (int i = 0; i < 16; ++i) ASSERT_EQ(queue.Dequeue()->real, double(i));
    // Sixteen dequeues have moved head without moving any value: tail is still 40.
    EXPECT_EQ(queue.head, 16);
    EXPECT_EQ(queue.tail, 40);
    // h = 16 to 19 stay below t / 2 = 20; h = 20 compacts.
    for (int h = 16; h <= 20; ++h) {
        // The pointer is read after Dequeue has returned, so at h = 20 the value must outlast the
        // compaction made by that same call.
        EXPECT_EQ(queue.Dequeue()->real, double(h)) << "the dequeued slot survives the move";
        ASSERT_TRUE(queue.Validate());
        if (h < 20) {
            EXPECT_EQ(queue.head, h + 1);
        }
    }
    EXPECT_EQ(queue.head, 0);
    // Value 20 has been handed out, leaving 21 to 39. Those nineteen now sit in slots 0 to 18.
    EXPECT_EQ(queue.tail, 19);
    for (int i = 21; i < 40; ++i) {
        EXPECT_EQ(queue.Dequeue()->real, double(i));
        ASSERT_TRUE(queue.Validate());
    }
    EXPECT_TRUE(queue.Empty());
    // An empty queue answers with null, not with an undefined value.
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

TEST_F(DSLinear, QueueClearedThenGivenOneValueWritesSixteenSlots)
{
    // Forty values force the storage past 16 slots, so the record below shows whether Clear
    // followed by one Enqueue starts again from the small size.
    CDS_Queue queue;
    for (int i = 0; i < 40; ++i) {
        const ScriptValue v = Str("x");
        ASSERT_TRUE(queue.Enqueue(&v));
    }
    queue.Clear();
    const ScriptValue one = Num(7);
    ASSERT_TRUE(queue.Enqueue(&one));
    EXPECT_TRUE(queue.Validate());
    // The words after the header are tail 1, head 0 and 16 slots. The queue writes its unused
    // slots too, each as the single kind word 5 for undefined.
    std::vector<std::string> fields = Fields({{"i 202", "i 1", "i 0", "i 16"}, NumberField(7)});
    for (int i = 1; i < 16; ++i) fields.push_back("i 5");
    EXPECT_EQ(Record(&queue), Pack(fields));
}

TEST_F(DSLinear, QueueValidateCatchesABrokenRecordOfItsBounds)
{
    CDS_Queue queue;
    const ScriptValue v = Num(1);
    ASSERT_TRUE(queue.Enqueue(&v));
    // With one value queued tail is 1, so a head of 2 breaks the rule that head may not pass tail.
    queue.head = 2;
#if ENGINE_VALIDATE
    CConsoleStateGuard guard;
    CStandardErrorConsole errors;
    // With validation on, a failed check ends the process. EXPECT_DEATH matches the child's
    // standard error, so the message has to be sent there.
    ErrorConsole = &errors;
    EXPECT_DEATH(queue.Validate(), "CDS_Queue failed its consistency check");
#else
    EXPECT_FALSE(queue.Validate());
#endif
    // Puts the bounds back in order before the queue's destructor runs.
    queue.head = 0;
}

TEST_F(DSLinear, SetPastTheEndShowsZerosOfNewStorageAndUndefinedOfAClearedList)
{
    const ScriptValue v = Num(9);
    CDS_List fresh;
    // Set grows the list to take in the index, so slots 0 to 4 become part of it without being
    // written. Null for the last argument means the old value is not wanted.
    ASSERT_TRUE(fresh.Set(5, &v, nullptr));
    CDS_List cleared;
    // These values fill the slots that Clear then marks undefined. The later Set reuses that
    // storage, which is why its gap reads differently from the fresh list's.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(cleared.Add(&v));
    cleared.Clear();
    ASSERT_TRUE(cleared.Set(5, &v, nullptr));
    EXPECT_EQ(fresh.Size(), 6);
    EXPECT_EQ(cleared.Size(), 6);
    EXPECT_EQ(Slots(fresh.items, 6), "n0 n0 n0 n0 n0 n9");
    EXPECT_EQ(Slots(cleared.items, 6), "u u u u u n9");

    // A slot vacated by Delete reads 0 when Set reaches past it again.
    fresh.Delete(5);
    // The count is 5 after the delete, so this takes in slots 5 and 6. Slot 5 held 9 before and
    // now reads 0.
    ASSERT_TRUE(fresh.Set(6, &v, nullptr));
    EXPECT_EQ(Slots(fresh.items, 7), "n0 n0 n0 n0 n0 n0 n9");
}

TEST_F(DSLinear, SortsAndInsertsFollowTheirEdges)
{
    struct Case {
        std::vector<double> in;
        bool ascending;
        std::vector<double> out;
    };
    // 1 + 1e-9 equals 1 within the tolerance, so it shows which way equal
    // neighbours moved.
    const double near1 = 1.0 + 1e-9;
    // Ascending order keeps near1 ahead of the 1 that followed it. Descending order turns equal
    // neighbours round: 1, near1, 0 becomes near1, 1, 0.
    const Case cases[] = {
        {{2, 1, 2}, false, {2, 2, 1}},
        {{near1, 0, 1}, true, {0, near1, 1}},
        {{1, near1, 0}, false, {near1, 1, 0}},
        {{3, 1, 2}, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        CDS_List list;
        for (double d : c.in) {
            const ScriptValue v = Num(d);
            ASSERT_TRUE(list.Add(&v));
        }
        list.Sort(c.ascending);
        // EXPECT_EQ compares doubles exactly, so near1 and 1 are told apart here although the sort
        // treats them as equal.
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(list.items[i].real, c.out[i]) << "case " << &c - cases;
    }

    CDS_List mixed;
    for (const char* token : {"n3", "sa", "n1"}) {
        const ScriptValue v = Parse(token);
        ASSERT_TRUE(mixed.Add(&v));
    }
    mixed.Sort(true);
    EXPECT_EQ(Slots(mixed.items, 3), "n1 n3 sa") << "numbers sort before strings";

    const ScriptValue v = Num(5);
    mixed.Insert(3, &v);
    EXPECT_EQ(Slots(mixed.items, mixed.count), "n1 n3 sa n5") << "insert at count appends";
    // The count is now 4, so 4 would still append and 5 is the first position past that.
    mixed.Insert(5, &v);
    mixed.Insert(-1, &v);
    EXPECT_EQ(Slots(mixed.items, mixed.count), "n1 n3 sa n5") << "insert past count does nothing";
}

TEST_F(DSLinear, StorageThatCannotBeHadIsRefusedWithOneLineAndNothingChanged)
{
    CConsoleStateGuard guard;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    CDS_List list;
    const ScriptValue v = Str("kept");
    ASSERT_TRUE(list.Add(&v));
    const std::string before = Record(&list);
    // The length needed would be one more than INT32_MAX, which does not fit the type. The next
    // call needs 2147483632 slots, which does fit, so it reaches the refusal without that
    // overflow.
    EXPECT_FALSE(list.Set(INT32_MAX, &v, nullptr));
    EXPECT_FALSE(list.Set(INT32_MAX - 16, &v, nullptr));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.capacity, 16);
    EXPECT_EQ(Record(&list), before);
    // One line for each of the two refused calls.
    EXPECT_EQ(std::count(errors.text.begin(), errors.text.end(), '\n'), 2) << errors.text;
    EXPECT_TRUE(errors.Holds("Data structure cannot hold")) << errors.text;
}

// ------------------------------------------------------------ records ---

TEST_F(DSLinear, RecordsMatchTheirStructLayoutAndReadBack)
{
    ScriptValue int32Seven = ScriptValue::FromInt32(7);
    const ScriptValue values[] = {Num(1.5), Str("ab"), ScriptValue(), int32Seven};
    // Each value starts with its kind word: 0 for a number, 1 for a string, 5 for undefined with
    // nothing after it, and 7 for an int32. In the last pair the first 7 is the kind and the
    // second is the value.
    const std::vector<std::string> valueFields =
        Fields({NumberField(1.5), StringField("ab"), {"i 5"}, {"i 7", "i 7"}});

    CDS_List list;
    for (const ScriptValue& v : values) ASSERT_TRUE(list.Add(&v));
    const std::string listRecord = Record(&list);
    EXPECT_EQ(listRecord, Pack(Fields({{"i 302", "i 4"}, valueFields})));

    CDS_Stack stack;
    for (const ScriptValue& v : values) ASSERT_TRUE(stack.Push(&v));
    EXPECT_EQ(Record(&stack), Pack(Fields({{"i 102", "i 4"}, valueFields})));

    CDS_Priority priority;
    const ScriptValue a = Str("a"), b = Num(2), pa = Num(5), pb = Num(-1);
    ASSERT_TRUE(priority.Add(&a, &pa));
    ASSERT_TRUE(priority.Add(&b, &pb));
    const std::string priorityRecord = Record(&priority);
    // All priorities are written before any value, so the order is 5, -1, "a", 2 and not pair by
    // pair.
    EXPECT_EQ(priorityRecord,
              Pack(Fields({{"i 502", "i 2"}, NumberField(5), NumberField(-1), StringField("a"), NumberField(2)})));

    CDS_List listBack;
    ASSERT_TRUE(listBack.ReadFromString(listRecord.c_str(), false));
    EXPECT_EQ(Slots(listBack.items, listBack.count), "n1 sab u k7");
    // Show gives just the kind of an int32, so its value is checked separately. Writing the list
    // again likewise covers the fraction of 1.5, which shows as "n1".
    EXPECT_EQ(listBack.items[3].i32, 7);
    EXPECT_EQ(Record(&listBack), listRecord);

    CDS_Priority priorityBack;
    ASSERT_TRUE(priorityBack.ReadFromString(priorityRecord.c_str(), false));
    EXPECT_EQ(priorityBack.Size(), 2);
    // The lowest priority, -1, belongs to the number 2, and the highest, 5, to "a". This proves
    // the two arrays were matched up again after reading.
    EXPECT_EQ(Show(priorityBack.FindMin()), "n2");
    EXPECT_EQ(Show(priorityBack.FindMax()), "sa");
    EXPECT_EQ(priorityBack.valueCapacity, 2);
}

TEST_F(DSLinear, OlderHeadersReadThePreviousFormatAndTheLegacyFlagItsOwn)
{
    // Previous format: an int32 keeps its kind with value 0 and takes no
    // payload, so the number after it stays aligned.
    const std::vector<std::string> previous = Fields({{"i 7"}, NumberField(2.5)});
    CDS_List list;
    // In each structure the previous format's header is one below the current one: 301 against
    // 302, and so on.
    ASSERT_TRUE(list.ReadFromString(Pack(Fields({{"i 301", "i 2"}, previous})).c_str(), false));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.items[0].kind, uint32_t(KIND_INT32));
    EXPECT_EQ(list.items[0].i32, 0);
    EXPECT_EQ(list.items[1].real, 2.5);

    CDS_Stack stack;
    ASSERT_TRUE(stack.ReadFromString(Pack(Fields({{"i 101", "i 2"}, previous})).c_str(), false));
    EXPECT_EQ(stack.Top()->real, 2.5);

    CDS_Queue queue;
    // Tail is 2 and head is 1, so the int32 in slot 0 is already dequeued and the number in slot 1
    // is the sole live value.
    ASSERT_TRUE(queue.ReadFromString(Pack(Fields({{"i 201", "i 2", "i 1", "i 2"}, previous})).c_str(), false));
    EXPECT_EQ(queue.Head()->real, 2.5);
    EXPECT_EQ(queue.Size(), 1);

    CDS_Priority priority;
    ASSERT_TRUE(priority.ReadFromString(Pack(Fields({{"i 501", "i 1"}, NumberField(3), StringField("v")})).c_str(),
                                        false));
    EXPECT_EQ(Show(priority.FindMin()), "sv");

    // Legacy: every value a kind word, a double and a string.
    const std::string legacy =
        Pack({"i 302", "i 2", "i 0", "d 0x1.4p+1", "s -", "i 1", "d 0x0p+0", "s 6162"});
    // The header is the current 302, so the flag alone selects this layout. 0x1.4p+1 is 1.25 times
    // 2, or 2.5. The two values the list held before are replaced, not added to.
    ASSERT_TRUE(list.ReadFromString(legacy.c_str(), true));
    EXPECT_EQ(Slots(list.items, list.count), "n2 sab");
    EXPECT_EQ(list.items[0].real, 2.5);
}

TEST_F(DSLinear, BadTextsAreRefusedAndLeaveTheStructureAsItWas)
{
    const ScriptValue v = Str("kept");
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_List list;
    CDS_Priority priority;
    ASSERT_TRUE(stack.Push(&v));
    ASSERT_TRUE(queue.Enqueue(&v));
    ASSERT_TRUE(list.Add(&v));
    ASSERT_TRUE(priority.Add(&v, &v));
    const std::string stackBefore = Record(&stack), queueBefore = Record(&queue), listBefore = Record(&list),
                      priorityBefore = Record(&priority);

    // One complete encoded value. The cases below append it once or twice to give less data than
    // the count promises, or enough data that only the bounds are wrong.
    const std::string number = Pack(NumberField(1));
    struct Case {
        const char* what;
        // Bits that select which structures must refuse the text, so 15 means all four.
        int kinds;  // 1 stack, 2 queue, 4 list, 8 priority
        std::string text;
    };
    const Case cases[] = {
        {"empty text", 15, ""},
        {"not hexadecimal", 15, "6600000Z"},
        {"odd length", 15, Pack({"i 102", "i 0"}) + "0"},
        {"stack: negative count", 1, Pack({"i 102", "i -1"})},
        {"stack: count past the bytes", 1, Pack({"i 102", "i 4"}) + number},
        {"list: negative count", 4, Pack({"i 302", "i -5"})},
        {"list: count past the bytes", 4, Pack({"i 302", "i 1000000"}) + number},
        {"list: a huge count", 4, Pack({"i 302", "i 2147483647"})},
        {"priority: negative count", 8, Pack({"i 502", "i -1"})},
        {"priority: entries past the bytes", 8, Pack({"i 502", "i 2"}) + number},
        {"queue: head past tail", 2, Pack({"i 202", "i 1", "i 2", "i 2"}) + number + number},
        {"queue: tail past the slots", 2, Pack({"i 202", "i 3", "i 0", "i 2"}) + number + number},
        {"queue: negative head", 2, Pack({"i 202", "i 1", "i -1", "i 2"}) + number + number},
        {"queue: slots past the bytes", 2, Pack({"i 202", "i 0", "i 0", "i 100"}) + number},
        {"wrong header", 15, Pack({"i 402", "i 0", "i 0", "i 0"})},
    };
    for (const Case& c : cases) {
        const std::string where = c.what;
        // When a bit is clear the short circuit keeps the text from that structure altogether, as
        // it may be valid for it or meant for another.
        EXPECT_TRUE(!(c.kinds & 1) || !stack.ReadFromString(c.text.c_str(), false)) << where;
        EXPECT_TRUE(!(c.kinds & 2) || !queue.ReadFromString(c.text.c_str(), false)) << where;
        EXPECT_TRUE(!(c.kinds & 4) || !list.ReadFromString(c.text.c_str(), false)) << where;
        EXPECT_TRUE(!(c.kinds & 8) || !priority.ReadFromString(c.text.c_str(), false)) << where;
        // All four records are compared after every case, so a read that clears or partly fills a
        // structure before refusing is caught, along with any effect on the others.
        EXPECT_EQ(Record(&stack), stackBefore) << c.what;
        EXPECT_EQ(Record(&queue), queueBefore) << c.what;
        EXPECT_EQ(Record(&list), listBefore) << c.what;
        EXPECT_EQ(Record(&priority), priorityBefore) << c.what;
    }
    EXPECT_FALSE(list.ReadFromString(nullptr, false));
    EXPECT_EQ(Record(&list), listBefore);
}

// ---------------------------------------------------------- ownership ---

ScriptValue Marked(int32_t index, uint32_t mark)
{
    ScriptValue v = Num(index);
    // The mark is added to the kind bits while the number stays as the index of the owned
    // structure in its table.
    v.kind |= mark;
    return v;
}

TEST_F(DSLinear, ClearingDestroysOwnedStructuresTheMapMarkWinning)
{
    // DS_Reset in SetUp makes the indices start from 0. Lists and maps are numbered separately, so
    // list 0 and map 0 both exist.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(DS_CreateList(), i);
    ASSERT_EQ(DS_MapCreate(), 0);
    CDS_List* owner = DS_FindList(0);
    const ScriptValue marks[] = {
        Marked(3, DS_MARK_LIST),
        Marked(0, DS_MARK_LIST | DS_MARK_MAP),  // map 0, not list 0
        Marked(40, DS_MARK_LIST),               // outside the table
        Marked(-1, DS_MARK_MAP),
    };
    for (const ScriptValue& m : marks) ASSERT_TRUE(owner->Add(&m));
    // An index that is not a number names no structure, and Clear has to pass over it.
    ScriptValue nan = Num(NAN);
    nan.kind |= DS_MARK_LIST;
    ASSERT_TRUE(owner->Add(&nan));
    // Frees slot 2 before it is marked, so the entry points inside the table at a list that is
    // gone.
    ASSERT_TRUE(DS_DestroyList(2));
    const ScriptValue empty = Marked(2, DS_MARK_LIST);  // an emptied slot
    ASSERT_TRUE(owner->Add(&empty));

    owner->Clear();
    EXPECT_EQ(DS_FindList(3), nullptr);
    EXPECT_EQ(DS_FindMap(0), nullptr);
    EXPECT_EQ(DS_FindList(0), owner);
    // No entry names list 1, so it has to survive.
    EXPECT_NE(DS_FindList(1), nullptr);
    EXPECT_EQ(owner->count, 0);
    // The six entries were four marks, the NaN and the emptied slot. Their storage is still there
    // with count at 0, and the exact comparison also shows that no mark bit is left.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(owner->items[i].kind, uint32_t(KIND_UNDEFINED)) << "marks dropped";
}

TEST_F(DSLinear, StructuresOwningThemselvesAreDestroyedOnce)
{
    // A owns A.
    const int32_t a = DS_CreateList();
    const ScriptValue self = Marked(a, DS_MARK_LIST);
    ASSERT_TRUE(DS_FindList(a)->Add(&self));
    DS_FindList(a)->Clear();
    EXPECT_NE(DS_FindList(a), nullptr) << "clearing passes over the list being cleared";
    // Clear emptied the list, so the entry is added again to test destruction while the list still
    // names itself.
    ASSERT_TRUE(DS_FindList(a)->Add(&self));
    EXPECT_TRUE(DS_DestroyList(a));
    EXPECT_EQ(DS_FindList(a), nullptr);

    // A owns B owns A: destroying either takes both; clearing A takes B.
    const int32_t x = DS_CreateList(), y = DS_CreateList();
    const ScriptValue toX = Marked(x, DS_MARK_LIST), toY = Marked(y, DS_MARK_LIST);
    ASSERT_TRUE(DS_FindList(x)->Add(&toY));
    ASSERT_TRUE(DS_FindList(y)->Add(&toX));
    // Destroying y meets an entry that names x, which is in the middle of being cleared and must
    // stay.
    DS_FindList(x)->Clear();
    EXPECT_EQ(DS_FindList(y), nullptr);
    ASSERT_NE(DS_FindList(x), nullptr);
    // x outlived the clear, so toX is still valid. A new partner is needed because y is gone.
    const int32_t y2 = DS_CreateList();
    const ScriptValue toY2 = Marked(y2, DS_MARK_LIST);
    ASSERT_TRUE(DS_FindList(x)->Add(&toY2));
    ASSERT_TRUE(DS_FindList(y2)->Add(&toX));
    EXPECT_TRUE(DS_DestroyList(x));
    EXPECT_EQ(DS_FindList(x), nullptr);
    EXPECT_EQ(DS_FindList(y2), nullptr);

    // A list and a map owning each other.
    const int32_t list = DS_CreateList(), map = DS_MapCreate();
    const ScriptValue toMap = Marked(map, DS_MARK_MAP), toList = Marked(list, DS_MARK_LIST);
    const ScriptValue key = Str("k");
    ASSERT_TRUE(DS_FindList(list)->Add(&toMap));
    // Ownership in a map sits on the entry's value, so the path back to the list runs through
    // toList and not the key.
    ASSERT_TRUE(DS_FindMap(map)->Add(&key, &toList));
    EXPECT_TRUE(DS_DestroyList(list));
    EXPECT_EQ(DS_FindList(list), nullptr);
    EXPECT_EQ(DS_FindMap(map), nullptr);
}

TEST_F(DSLinear, ACopyOwnsNoNestedStructure)
{
    const int32_t source = DS_CreateList(), nested = DS_CreateList();
    const ScriptValue mark = Marked(nested, DS_MARK_LIST);
    ASSERT_TRUE(DS_FindList(source)->Add(&mark));
    CDS_List copy;
    copy.Assign(DS_FindList(source));
    ASSERT_EQ(copy.count, 1);
    // Assign brings the index over as a plain number without the mark, so the list it names has a
    // single owner, the source.
    EXPECT_EQ(copy.items[0].kind, uint32_t(KIND_NUMBER));
    copy.Clear();
    EXPECT_NE(DS_FindList(nested), nullptr);
    // The source still holds the mark, so destroying it takes the nested list along.
    EXPECT_TRUE(DS_DestroyList(source));
    EXPECT_EQ(DS_FindList(nested), nullptr);
}

// ----------------------------------------------------------- priority ---

TEST_F(DSLinear, PriorityTiesGoToTheFirstAndDeletionFillsTheHoleFromTheEnd)
{
    CDS_Priority queue;
    const ScriptValue five = Num(5);
    for (const char* name : {"first", "second", "third"}) {
        const ScriptValue v = Str(name);
        ASSERT_TRUE(queue.Add(&v, &five));
    }
    EXPECT_EQ(Show(queue.FindMin()), "sfirst");
    EXPECT_EQ(Show(queue.FindMax()), "sfirst");
    ScriptValue out;
    queue.DeleteMin(&out);
    EXPECT_EQ(Show(&out), "sfirst");
    // Entries were first, second, third. Removing index 0 moves third into its place, leaving
    // third, second, so insertion order is not kept after a delete.
    EXPECT_EQ(Show(&queue.values[0]), "sthird") << "the former last entry fills the hole";
    EXPECT_EQ(queue.Size(), 2);

    CDS_Priority empty;
    ScriptValue zero = Str("stale");
    empty.DeleteMin(&zero);
    // Deleting from an empty queue still writes the output, as the number 0, while FindMax on it
    // returns null.
    EXPECT_EQ(Show(&zero), "n0");
    EXPECT_EQ(empty.FindMax(), nullptr);

    CDS_Priority twice;
    const ScriptValue v = Str("v"), one = Num(1), two = Num(2), nine = Num(9);
    ASSERT_TRUE(twice.Add(&v, &one));
    ASSERT_TRUE(twice.Add(&v, &two));
    // With the same value stored twice, just the first match changes: priorities 1 and 2 become 9
    // and 2.
    twice.ChangePriority(&v, &nine);
    EXPECT_EQ(twice.priorities[0].real, 9.0);
    EXPECT_EQ(twice.priorities[1].real, 2.0);
}

}  // namespace
