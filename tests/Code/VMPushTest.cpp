// Push and pop instructions: constants and strings, variable reads and
// writes through every selector and operand bit, the object and container
// forms, delete, the swap form, the short forms and their reports, and the
// stack bounds of the value stack. Every case runs under both run loops,
// with the collector's stress switch off and on. A throw that nothing
// catches ends the code, leaving the result untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Run/Run_Command.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "VMPushTestSupport.h"
#include "support/VMAssembler.h"

namespace {

// Variable ids start here, so kSlot + n names slot n. The reports show both forms: id 100000
// appears as v0 and id 100002 as l2.
constexpr int32_t kSlot = kVMSlotIdBase;
// Both instance ids lie a little above kSlot, so that the distance fits the 16-bit selector of an
// instruction: kOtherId - kSlot is 11.
constexpr int32_t kSelfId = 100010;
constexpr int32_t kOtherId = 100011;
// The local that holds a case's object: local 0 holds the arguments object
// while the collector is on.
constexpr int32_t kObj = 6;

// What a case's code and set-up reach: the run's locals, self and other,
// a plain object, and the arguments of the run.
struct SWorld {
    ZQObjectBase* locals = nullptr;
    // A set-up may clear this to run the code without a self, because the run copies it only after
    // the set-up is done.
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    // Stored nowhere by default; a case that wants it puts it into a local, by habit kObj.
    ZQObjectBase* object = nullptr;
    // Handed to the run after the set-up, so a case fills it there. Left empty, the code runs
    // without arguments.
    std::vector<ScriptValue> args;
};

// Limits a case to one collector setting where the outcome differs. Reading an unset local, for
// example, is reported with the collector off and passes silently with it on.
enum class EGc { Both, Off, On };

// One program with its surroundings and its outcome. The result is the value the code leaves on
// the stack, which is why most programs end with a push of what they stored.
struct SCase {
    const char* what;
    EGc gc;
    // Called again for every run to assemble the program afresh, so it must emit the same code
    // each time.
    std::function<void(VMAssembler&)> code;
    // May be empty. It runs once the world exists and before the reports are cleared, so whatever
    // it changes is seen by the run but anything it reports is not.
    std::function<void(SWorld&, CVMInstructionTest&)> setup;
    std::string expect;  // Describe() of the run's result
    std::string report;  // a text the run's last report holds; "" for none
};

// Writes the cell directly, without passing through the instructions under test, and copies the
// value, so a string gains a reference.
void Set(ZQObjectBase* object, int32_t slot, const ScriptValue& value)
{
    *Variable_GetSlotCell(object, slot) = value;
}

ScriptValue Text(const char* text)
{
    ScriptValue v;
    ScriptValue_CreateString(&v, text);
    return v;
}

// Fills in only the kind and the pointer. It adds no root, so the object has to be kept alive by
// something else while the collector is on.
ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue v;
    v.kind = KIND_OBJECT;
    v.obj = object;
    return v;
}

// An accessor pair whose getter answers the last value its setter was
// given (99 at first).
double& PairStore()
{
    // Static because the native functions below get no pointer to a test's data; getter and setter
    // meet in this one number.
    static double stored = 99;
    return stored;
}

void PairGetter(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(PairStore());
}

void PairSetter(ScriptValue*, CInstance*, CInstance*, int32_t count, ScriptValue* args)
{
    // Takes the value only when called with exactly one argument. A call with another count would
    // leave 99 in place, and the setter case, which expects 5, would show it.
    if (count == 1) PairStore() = ScriptValue_ToReal(&args[0]);
}

// Builds an object with the getter in slot 0 and the setter in slot 1. Stored as a property, it
// makes a read call the getter and a write call the setter.
ZQObjectBase* NewAccessorPair()
{
    // Undoes what a setter stored in an earlier run, since the number outlives the objects.
    PairStore() = 99;
    ZQObjectBase* pair = ZQObjectBase::Alloc(2, KIND_UNSET, true);
    // Rooted before the two functions are made, so that the pair is held throughout those
    // allocations.
    TestRoots().push_back(pair);
    // This mark, and not the contents of the slots, is what sets the object apart from a plain one
    // with two functions in it.
    pair->classKind = OBJECT_KIND_ACCESSOR;
    // One loop makes both functions, and comparing the pointer picks the slot: 0 for the getter, 1
    // for the setter.
    for (TBuiltinFunction fn : {PairGetter, PairSetter}) {
        CScriptRef* function = NewNativeFunction(fn);
        TestRoots().push_back(function);
        Set(pair, fn == PairGetter ? 0 : 1, ObjectValue(function));
    }
    return pair;
}

// A local array [10, 20, 30] in slot 0.
void LocalArray(VMAssembler& a)
{
    // The value is pushed first and the index last, as a pop with an index expects. The round with
    // i = 1 stores 20 at index 1.
    for (int16_t i = 0; i < 3; ++i) a.PushDouble(10.0 * (i + 1)).PushI(i).Pop(-7, kSlot, VM_TYPE_DOUBLE, true);
}

// A reference whose selector and index both come from the stack.
uint32_t StackRef(int32_t id)
{
    // Leaves out both flag bits. With PushI(-7) and then PushI(2) before it, a push through this
    // reference reads index 2 of a local array: the selector lies below the index on the stack.
    return uint32_t(id) & kVMRefIdMask;
}

}  // namespace

// Runs a table of cases, each in a world of its own for every combination of collector setting and
// run loop, so no case depends on what another one left behind.
class VMPushTest : public CVMInstructionTest {
protected:
    // A new world for one run: fresh locals, self and other in the room,
    // a plain object with "v3" = "zed" and "3" = 33.
    SWorld MakeWorld()
    {
        SWorld w;
        w.locals = NewLocals();
        w.self = NewInstance(kSelfId);
        w.other = NewInstance(kOtherId);
        w.object = NewRootedObject();
        // The property names match the names of variable ids: kSlot + 3 is v3 and kSlot + 4 is v4.
        // The same property can thus be reached by id through -9 and by text through -10.
        w.object->AddStringProperty("v3", "zed", 7);
        // A name made of a digit, for container reads with the number 3 as their key.
        w.object->AddRealProperty("3", 33, 7);
        // Wrapped in an accessor pair, so reading v4 gives the getter's answer and not the pair
        // itself.
        w.object->AddObjectProperty("v4", NewAccessorPair(), 7);
        return w;
    }

