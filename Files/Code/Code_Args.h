// Argument getters: how a built-in reads its arguments. One getter per
// target type converts element `index` of the argument array or reports a
// wrong kind in a fixed wording and answers its fallback. No getter changes
// the argument, takes it over or checks the index: a built-in reads only
// indexes below the argument count it was given.
//
// The kinds that convert: number, bool, int32, int64, string and object
// (through the object runtime's ToNumber), and ptr; which ones each getter
// accepts:
//
//   getter          number  bool  int32  int64  string/object  ptr  fallback
//   ZQGetInt32        y      y     y      y       y             -    0
//   ZQGetUint32       y      y     y      y       y             -    0
//   ZQGetInt64        y      y     y      y       y             -    0
//   ZQGetReal         y      y     y      y       y             -    0.0
//   ZQGetFloat        y      y     y      y       -             -    0.0
//   ZQGetBool         y      y     y      y       -             -    false
//   ZQGetString       y      y     y      y       y             -    null
//   ZQGetPtrOrInt     y      -     y      y       -             y    -1
//   ZQGetPtr          -      -     -      -       -             y    null
//
// Doubles become integers truncated toward zero to 64 bits (NaN and values
// outside the range give INT64_MIN), and the 32-bit getters keep the low
// 32 bits. A rejected kind goes through Error_Fatal with the getter's text,
// filled with the current built-in's name, the argument number (index + 1)
// and the kind's name; the getter answers its fallback when the report
// returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"

struct ScriptValue;
class ZQObjectBase;

int32_t ZQGetInt32(const ScriptValue* args, int32_t index);
uint32_t ZQGetUint32(const ScriptValue* args, int32_t index);
int64_t ZQGetInt64(const ScriptValue* args, int32_t index);
double ZQGetReal(const ScriptValue* args, int32_t index);
float ZQGetFloat(const ScriptValue* args, int32_t index);
// A number is true above 0.5 (NaN too); a bool is true unless 0.0 or NaN;
// integers are true above 0.
bool ZQGetBool(const ScriptValue* args, int32_t index);
// A string answers its own characters (null when it has no text), which
// live as long as the argument. Any other accepted kind answers a new text
// of its text form ("3", "2.50"), which lives until the scratch mark taken
// before it is released: VM_CallBuiltin releases the texts of a call when
// the built-in returns.
const char* ZQGetString(const ScriptValue* args, int32_t index);
intptr_t ZQGetPtrOrInt(const ScriptValue* args, int32_t index);
void* ZQGetPtr(const ScriptValue* args, int32_t index);

// The texts made by ZQGetString. A caller of built-ins takes a mark before
// the call and releases the texts made since then after it; both sit on
// the path of every built-in call, so the common case (no text made) stays
// inline.
extern int32_t Code_Args_ScratchCount;
void Code_Args_FreeScratch(int32_t mark);

inline int32_t Code_Args_ScratchMark()
{
    return Code_Args_ScratchCount;
}

inline void Code_Args_ReleaseScratch(int32_t mark)
{
    if (Code_Args_ScratchCount > mark) Code_Args_FreeScratch(mark);
}

// ------------------------------------------------------- self and other
// Code runs on a script object: a game instance, or a plain object such as
// the global object (global initialisation, top-level scripts, room
// creation code while the collector is on) or a method's this object. The
// code and built-in signatures carry that object typed CInstance* whatever
// its kind, so nothing may read instance fields through that type until
// ZQGetInstance has checked the kind.

// The form in which code is handed an object that need not be an instance.
CInstance* Code_Args_ObjectAsSelf(ZQObjectBase* object);

// How a built-in reads self or other: the object when it is a game
// instance; null for null and for every other kind of object, which has
// no instance fields. A built-in treats null as "no calling instance":
// it changes nothing and gives its neutral result.
CInstance* ZQGetInstance(CInstance* selfOrOther);

// A built-in that reads self or other, run on both as ZQGetInstance
// answers them. Registration tables wrap every such built-in in it, so
// its body only ever sees a game instance or null.
template <TBuiltinFunction Builtin>
void ZQOnInstances(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                   ScriptValue* arguments)
{
    Builtin(result, ZQGetInstance(self), ZQGetInstance(other), argumentCount, arguments);
}

// ------------------------------------------------------ argument count
// Callers never enforce a built-in's registered count, and no getter
// checks its index: a built-in reads only the arguments it was given.

// True when at least `needed` arguments came. Otherwise false, after
// "<name>() - wrong number of arguments" (the current built-in's name)
// through the runtime-error report, not fatal; the built-in then does
// nothing, leaving its result as the caller gave it.
bool ZQArgumentsGiven(int32_t given, int32_t needed);

// ------------------------------------------------- rejected arguments
// A getter that rejects an argument's kind reports fatally (setting
// Error_Quitting) or, under Error_Quiet, marks Code_ErrorPending, and
// answers its fallback. A built-in that changes state reads all its
// arguments, then asks whether one was rejected and, if so, changes
// nothing rather than act on a fallback.

