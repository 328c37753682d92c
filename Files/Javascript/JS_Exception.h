// Exceptions of the object runtime: the one pending exception, the throw,
// the search for a handler, and the errors the runtime raises itself.
//
// A throw keeps the thrown value as the pending exception (with a
// reference of its own, until the next throw replaces it), marks it in
// flight and looks for a handler: the innermost script call of the running
// bytecode, or of a run further out, that has try records
// (VM_FindTryHandler). Found, JS_ExceptionUnwinding tells the interpreter
// to leave what lies above the handler and go on at its catch (or finally)
// offset with a copy of the exception on the stack. Not found, the fatal
// error "Unable to find a handler for exception %s\n%s\n" is reported with
// the exception's text and its "callstack" ("NO CALLSTACK" when it has
// none), and every bytecode run that is active ends.
//
// Main thread only: the state is global and unsynchronised.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

struct SVMFrame;

// The last thrown value, owning a reference. A collector root.
extern ScriptValue JS_PendingException;
// Set by a throw, cleared when a catch block finishes.
extern bool JS_ExceptionInFlight;
// Set while the interpreter must carry the exception to its handler, or
// end the runs it passes when there is none.
extern bool JS_ExceptionUnwinding;

// Raised by every throw: a caller that must know whether code it ran
// threw compares it before and after.
extern uint32_t JS_ThrowCount;

// Where the handler found for the exception in flight restarts: the run
// (null: no run catches it), the script call depth inside it and the byte
// offset of its code.
struct SJSCatchTarget {
    SVMFrame* context;
    int32_t depth;
    int32_t pc;
};
extern SJSCatchTarget JS_CatchTarget;

// Makes a copy of the value the pending exception (releasing the previous
// one), marks it in flight and dispatches it.
void JS_Throw(const ScriptValue* value);

// Looks for a handler for the pending exception (see above).
void JS_DispatchException();

// The runs that meet the exception have delivered it: unwinding stops.
void JS_ExceptionDelivered();

// The end of a catch block: nothing is in flight any more.
void JS_FinishCatch();

// The end of a finally block: an exception still in flight is dispatched
// again, and result (released first) takes a copy of it, with a reference
// of its own. Nothing happens otherwise.
void JS_FinishFinally(ScriptValue* result);

// Builds an error object of the type, with the message, and throws it.
void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);

// Releases the pending exception and clears every exception switch and
// the runtime's temporary roots.
void JS_ResetExceptions();