    // Runs each case with the collector off and on, and under every mode that ForEachMode offers.
    void RunCases(const std::vector<SCase>& cases)
    {
        for (const SCase& c : cases)
            for (bool gc : {false, true}) {
                // Skips the setting a case excludes; a case marked Both passes either way.
                if ((c.gc == EGc::Off && gc) || (c.gc == EGc::On && !gc)) continue;
                // A case runs several times with the same expectations, so a failure has to name
                // the collector setting along with the case.
                SCOPED_TRACE(std::string(c.what) + (gc ? " (collector on)" : " (collector off)"));
                ForEachMode([&](const SVMMode& mode) { RunOne(c, gc, mode); });
            }
    }

    // The order matters: the game first, then the world, the set-up, the clearing of reports, and
    // only then the run. Afterwards the instances and roots are dropped so that the next run
    // starts empty.
    void RunOne(const SCase& c, bool gc, const SVMMode& mode)
    {
        VMAssembler a;
        c.code(a);
        SAssembledGameSetup setup;
        // Has to be set before the game is built, since the game takes the set-up in its
        // constructor.
        setup.gcEnabled = gc;
        CAssembledGame game(a, setup);
        SWorld w = MakeWorld();
        // Some set-ups turn this on, so it is put back before each set-up; otherwise those cases
        // would change the outcome of the ones after them.
        VMIgnoreBadReferences = false;
        if (c.setup) c.setup(w, *this);
        // Cleared after the set-up, so that the checks below see only what the run itself reports.
        ClearReports();
        SVMRun run;
        // Read from the world after the set-up, which may have replaced or cleared these pointers.
        run.self = w.self;
        run.other = w.other;
        run.locals = w.locals;
        run.args = w.args;
        run.debugLoop = mode.debugLoop;
        const ScriptValue result = game.Run(0, run);
        EXPECT_EQ(Describe(result), c.expect);
        // A case without a report text demands silence: any report from the run fails it, even if
        // the result is right.
        if (c.report.empty()) EXPECT_EQ(LastReport(), "");
        else EXPECT_NE(LastReport().find(c.report), std::string::npos) << LastReport();
        // Checks the object heap after every run, which catches damage that leaves the result
        // looking right.
        EXPECT_TRUE(ObjectHeap_Validate());
        // Instances and roots are released after the result has been compared, while the objects
        // it may refer to are still held.
        DeleteInstances();
        TestRoots().clear();
    }
};

// Constants of every type stored by a pop of either layout and read back
// as a variable: layout 5 keeps an int64, layout 2 makes it a number; a
// bool is kind bool; the immediate forms are int32s.
TEST_F(VMPushTest, TypedValuesThroughBothPopLayouts)
{
    // The operand word for local 0 with the selector taken from the instruction and no index, so
    // nothing but the value itself comes off the stack.
    const uint32_t local0 = (uint32_t(kSlot) & kVMRefIdMask) | kVMRefSelectorInWord | kVMRefNoIndex;
    // Returns a step that pops the given type with int32 as the first type of the pop, which is
    // layout 2, and reads the local back. Everything is captured by value, because the returned
    // function outlives this call.
    const auto layout2 = [local0](uint32_t type) {
        return [local0, type](VMAssembler& a) { a.PopRef(VM_TYPE_INT32, type, -7, local0).PushVar(-7, kSlot); };
    };
    // The numbers are chosen to show a loss: 1 << 40 needs more than 32 bits, and -70000 does not
    // fit the 16 bits of an instruction's immediate. Offsets in the reports are bytes, so the
    // float pop is at 8, behind a push of 8 bytes. Those cases end untouched, since the report
    // stops the code before anything becomes the result.
    std::vector<SCase> cases = {
        {"double", EGc::Both, [](VMAssembler& a) { a.PushDouble(2.5).Pop(-7, kSlot, VM_TYPE_DOUBLE).PushVar(-7, kSlot); }, {}, "number 2.5", ""},
        {"int32", EGc::Both, [](VMAssembler& a) { a.PushInt32(-70000).Pop(-7, kSlot, VM_TYPE_INT32).PushVar(-7, kSlot); }, {}, "number -70000", ""},
        {"int64", EGc::Both, [](VMAssembler& a) { a.PushInt64(int64_t(1) << 40).Pop(-7, kSlot, VM_TYPE_INT64).PushVar(-7, kSlot); }, {}, "int64 1099511627776", ""},
        {"bool", EGc::Both, [](VMAssembler& a) { a.PushBool(true).Pop(-7, kSlot, VM_TYPE_BOOL).PushVar(-7, kSlot); }, {}, "bool 1", ""},
        {"string", EGc::Both, [](VMAssembler& a) { a.PushString("abc").Pop(-7, kSlot, VM_TYPE_STRING).PushVar(-7, kSlot); }, {}, "string abc", ""},
        {"immediate push", EGc::Both, [](VMAssembler& a) { a.PushImmediate(-3).Pop(-7, kSlot, VM_TYPE_INT32).PushVar(-7, kSlot); }, {}, "number -3", ""},
        {"PushI", EGc::Both, [](VMAssembler& a) { a.PushI(-5).Pop(-7, kSlot, VM_TYPE_INT32).PushVar(-7, kSlot); }, {}, "number -5", ""},
        {"variable", EGc::Both, [](VMAssembler& a) { a.PushString("s").Pop(-7, kSlot + 1, VM_TYPE_STRING).PushVar(-7, kSlot + 1).Pop(-7, kSlot).PushVar(-7, kSlot); }, {}, "string s", ""},
        {"debugger string, none running", EGc::Both, [](VMAssembler& a) { a.PushDebugString(0).Pop(-7, kSlot, VM_TYPE_STRING).PushVar(-7, kSlot); }, {}, "string (null)", ""},
        {"a push of no type pushes nothing", EGc::Both, [](VMAssembler& a) { a.PushDouble(2.5).Pop(-7, kSlot, VM_TYPE_DOUBLE).PushVar(-7, kSlot).Op(VM_OP_PUSH, VM_TYPE_UNDEFINED, 0, 0); }, {}, "number 2.5", ""},
        {"layout 2 int64", EGc::Both, [&](VMAssembler& a) { a.PushInt64(5); layout2(VM_TYPE_INT64)(a); }, {}, "number 5", ""},
        {"layout 2 double", EGc::Both, [&](VMAssembler& a) { a.PushDouble(1.5); layout2(VM_TYPE_DOUBLE)(a); }, {}, "number 1.5", ""},
        {"layout 2 bool", EGc::Both, [&](VMAssembler& a) { a.PushBool(false); layout2(VM_TYPE_BOOL)(a); }, {}, "bool 0", ""},
        // A float has no store: reported, nothing popped.
        {"float", EGc::Both, [](VMAssembler& a) { a.PushFloat(1.0f).Pop(-7, kSlot, VM_TYPE_FLOAT).PopNull(VM_TYPE_FLOAT); }, {}, Untouched(), "malformed bytecode: a pop of a value it cannot store at offset 8"},
        {"layout 2 delete", EGc::Both, [local0](VMAssembler& a) { a.PopRef(VM_TYPE_INT32, VM_TYPE_DELETE, -7, local0); }, {}, Untouched(), "malformed bytecode: a pop of a value it cannot store at offset 0"},
        {"other types", EGc::Both, [](VMAssembler& a) { a.PopRef(VM_TYPE_BOOL, VM_TYPE_DOUBLE, -7, 0); }, {}, Untouched(), "malformed bytecode: a pop of no known layout at offset 0"},
    };
    RunCases(cases);
}