// The error flags as they stood when the watch began.
class CArgumentWatch {
public:
    CArgumentWatch() : m_quitting(Error_Quitting), m_pending(Code_ErrorPending) {}

    // A fatal report, or a pending one, since the watch began.
    bool Rejected() const
    {
        return RejectedFatally() || (Code_ErrorPending && !m_pending);
    }

    // A fatal report since the watch began; a pending one (Error_Quiet)
    // does not count.
    bool RejectedFatally() const
    {
        return Error_Quitting && !m_quitting;
    }

private:
    bool m_quitting;
    bool m_pending;
};

// The watch of the innermost call made through ZQBuiltin; outside every
// such call, one that began with both flags clear.
extern CArgumentWatch Code_Args_CallWatch;

inline bool ZQArgumentsRejected()
{
    return Code_Args_CallWatch.Rejected();
}

inline bool ZQArgumentsRejectedFatally()
{
    return Code_Args_CallWatch.RejectedFatally();
}

// ------------------------------------------------- checked built-ins
// The bodies ZQBuiltin takes, by what they read besides the arguments:
// nothing; the calling instance; or everything a built-in gets.
using TArgumentsBody = void (*)(ScriptValue* result, ScriptValue* args);
using TSelfArgumentsBody = void (*)(ScriptValue* result, CInstance* self, ScriptValue* args);

// A body as a registered built-in: refused whole (ZQArgumentsGiven) when
// given fewer than `Needed` arguments; otherwise run under its own
// Code_Args_CallWatch, restored afterwards so that a built-in called from
// inside another (through an event it runs) leaves the outer watch as it
// was. Self and other reach the body as ZQGetInstance answers them.
template <auto Body, int32_t Needed>
void ZQBuiltin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argumentCount, Needed)) return;
    const CArgumentWatch outer = Code_Args_CallWatch;
    Code_Args_CallWatch = CArgumentWatch();
    using TBody = decltype(Body);
    if constexpr (std::is_same_v<TBody, TArgumentsBody>)
        Body(result, args);
    else if constexpr (std::is_same_v<TBody, TSelfArgumentsBody>)
        Body(result, ZQGetInstance(self), args);
    else {
        static_assert(std::is_same_v<TBody, TBuiltinFunction>, "ZQBuiltin: not a built-in body");
        Body(result, ZQGetInstance(self), ZQGetInstance(other), argumentCount, args);
    }
    Code_Args_CallWatch = outer;
}

// --------------------------------------------- operations as built-ins
// An argument by the parameter type of the operation it goes to: indices,
// counts, enumerations and colours are 32-bit integers (a colour keeps its
// low 32 bits), coordinates, sizes, speeds, angles and alphas floats.
template <typename T>
T ZQArgument(const ScriptValue* args, int32_t index);

template <>
inline int32_t ZQArgument<int32_t>(const ScriptValue* args, int32_t index)
{
    return ZQGetInt32(args, index);
}

template <>
inline uint32_t ZQArgument<uint32_t>(const ScriptValue* args, int32_t index)
{
    return uint32_t(ZQGetInt32(args, index));
}

template <>
inline float ZQArgument<float>(const ScriptValue* args, int32_t index)
{
    return ZQGetFloat(args, index);
}

template <>
inline bool ZQArgument<bool>(const ScriptValue* args, int32_t index)
{
    return ZQGetBool(args, index);
}

template <auto Operation>
struct SZQOperation;

template <typename R, typename... A, R (*Operation)(A...)>
struct SZQOperation<Operation> {
    static void Body(ScriptValue* result, ScriptValue* args)
    {
        Invoke(result, args, std::index_sequence_for<A...>{});
    }

    // A braced list reads the arguments left to right.
    template <size_t... I>
    static void Invoke(ScriptValue* result, [[maybe_unused]] const ScriptValue* args, std::index_sequence<I...>)
    {
        const std::tuple<A...> values{ZQArgument<A>(args, int32_t(I))...};
        if (ZQArgumentsRejected()) return;
        if constexpr (std::is_void_v<R>) {
            std::apply(Operation, values);
        } else {
            *result = ScriptValue::FromReal(double(std::apply(Operation, values)));
        }
    }

    static constexpr int32_t kCount = int32_t(sizeof...(A));
};

// An operation as a built-in whose arguments are exactly its parameters,
// in order: refused whole when given fewer (ZQBuiltin); otherwise all are
// read first, and unless one was rejected the operation runs, a number or
// flag it answers becoming a real result. An operation that answers
// nothing leaves the result as the caller gave it.
template <auto Operation>
constexpr TBuiltinFunction ZQOperation = ZQBuiltin<SZQOperation<Operation>::Body, SZQOperation<Operation>::kCount>;
