/*
 * Runs named cases one at a time through a small bytecode program whose try block calls back into
 * native functions, and collects one text line per case. The natives take no context, so the
 * current case and the output list reach them through two file-level pointers that are set around
 * each run. A second entry point gets comparable lines from a Node.js script.
 */
#include "JSTestSupport.h"

#include <sstream>

namespace jstest {

namespace {

// Built-in ids of the driver's table, in registration order.
enum EDriverBuiltin : int32_t { kTryHook, kTryUnhook, kFinishCatch, kRunCase, kReportResult, kReportCaught };

const SJSCase* CurrentCase = nullptr;
std::vector<std::string>* Lines = nullptr;

void RunCase(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const std::string text = CurrentCase->run();
    // A throwing case leaves the result unset; unwinding then goes to the catch label, so
    // ReportResult never sees this text.
    if (JS_ExceptionUnwinding) return;
    ScriptValue_SetString(result, text.c_str());
}

void ReportResult(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Lines->push_back(std::string(CurrentCase->name) + ": " + Show(args[0]));
}

void ReportCaught(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    std::string what = Show(args[0]);
    // Show gives just "object" for any object, so a thrown TypeError is reported by its name
    // property instead.
    if (args[0].Kind() == KIND_OBJECT) what = GetShown(args[0].obj, "name");
    Lines->push_back(std::string(CurrentCase->name) + ": threw " + what);
}

VMAssembler Driver(int32_t catchAt)
{
    VMAssembler a;
    a.PushInt32(-1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushInt32(catchAt).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
    a.Call(kTryHook, 2).PopNull(VM_TYPE_VARIABLE);
    a.Call(kRunCase, 0).Call(kReportResult, 1).PopNull(VM_TYPE_VARIABLE);
    a.Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE).B("end");
    // The thrown value stays on the stack beneath the unhook result, and becomes the argument of
    // kReportCaught once that result is popped.
    a.Label("catch").Call(kTryUnhook, 0).PopNull(VM_TYPE_VARIABLE);
    a.Call(kReportCaught, 1).PopNull(VM_TYPE_VARIABLE);
    a.Call(kFinishCatch, 0).PopNull(VM_TYPE_VARIABLE);
    a.Label("end").Exit();
    return a;
}

}  // namespace

std::vector<std::string> RunCases(const std::vector<SJSCase>& cases)
{
    std::vector<std::string> lines;
    // Ids are table positions, so the table must be empty for the rows to match EDriverBuiltin.
    Code_Function_Free();
    const SBuiltinRow rows[] = {
        {"@@try_hook@@", JS_Builtin_TryHook, 2, true},     {"@@try_unhook@@", JS_Builtin_TryUnhook, 0, true},
        {"@@finish_catch@@", JS_Builtin_FinishCatch, 0, true}, {"run_case", RunCase, 0, false},
        {"report_result", ReportResult, 1, false},         {"report_caught", ReportCaught, 1, false},
    };
    Code_Function_AddRows(rows);
    // The catch offset is known only after assembly: a first pass with 0 yields it, the second
    // embeds it.
    const VMAssembler driver = Driver(Driver(0).LabelOffset("catch"));
    Lines = &lines;
    {
        CAssembledGame game(driver);
        // The load named the variables afresh: the error types are made
        // under the names it gives.
        JS_InitErrorTypes(nullptr);
        for (const SJSCase& c : cases) {
            CurrentCase = &c;
            game.Run();
        }
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
    }
    // Lines points at a local of this call.
    Lines = nullptr;
    CurrentCase = nullptr;
    Code_Function_Free();
    return lines;
}

std::vector<std::string> RunNodeCases(const char* file, std::string* failure)
{
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Javascript/" + file);
    std::string out;
    std::vector<std::string> lines;
    if (script.empty() || !Oracle_RunNode(script, "", &out)) {
        *failure = script.empty() ? std::string("cannot read ") + file : out;
        return lines;
    }
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

}  // namespace jstest