// Every selector of a read and of a write, and the operand bits that take
// the selector and the index from the stack or make the selector an id.
TEST_F(VMPushTest, SelectorsAndOperandBits)
{
    // Looked up by name, so the cases do not depend on the place of x in the table of built-ins.
    const int32_t x = Variable_BuiltIn_Find("x");
    // The cases below use this as a variable id; without it their reads would mean something else.
    ASSERT_GE(x, 0);
    // With the plus bit the base is added to the selector: 11 becomes instance 100011 and 5
    // becomes 100005, where a plain 5 would not mean an instance of that id. The write through a
    // stack selector sets only the no-index bit, so -5 is popped and then the value 7. An index of
    // 5 into an array of 3 is reported and still gives number 0.
    std::vector<SCase> cases = {
        {"self", EGc::Both, [](VMAssembler& a) { a.PushDouble(4).Pop(-1, kSlot + 2, VM_TYPE_DOUBLE).PushVar(-1, kSlot + 2); }, {}, "number 4", ""},
        {"other", EGc::Both, [](VMAssembler& a) { a.PushVar(-2, kSlot + 2); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.other, 2, ScriptValue::FromReal(6)); }, "number 6", ""},
        {"other's built-in", EGc::Both, [x](VMAssembler& a) { a.PushVar(-2, x); },
         [](SWorld& w, CVMInstructionTest&) { w.other->x = 12; }, "number 12", ""},
        {"global", EGc::Both, [](VMAssembler& a) { a.PushDouble(3).Pop(-5, kSlot + 2, VM_TYPE_DOUBLE).PushVar(-5, kSlot + 2); }, {}, "number 3", ""},
        {"global or self: a marked slot is global", EGc::Both, [](VMAssembler& a) { a.PushDouble(8).Pop(-6, kSlot + 3, VM_TYPE_DOUBLE).PushVar(-5, kSlot + 3); },
         [](SWorld&, CVMInstructionTest&) { Variable_MarkGlobalVar(kSlot + 3); }, "number 8", ""},
        {"global or self: otherwise self", EGc::Both, [](VMAssembler& a) { a.PushDouble(9).Pop(-6, kSlot + 4, VM_TYPE_DOUBLE).PushVar(-1, kSlot + 4); }, {}, "number 9", ""},
        {"local or self: the local", EGc::Both, [](VMAssembler& a) { a.PushVar(-8, kSlot + 1); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.locals, 1, Text("here")); }, "string here", ""},
        {"local or self: a built-in is self's", EGc::Both, [x](VMAssembler& a) { a.PushVar(-8, x); },
         [](SWorld& w, CVMInstructionTest&) { w.self->x = 5; }, "number 5", ""},
        {"global scope", EGc::Both, [](VMAssembler& a) { a.PushDouble(2).Pop(-11, kSlot + 5, VM_TYPE_DOUBLE).PushVar(-11, kSlot + 5); }, {}, "number 2", ""},
        {"nothing", EGc::On, [](VMAssembler& a) { a.PushVar(-14, kSlot); }, {}, "unset", ""},
        {"nothing, collector off", EGc::Off, [](VMAssembler& a) { a.PushVar(-14, kSlot); }, {}, "unset", "not set before reading it."},
        {"noone", EGc::Both, [](VMAssembler& a) { a.PushVar(-4, kSlot); }, {}, "unset", "Unable to find any instance for object index '-4'"},
        {"all", EGc::Both, [](VMAssembler& a) { a.PushVar(-3, kSlot + 1); },
         [](SWorld& w, CVMInstructionTest&) {
             // Self and other hold the same value, so the answer is 1 whichever instance the read
             // of all settles on.
             Set(w.self, 1, ScriptValue::FromReal(1));
             Set(w.other, 1, ScriptValue::FromReal(1));
         }, "number 1", ""},
        {"an instance id", EGc::Both, [](VMAssembler& a) { a.PushRef(int16_t(kOtherId - kSlot), (uint32_t(kSlot + 2) & kVMRefIdMask) | kVMRefSelectorInWord | kVMRefNoIndex | kVMRefSelectorPlus); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.other, 2, ScriptValue::FromReal(11)); }, "number 11", ""},
        {"selector 5 with bit 30 is instance 100005", EGc::Both, [](VMAssembler& a) { a.PushRef(5, (uint32_t(kSlot) & kVMRefIdMask) | kVMRefSelectorInWord | kVMRefNoIndex | kVMRefSelectorPlus); },
         [](SWorld&, CVMInstructionTest& t) { Set(t.NewInstance(100005), 0, ScriptValue::FromReal(55)); }, "number 55", ""},
        {"selector and index from the stack", EGc::Both, [](VMAssembler& a) { LocalArray(a); a.PushI(-7).PushI(2).PushRef(0, StackRef(kSlot)); }, {}, "number 30", ""},
        {"index out of range", EGc::Both, [](VMAssembler& a) { LocalArray(a); a.PushI(5).PushVar(-7, kSlot, true); }, {},
         "number 0", "Push :: Execution Error - Variable Index [0,5] out of range [1,3] - -7."},
        {"a write through a stack selector", EGc::Both, [](VMAssembler& a) { a.PushDouble(7).PushI(-5).PopRef(VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, 0, (uint32_t(kSlot + 6) & kVMRefIdMask) | kVMRefNoIndex).PushVar(-5, kSlot + 6); }, {}, "number 7", ""},
        {"all is not a place to write", EGc::Both, [](VMAssembler& a) { a.PushDouble(7).Pop(-3, kSlot, VM_TYPE_DOUBLE); }, {},
         Untouched(), "Pop :: Execution Error - Variable references invalid object (-3).v0"},
        {"a read without self", EGc::Both, [](VMAssembler& a) { a.PushVar(-1, kSlot); },
         [](SWorld& w, CVMInstructionTest&) { w.self = nullptr; }, "unset", "Push :: Execution Error - Variable Get -1.v0(100000, -2147483648)"},
        {"an unset local read, collector off", EGc::Off, [](VMAssembler& a) { a.PushVar(-7, kSlot + 9); }, {}, "unset", "not set before reading it."},
        {"an unset local read, collector on", EGc::On, [](VMAssembler& a) { a.PushVar(-7, kSlot + 9); }, {}, "unset", ""},
        {"an unset value is not stored, collector on", EGc::On, [](VMAssembler& a) { a.PushVar(-7, kSlot + 9).Pop(-7, kSlot + 1).PushVar(-7, kSlot + 1); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.locals, 1, ScriptValue::FromReal(4)); }, Untouched(), "Attempting to set variable"},
    };
    RunCases(cases);
}

