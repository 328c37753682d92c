/*
 * Carries a thrown value to its handler through globals instead of C++ exceptions, so JS_Throw can
 * return to its caller, which then has to stop by itself. A throw stores the value and dispatches
 * it: either a catch target is recorded and the unwinding flag raised, or the exception is
 * reported as fatal. JS_ExceptionDelivered lowers that flag again, while the in-flight flag stays
 * up until JS_FinishCatch, so that JS_FinishFinally can tell whether to dispatch once more.
 */
#include "Javascript/JS_Exception.h"

#include <cstring>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Try.h"
#include "Javascript/JS_Error.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"

ScriptValue JS_PendingException;
bool JS_ExceptionInFlight = false;
bool JS_ExceptionUnwinding = false;
uint32_t JS_ThrowCount = 0;
SJSCatchTarget JS_CatchTarget = {nullptr, 0, 0};

namespace {

constexpr const char* kNoCallStack = "NO CALLSTACK";

// The exception's text as the report gives it: its string conversion
// (an object's through its "toString"); an error object that has none to
// run (its type's prototype not made) is read as Error.prototype.toString
// reads it.
std::string ExceptionText(const ScriptValue* exception)
{
    ScriptValue text = ScriptValue::Unset();
    const ZQObjectBase* object = exception->Kind() == KIND_OBJECT ? exception->obj : nullptr;
    const bool error = object != nullptr && object->className != nullptr && strcmp(object->className, "Error") == 0;
    // Only an error object gets a second attempt. For another value a failed conversion that
    // leaves no text ends as "[[unknown]]".
    if (JS_ToString(&text, exception) != 0 && error) {
        text = ScriptValue::Unset();
        JS_Error_ToString(&text, Code_Args_ObjectAsSelf(exception->obj), nullptr, 0, nullptr);
    }
    const char* chars = ScriptValue_GetText(&text);
    return chars != nullptr ? chars : "[[unknown]]";
}

// An error object's own "callstack" text, else the absence's.
std::string CallStackText(const ScriptValue* exception)
{
    ZQObjectBase* object = exception->Kind() == KIND_OBJECT ? exception->obj : nullptr;
    // Only an own property counts; a "callstack" found through a prototype would belong to another
    // object.
    if (object == nullptr || !object->HasOwnProperty("callstack")) return kNoCallStack;
    const ScriptValue* cell = JS_PeekKey(object, Code_Variable_FindSlot(object, "callstack"));
    const char* text = cell != nullptr ? ScriptValue_GetText(cell) : nullptr;
    // A "callstack" that is there but is not text gives an empty line, not the "NO CALLSTACK" of
    // an absent one.
    return text != nullptr ? text : "";
}

// Nothing catches the exception: reported as fatal. The bytecode that
// runs (in a game that goes on after the report) ends rather than carry on
// past the throw.
void ReportUncaught()
{
    ScriptValue exception = ScriptValue::Unset();
    // Converting to text may run script code that throws and so replaces JS_PendingException; the
    // report works on a reference of its own.
    ScriptValue_Hold(&exception, &JS_PendingException);
    const std::string text = ExceptionText(&exception);
    const std::string stack = CallStackText(&exception);
    JS_CatchTarget = SJSCatchTarget{nullptr, 0, 0};
    // With no run active nothing could lower the flag, and it would be met by the next run to
    // start.
    JS_ExceptionUnwinding = VM_CurrentFrame != nullptr;
    Error_Fatal("Unable to find a handler for exception %s\n%s\n", text.c_str(), stack.c_str());
}

void ThrowError(const char* typeName, ZQObjectBase* prototype, const char* message)
{
    ScriptValue text;
    ScriptValue_CreateString(&text, message != nullptr ? message : "");
    ScriptValue error;
    JS_NewErrorObject(typeName, prototype, &error, 1, &text);
    // The root covers the time until JS_Throw has made the object the pending exception, itself a
    // collector root. If no object could be made, the default value is thrown as it is.
    CJSRoot kept(error.Kind() == KIND_OBJECT ? error.obj : nullptr);
    JS_Throw(&error);
}

}  // namespace

void JS_Throw(const ScriptValue* value)
{
    ScriptValue thrown = ScriptValue::Unset();
    // value may be JS_PendingException itself, so a reference is taken before the old exception is
    // released.
    ScriptValue_Hold(&thrown, value);
    JS_PendingException = ScriptValue::Unset();
    JS_PendingException.CopyConstruct(thrown);
    JS_ExceptionInFlight = true;
    // Dispatching again from JS_FinishFinally does not pass here, so one throw counts once however
    // many finally blocks it crosses.
    ++JS_ThrowCount;
    JS_DispatchException();
}

void JS_DispatchException()
{
    SJSCatchTarget target{nullptr, 0, 0};
    if (VM_FindTryHandler(&target.context, &target.depth, &target.pc)) {
        JS_CatchTarget = target;
        JS_ExceptionUnwinding = true;
        return;
    }
    ReportUncaught();
}

void JS_ExceptionDelivered()
{
    JS_ExceptionUnwinding = false;
}

void JS_FinishCatch()
{
    // JS_PendingException keeps its value and reference; only the switches change.
    JS_ExceptionInFlight = false;
    JS_CatchTarget = SJSCatchTarget{nullptr, 0, 0};
}

void JS_FinishFinally(ScriptValue* result)
{
    if (!JS_ExceptionInFlight) return;
    JS_DispatchException();
    *result = ScriptValue::Unset();
    result->CopyConstruct(JS_PendingException);
}

void JS_ThrowTypeError(const char* message)
{
    ThrowError("TypeError", JS_TypeErrorPrototype, message);
}

void JS_ThrowReferenceError(const char* message)
{
    ThrowError("ReferenceError", JS_ReferenceErrorPrototype, message);
}

void JS_ThrowSyntaxError(const char* message)
{
    ThrowError("SyntaxError", JS_SyntaxErrorPrototype, message);
}

void JS_ThrowRangeError(const char* message)
{
    ThrowError("RangeError", JS_RangeErrorPrototype, message);
}

void JS_ResetExceptions()
{
    // JS_ThrowCount is not reset, so callers comparing it before and after are not misled.
    JS_PendingException = ScriptValue();
    JS_ExceptionInFlight = false;
    JS_ExceptionUnwinding = false;
    JS_CatchTarget = SJSCatchTarget{nullptr, 0, 0};
    JS_ResetRoots();
}