// The object form (-9) and the container form (-10): arrays by the key's
// number, objects by the key's text or number, a prototype's property, the
// bad-reference switch, and writes that never reach into a prototype.
TEST_F(VMPushTest, ObjectAndContainerForms)
{
    // The id whose name is v3, the text property every world's object has. Reads through -9 give
    // it by id, while the container cases spell out the text.
    const int32_t v3 = kSlot + 3;
    // The usual set-up: the world's object goes into local kObj, from where the code pushes it.
    const auto localObject = [](SWorld& w, CVMInstructionTest&) { Set(w.locals, kObj, ObjectValue(w.object)); };
    // Container forms take the key first and the container on top of it; a store has its value
    // below both. Keys pass through a local so that they reach the instruction as variables. The
    // key 1.9 reads index 1, so a number is cut and not rounded: rounding would give 30 instead of
    // 20.
    std::vector<SCase> cases = {
        {"array by a number key", EGc::Both, [](VMAssembler& a) { LocalArray(a); a.PushDouble(1.9).Pop(-7, kSlot + 1, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 1).PushVar(-7, kSlot).PushVar(-10, kSlot); }, {}, "number 20", ""},
        {"object by a text key", EGc::Both, [](VMAssembler& a) { a.PushString("v3").Pop(-7, kSlot + 1, VM_TYPE_STRING).PushVar(-7, kSlot + 1).PushVar(-7, kSlot + kObj).PushVar(-10, kSlot); }, localObject, "string zed", ""},
        {"object by a number key", EGc::Both, [](VMAssembler& a) { a.PushDouble(3).Pop(-7, kSlot + 1, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 1).PushVar(-7, kSlot + kObj).PushVar(-10, kSlot); }, localObject, "number 33", ""},
        {"object, missing key", EGc::Both, [](VMAssembler& a) { a.PushString("none").Pop(-7, kSlot + 1, VM_TYPE_STRING).PushVar(-7, kSlot + 1).PushVar(-7, kSlot + kObj).PushVar(-10, kSlot); }, localObject, "undefined", ""},
        {"container undefined", EGc::Both, [](VMAssembler& a) { a.PushVar(-7, kSlot + 1).PushVar(-7, kSlot + kObj).PushVar(-10, kSlot); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.locals, kObj, ScriptValue()); Set(w.locals, 1, ScriptValue()); }, Untouched(), "cannot be resolved."},
        {"object property", EGc::Both, [v3](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, v3); }, localObject, "string zed", ""},
        {"a prototype's property", EGc::Both, [v3](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, v3); },
         [](SWorld& w, CVMInstructionTest&) {
             // The child has no v3 of its own, so zed can only come from the prototype.
             ZQObjectBase* child = NewRootedObject();
             child->prototype = w.object;
             Set(w.locals, kObj, ObjectValue(child));
         }, "string zed", ""},
        {"an instance's variable", EGc::Both, [](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, kSlot + 2); },
         [](SWorld& w, CVMInstructionTest&) {
             // An instance kept in a local is used as an object here, and its variable is found by
             // the same id that a selector would use.
             Set(w.other, 2, Text("inst"));
             Set(w.locals, kObj, ObjectValue(w.other));
         }, "string inst", ""},
        {"member of undefined", EGc::Both, [v3](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, v3); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.locals, kObj, ScriptValue()); }, Untouched(), "cannot be resolved."},
        {"member of undefined, bad references ignored", EGc::Both, [v3](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, v3); },
         [](SWorld& w, CVMInstructionTest&) {
             // A default value is undefined, which is not the same as a slot that was never set.
             Set(w.locals, kObj, ScriptValue());
             // Turns a failed member read into undefined without a report, where the case above it
             // stops the code. RunOne puts the switch back before the next set-up.
             VMIgnoreBadReferences = true;
         }, "undefined", ""},
        {"a pointer that names no object", EGc::Both, [v3](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, v3); },
         [](SWorld& w, CVMInstructionTest&) {
             // Built by hand as a pointer of -1, a value that has a kind but leads to no object,
             // to reach the conversion error instead of the one for undefined.
             ScriptValue invalid;
             invalid.kind = KIND_PTR;
             invalid.i64 = -1;
             Set(w.locals, kObj, invalid);
         }, Untouched(), "unable to convert to object"},
        {"an accessor pair's getter", EGc::Both, [](VMAssembler& a) { a.PushVar(-7, kSlot + kObj).PushVar(-9, kSlot + 4); }, localObject, "number 99", ""},
        {"an accessor pair's setter", EGc::Both, [](VMAssembler& a) { a.PushDouble(5).PushVar(-7, kSlot + kObj).Pop(-9, kSlot + 4, VM_TYPE_DOUBLE).PushVar(-7, kSlot + kObj).PushVar(-9, kSlot + 4); }, localObject, "number 5", ""},
        {"store on an object", EGc::Both, [v3](VMAssembler& a) { a.PushDouble(5).PushVar(-7, kSlot + kObj).Pop(-9, v3, VM_TYPE_DOUBLE).PushVar(-7, kSlot + kObj).PushVar(-9, v3); }, localObject, "number 5", ""},
        {"store through a child shadows the prototype", EGc::Both, [v3](VMAssembler& a) { a.PushDouble(6).PushVar(-7, kSlot + kObj).Pop(-9, v3, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 1).PushVar(-9, v3); },
         [](SWorld& w, CVMInstructionTest&) {
             // The code stores 6 through this child and then reads v3 from the prototype.
             ZQObjectBase* child = NewRootedObject();
             child->prototype = w.object;
             Set(w.locals, kObj, ObjectValue(child));
             // Local 1 gives the code a direct way to the prototype, so the final read shows
             // whether the store reached it. It must still be zed.
             Set(w.locals, 1, ObjectValue(w.object));
         }, "string zed", ""},
        {"store on undefined", EGc::Both, [v3](VMAssembler& a) { a.PushDouble(5).PushVar(-7, kSlot + kObj).Pop(-9, v3, VM_TYPE_DOUBLE); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.locals, kObj, ScriptValue()); }, Untouched(), "cannot be resolved."},
        {"store by a text key", EGc::Both, [](VMAssembler& a) { a.PushDouble(8).PushString("k").Pop(-7, kSlot + 1, VM_TYPE_STRING).PushVar(-7, kSlot + 1).PushVar(-7, kSlot + kObj).Pop(-10, kSlot, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 1).PushVar(-7, kSlot + kObj).PushVar(-10, kSlot); }, localObject, "number 8", ""},
        {"store at a negative array index", EGc::Both, [](VMAssembler& a) { LocalArray(a); a.PushDouble(8).PushDouble(-1).Pop(-7, kSlot + 1, VM_TYPE_DOUBLE).PushVar(-7, kSlot + 1).PushVar(-7, kSlot).Pop(-10, kSlot, VM_TYPE_DOUBLE); }, {}, Untouched(), "Pop :: Execution Error - Variable Index"},
        {"store into a number container", EGc::Both, [](VMAssembler& a) { a.PushDouble(8).PushVar(-7, kSlot + kObj).PushVar(-7, kSlot + kObj).Pop(-10, kSlot, VM_TYPE_DOUBLE); },
         [](SWorld& w, CVMInstructionTest&) { Set(w.locals, kObj, ScriptValue::FromReal(1)); }, Untouched(), "cannot be resolved."},
        {"store into a number container, bad references ignored", EGc::Both, [](VMAssembler& a) { a.PushDouble(8).PushVar(-7, kSlot + kObj).PushVar(-7, kSlot + kObj).Pop(-10, kSlot, VM_TYPE_DOUBLE); },
         [](SWorld& w, CVMInstructionTest&) {
             Set(w.locals, kObj, ScriptValue::FromReal(1));
             // The store is dropped without a report. The code pushes nothing afterwards, so the
             // result stays untouched just as in the failing case, and only the missing report
             // tells them apart.
             VMIgnoreBadReferences = true;
         }, Untouched(), ""},
    };
    RunCases(cases);
}

// The scope chain (-12), the global scope (-11) and arguments and captured
// variables (-13), whose chain is checked before it is followed.
TEST_F(VMPushTest, ScopesAndArguments)
{
    // locals -> outer; outer's local 0 holds an object whose slot 1 holds
    // the captured variables, slot 2 of which is 7.
    const auto chain = [](SWorld& w, CVMInstructionTest&) {
        // A second set of locals, reachable from the run only through the link made next.
        ZQObjectBase* outer = NewLocals();
        w.locals->outerScope = outer;
        // Slot 3 is set in the outer scope alone, so reading 9 proves that the chain was followed.
        // Slot 4 is set in neither, which gives the write without a holder.
        Set(outer, 3, ScriptValue::FromReal(9));
        ZQObjectBase* arguments = NewRootedObject();
        ZQObjectBase* captured = NewRootedObject();
        Set(outer, 0, ObjectValue(arguments));
        Set(arguments, 1, ObjectValue(captured));
        Set(captured, 2, ScriptValue::FromReal(7));
        // Two arguments, one text and one number. Index 1 is the last valid one and index 2 is the
        // first past the count.
        w.args = {Text("four"), ScriptValue::FromReal(5)};
    };
    // The id packs two numbers: the depth above the low 8 bits and the slot within them. Depth 1
    // and slot 2 give 258, which names the captured 7. A plain argument has depth 0.
    const int32_t depth1slot2 = (1 << 8) | 2;
    // The error texts give slot and depth in that order: (3 << 8) | 2 is reported as 2 / 3, and
    // argument 9 as 9 / 0. Reading past the end gives undefined, while writing there stops the
    // code.
    std::vector<SCase> cases = {
        {"scope chain read", EGc::Both, [](VMAssembler& a) { a.PushVar(-12, kSlot + 3); }, chain, "number 9", ""},
        {"scope chain write goes to the holder", EGc::Both, [](VMAssembler& a) { a.PushDouble(1).Pop(-12, kSlot + 3, VM_TYPE_DOUBLE).PushVar(-12, kSlot + 3); }, chain, "number 1", ""},
        {"scope chain write with no holder fails", EGc::Both, [](VMAssembler& a) { a.PushDouble(1).Pop(-12, kSlot + 4, VM_TYPE_DOUBLE); }, chain, Untouched(), "Pop :: Execution Error - Variable set failed"},
        {"undefined into the scope chain", EGc::Both, [](VMAssembler& a) { a.PopRef(VM_TYPE_VARIABLE, VM_TYPE_UNDEFINED, -12, (uint32_t(kSlot + 3) & kVMRefIdMask) | kVMRefSelectorInWord | kVMRefNoIndex).PushVar(-12, kSlot + 3); }, chain, "undefined", ""},
        {"argument", EGc::Both, [](VMAssembler& a) { a.PushVar(-13, 1); }, chain, "number 5", ""},
        {"argument past the count", EGc::Both, [](VMAssembler& a) { a.PushVar(-13, 2); }, chain, "undefined", ""},
        {"argument written", EGc::Both, [](VMAssembler& a) { a.PushDouble(6).Pop(-13, 0, VM_TYPE_DOUBLE).PushVar(-13, 0); }, chain, "number 6", ""},
        {"argument read", EGc::Both, [](VMAssembler& a) { a.PushVar(-13, 0); }, chain, "string four", ""},
        {"captured variable", EGc::Both, [depth1slot2](VMAssembler& a) { a.PushVar(-13, depth1slot2); }, chain, "number 7", ""},
        {"captured variable written", EGc::Both, [depth1slot2](VMAssembler& a) { a.PushDouble(3).Pop(-13, depth1slot2, VM_TYPE_DOUBLE).PushVar(-13, depth1slot2); }, chain, "number 3", ""},
        {"a chain too short reads undefined", EGc::Both, [](VMAssembler& a) { a.PushVar(-13, (3 << 8) | 2); }, chain, "undefined", ""},
        {"a chain too short is not written", EGc::Both, [](VMAssembler& a) { a.PushDouble(3).Pop(-13, (3 << 8) | 2, VM_TYPE_DOUBLE); }, chain, Untouched(), "Unable to find any instance for argument scope '2 / 3'"},
        {"an argument past the count is not written", EGc::Both, [](VMAssembler& a) { a.PushDouble(3).Pop(-13, 9, VM_TYPE_DOUBLE); }, chain, Untouched(), "Unable to find any instance for argument scope '9 / 0'"},
    };
    RunCases(cases);
}

// Pushes of a string-table entry share one record, which the run holds a
// reference to until it ends, so that a writer in place (which takes only
// a record of count 1) copies it instead: appending onto a local's copy,
// in a loop and straight, or joining the pushed entry onto a text, leaves
// the other copies and the entry's next push as they were. Local 3 holds
// "x"; local 2 gathers the pieces.
TEST_F(VMPushTest, StringPushesShareARecordThatWritersCopy)
{
    // Only shortens the lines below, where both operands of a join are variables.
    constexpr uint32_t kV = VM_TYPE_VARIABLE;
    ForEachMode([&](const SVMMode& mode) {
        VMAssembler a;
        // Local 0 counts the rounds. The label comes after its first store, so a jump back does
        // not reset it.
        a.PushI(0).Pop(-7, kSlot + 0, VM_TYPE_INT32).Label("top");
        // Every round pushes the same table entry again. Had the append below changed the shared
        // record, the second round would start from px instead of p.
        a.PushString("p").Pop(-7, kSlot + 1, VM_TYPE_STRING);
        // Appends x to the local's copy, giving px in every round.
        a.PushLocal(1).PushLocal(3).Operator(VM_OP_ADD, kV, kV).PopLocal(1);
        // Gathers each round's piece, so a wrong round stays visible at the end: local 2 goes from
        // empty to px, pxpx and pxpxpx.
        a.PushLocal(2).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
        a.PushLocal(0).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, kV).PopLocal(0);
        // Jumps back while the counter is below 3. After the increments it is 1, 2 and then 3,
        // which makes three rounds.
        a.PushLocal(0).PushI(3).Operator(VM_OP_CMP, VM_TYPE_INT32, kV, 1 << 8).BT("top");
        // Two pushes of one entry into two locals, which then refer to the same record until one
        // of them is changed.
        a.PushString("own").Pop(-7, kSlot + 4, VM_TYPE_STRING).PushString("own").Pop(-7, kSlot + 5, VM_TYPE_STRING);
        // Changes local 4 to ownx. Local 5 shares the record and must keep own.
        a.PushLocal(4).PushLocal(3).Operator(VM_OP_ADD, kV, kV).PopLocal(4);
        // Here the pushed entry is the right operand. The joined text goes to local 6, so neither
        // local 5 nor the entry for the exclamation mark may change.
        a.PushLocal(5).PushString("!").Operator(VM_OP_ADD, VM_TYPE_STRING, kV).PopLocal(6);
        // Pushes both entries once more after the joins; a record changed in place would show its
        // new text here.
        a.PushString("own").Pop(-7, kSlot + 7, VM_TYPE_STRING).PushString("!").Pop(-7, kSlot + 8, VM_TYPE_STRING);
        // The same check for the entry that the loop used, after its last append.
        a.PushString("p").Pop(-7, kSlot + 9, VM_TYPE_STRING);
        CAssembledGame game(a);
        ZQObjectBase* locals = NewLocals();
        // Seeded as an empty string, because the first round already joins onto it.
        ScriptValue_CreateString(Cell(locals, 2), "");
        ScriptValue_CreateString(Cell(locals, 3), "x");
        ClearReports();
        SVMRun run;
        run.locals = locals;
        run.debugLoop = mode.debugLoop;
        game.Run(0, run);
        // The expected texts of locals 1 to 9 in order. Local 0 is the counter and has no text,
        // hence the slot - 1 below.
        const char* expected[] = {"px", "pxpxpx", "x", "ownx", "own", "own!", "own", "!", "p"};
        for (int32_t slot = 1; slot <= 9; ++slot) {
            // Asserted before the text is read, since the string pointer means something only for
            // a value of this kind.
            ASSERT_EQ(Cell(locals, slot)->Kind(), uint32_t(KIND_STRING)) << slot;
            EXPECT_STREQ(Cell(locals, slot)->str->text, expected[slot - 1]) << slot;
        }
        // Locals 5 and 7 share the entry's record; the run let its own
        // reference go.
        EXPECT_EQ(Cell(locals, 5)->str, Cell(locals, 7)->str);
        // Exactly locals 5 and 7. Local 4 stopped sharing when it was appended to, and local 6
        // holds a joined text of its own.
        EXPECT_EQ(Cell(locals, 7)->str->refCount, 2);
        // Only local 8 is left; the push used in the join has given its reference back.
        EXPECT_EQ(Cell(locals, 8)->str->refCount, 1);
        EXPECT_EQ(LastReport(), "");
        TestRoots().clear();
    });
}

// A pushed string outlives the game that held its text, and a game loaded
// after it reads its own texts at the same string indices: nothing a run
// shared is kept past its end.
TEST_F(VMPushTest, PushedStringsOutliveTheirGame)
{
    ForEachMode([&](const SVMMode& mode) {
        // Made outside both games, so the locals and what they hold carry over from the first run
        // to the second.
        ZQObjectBase* locals = NewLocals();
        SVMRun run;
        run.locals = locals;
        run.debugLoop = mode.debugLoop;
        {
            // The inner block ends the life of the first game, and of the assembler that held its
            // text, before the second game is built.
            VMAssembler a;
            a.PushString("first").Pop(-7, kSlot + 1, VM_TYPE_STRING);
            CAssembledGame game(a);
            game.Run(0, run);
        }
        VMAssembler b;
        // The second program's first string takes the table index that the first program's had. A
        // record kept from the earlier run would put first into local 2.
        b.PushString("second").Pop(-7, kSlot + 2, VM_TYPE_STRING).PushString("second").Pop(-7, kSlot + 3, VM_TYPE_STRING);
        CAssembledGame game(b);
        game.Run(0, run);
        EXPECT_STREQ(Cell(locals, 1)->str->text, "first");
        // Local 1 is the sole owner once the first game is gone. A higher count would mean that a
        // run had kept its reference.
        EXPECT_EQ(Cell(locals, 1)->str->refCount, 1);
        EXPECT_STREQ(Cell(locals, 2)->str->text, "second");
        // Within one run the two pushes still share a record, and the count of 2 below is made up
        // of these two locals alone.
        EXPECT_EQ(Cell(locals, 2)->str, Cell(locals, 3)->str);
        EXPECT_EQ(Cell(locals, 2)->str->refCount, 2);
        TestRoots().clear();
    });
}

// A string local read onto the stack and popped into locals holding a
// string, a number and the same text: each local ends with a reference of
// its own to the text, and the text a local held before is let go.
TEST_F(VMPushTest, StringLocalsKeepOneReferenceEach)
{
    ForEachMode([&](const SVMMode& mode) {
        VMAssembler a;
        // Puts the text into local 1, the source of all three copies that follow. The last of them
        // pops local 1 into itself, which must not let the text go while it is still in use.
        a.PushString("t").Pop(-7, kSlot + 1, VM_TYPE_STRING);
        // A store between the read and the pop keeps them apart, each with
        // its own handler.
        for (int32_t to : {2, 3, 1}) a.PushLocal(1).PushI(7).Pop(-7, kSlot + 5, VM_TYPE_INT32).PopLocal(to);
        // Leaves a copy on the stack as the result, which adds one more reference to the count
        // checked below.
        a.PushLocal(2);
        CAssembledGame game(a);
        // Locals with their slot array made, as a run makes its own.
        ZQObjectBase* locals = ZQObjectBase::Alloc(16, KIND_UNSET, true);
        ASSERT_NE(locals, nullptr);
        TestRoots().push_back(locals);
        // Kept here as well as in local 2, so the count of the replaced text can still be read
        // after the run.
        ScriptValue before = Text("u");
        // Raises the count of the old text to 2, one for this test and one for the local.
        Set(locals, 2, before);
        // A number in the target checks the pop where there is no earlier text to let go.
        Set(locals, 3, ScriptValue::FromReal(4));
        ClearReports();
        SVMRun run;
        run.locals = locals;
        run.debugLoop = mode.debugLoop;
        const ScriptValue result = game.Run(0, run);
        // Local 1 serves as the reference, and the other locals must hold this very record and not
        // an equal text.
        const RefCountedString* text = Cell(locals, 1)->str;
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->text, "t");
        EXPECT_EQ(Cell(locals, 2)->str, text);
        EXPECT_EQ(Cell(locals, 3)->str, text);
        EXPECT_EQ(Cell(locals, 3)->Kind(), KIND_STRING);
        // Three locals and the result.
        EXPECT_EQ(text->refCount, 4);
        // Back from 2 to 1: the pop into local 2 released the old text exactly once.
        EXPECT_EQ(before.str->refCount, 1);
        EXPECT_EQ(LastReport(), "");
        TestRoots().clear();
    });
}

// Delete answers by selector; a local holding undefined gives true, one
// holding 0 false.
TEST_F(VMPushTest, Delete)
{
    // Makes a step that deletes the given variable and leaves a bool on the stack. The selector is
    // in the word and there is no index, so forms that need an object or a key expect it to be
    // pushed beforehand.
    const auto del = [](int32_t selector, int32_t id) {
        return [selector, id](VMAssembler& a) {
            a.PopRef(VM_TYPE_VARIABLE, VM_TYPE_DELETE, selector, (uint32_t(id) & kVMRefIdMask) | kVMRefSelectorInWord | kVMRefNoIndex);
        };
    };
    // Shared by all cases: slot 7 is undefined, slot 8 is 0, and slots 2 and 3 hold the same
    // number with and without the configurable flag.
    const auto locals = [](SWorld& w, CVMInstructionTest&) {
        Set(w.locals, 7, ScriptValue());
        Set(w.locals, 8, ScriptValue::FromReal(0));
        ScriptValue configurable = ScriptValue::FromReal(1);
        // The flag travels with the value into the slot, and it is what lets the delete through
        // the scope chain succeed on slot 2 and fail on slot 3.
        configurable.flags = VALUE_FLAG_CONFIGURABLE;
        Set(w.locals, 2, configurable);
        Set(w.locals, 3, ScriptValue::FromReal(1));
        Set(w.locals, kObj, ObjectValue(w.object));
    };
    // Where a case reads the variable back, PopNull first removes the delete's bool, so the result
    // is the read and not the answer. The last case takes its selector from the stack, where
    // pre-decoding cannot see it, so the refusal comes at run time: a report and the answer false.
    // The lambdas capture by reference, which holds because the cases run before this function
    // returns.
    std::vector<SCase> cases = {
        {"a local holding undefined", EGc::Both, del(-7, kSlot + 7), locals, "bool 1", ""},
        {"a local holding 0", EGc::Both, del(-7, kSlot + 8), locals, "bool 0", ""},
        {"an argument", EGc::Both, del(-13, 0), locals, "bool 0", ""},
        {"a global of the scope chain", EGc::Both, [&](VMAssembler& a) { a.PushDouble(1).Pop(-11, kSlot + 2, VM_TYPE_DOUBLE); del(-11, kSlot + 2)(a); }, locals, "bool 1", ""},
        {"a configurable local of the chain", EGc::Both, [&](VMAssembler& a) { del(-12, kSlot + 2)(a); a.PopNull(VM_TYPE_VARIABLE).PushVar(-12, kSlot + 2); }, locals, "undefined", ""},
        {"a fixed local of the chain", EGc::Both, del(-12, kSlot + 3), locals, "bool 0", ""},
        // A failed delete still answers, so the stack keeps its shape.
        {"nothing of the chain holds it", EGc::Both, del(-12, kSlot + 9), locals, "bool 0", "Variable set failed"},
        {"an object's property", EGc::Both, [&](VMAssembler& a) { a.PushVar(-7, kSlot + kObj); del(-9, kSlot + 3)(a); a.PopNull(VM_TYPE_VARIABLE).PushVar(-7, kSlot + kObj).PushVar(-9, kSlot + 3); }, locals, "undefined", ""},
        {"an object's property by key", EGc::Both, [&](VMAssembler& a) { a.PushString("v3").Pop(-7, kSlot + 5, VM_TYPE_STRING).PushVar(-7, kSlot + 5).PushVar(-7, kSlot + kObj); del(-10, kSlot)(a); }, locals, "bool 1", ""},
        {"the property of an unset object", EGc::On, [&](VMAssembler& a) { a.PushVar(-7, kSlot + 9); del(-9, kSlot + 3)(a); }, locals, Untouched(), "Cannot find variable to delete"},
        {"a number's property, bad references ignored", EGc::Both, [&](VMAssembler& a) { a.PushVar(-7, kSlot + 8); del(-9, kSlot + 3)(a); },
         [&](SWorld& w, CVMInstructionTest& t) { locals(w, t); VMIgnoreBadReferences = true; }, "number 0", ""},
        {"a selector from the stack that cannot delete", EGc::Both, [](VMAssembler& a) { a.PushI(-5).PopRef(VM_TYPE_VARIABLE, VM_TYPE_DELETE, 0, (uint32_t(kSlot) & kVMRefIdMask) | kVMRefNoIndex); }, locals, "bool 0", "Pop :: Execution Error - Instruction malformed"},
    };
    RunCases(cases);
}

// The short forms and what they report: an unset local or global (even
// with the collector on), a built-in index past the table.
TEST_F(VMPushTest, ShortFormsAndTheirReports)
{
    // One case below sets the score, which is a global of the program and not part of a case's
    // world.
    const int32_t savedScore = Run_Score;
    // The short forms take a plain slot number, and the reports add the base: slot 2 appears as
    // 100002. The unset reads use both collector settings with one expected report, unlike the
    // long form, which is silent with the collector on. A built-in index past the table still
    // pushes number 0, so the stack keeps its depth.
    std::vector<SCase> cases = {
        {"PushLoc", EGc::Both, [](VMAssembler& a) { a.PushLocal(2); }, [](SWorld& w, CVMInstructionTest&) { Set(w.locals, 2, Text("loc")); }, "string loc", ""},
        {"PushLoc of an unset slot", EGc::Both, [](VMAssembler& a) { a.PushLocal(2); }, {}, "unset", "local variable l2(100002, -2147483648) not set before reading it."},
        {"PushGlb", EGc::Both, [](VMAssembler& a) { a.PushDouble(4).Pop(-5, kSlot + 1, VM_TYPE_DOUBLE).PushGlobal(1); }, {}, "number 4", ""},
        {"PushGlb of an unset slot", EGc::Both, [](VMAssembler& a) { a.PushGlobal(1); }, {}, "unset", "global variable name 'g1' index (100001) not set before reading it."},
        {"PushBuiltin", EGc::Both, [](VMAssembler& a) { a.PushBuiltin(Variable_BuiltIn_Find("score")); },
         [](SWorld&, CVMInstructionTest&) { Run_Score = 42; }, "number 42", ""},
        {"PushBuiltin past the table", EGc::Both, [](VMAssembler& a) { a.PushBuiltin(9999); }, {}, "number 0", "DoPushBuiltin :: variable index is out of range 9999 max is"},
        {"the local pop", EGc::Both, [](VMAssembler& a) { a.PushString("p").Pop(-7, kSlot + 1, VM_TYPE_STRING).PushVar(-7, kSlot + 1).PopLocal(4).PushLocal(4); }, {}, "string p", ""},
    };
    RunCases(cases);
    // Puts the score back for the tests that follow in the same process.
    Run_Score = savedScore;
}
