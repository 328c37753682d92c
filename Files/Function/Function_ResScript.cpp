// The path, script and timeline built-ins: thin layers over the three
// tables and their records, and script_execute, which calls a script (or,
// with the object runtime on, a function value) with any number of
// arguments.
#include "Function/Function_ResGroups.h"

#include <new>

#include "Base/Array.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Arguments.h"
#include "Javascript/JS_Object.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Platform/Console.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// ================================================================== paths

CPath* ArgPath(ScriptValue* args)
{
    // The lookup gives null for an index with no path behind it, and each caller here tests for
    // that before using the pointer.
    return Path_Get(ZQGetInt32(args, 0));
}

// A numeric query of the path, `Missing` for a missing one.
template <double (*Field)(const CPath&, ScriptValue*), int32_t Missing = -1>
void F_PathQuery(ScriptValue* result, ScriptValue* args)
{
    // Field runs only once the path is known to exist, so the small functions below may take a
    // reference. Missing is an integer widened to double: path_get_closed passes 0, so a missing
    // path reads as not closed, while the other queries answer -1.
    const CPath* path = ArgPath(args);
    Resource_SetReal(result, path != nullptr ? Field(*path, args) : double(Missing));
}

double Length(const CPath& p, ScriptValue*) { return p.GetLength(); }
// The position argument scales the path's whole time: 0.25 on a path whose GetTime is 80 answers
// 20. The product is formed first and widened to double afterwards.
double Time(const CPath& p, ScriptValue* args) { return double(ZQGetFloat(args, 1) * p.GetTime()); }
double Kind(const CPath& p, ScriptValue*) { return p.GetKind(); }
double Closed(const CPath& p, ScriptValue*) { return p.GetClosed(); }
double Precision(const CPath& p, ScriptValue*) { return p.GetPrecision(); }
double Number(const CPath& p, ScriptValue*) { return p.GetPointCount(); }
// The three point queries each fetch the whole point and hand back one field, so a script that
// wants x, y and speed makes three lookups.
double PointX(const CPath& p, ScriptValue* args) { return p.GetPoint(ZQGetInt32(args, 1)).x; }
double PointY(const CPath& p, ScriptValue* args) { return p.GetPoint(ZQGetInt32(args, 1)).y; }
double PointSpeed(const CPath& p, ScriptValue* args) { return p.GetPoint(ZQGetInt32(args, 1)).speed; }
double X(const CPath& p, ScriptValue* args) { return p.GetX(ZQGetFloat(args, 1)); }
double Y(const CPath& p, ScriptValue* args) { return p.GetY(ZQGetFloat(args, 1)); }
double Speed(const CPath& p, ScriptValue* args) { return p.GetSpeed(ZQGetFloat(args, 1)); }

// A change of the path; nothing for a missing one.
template <void (*Change)(CPath&, ScriptValue*)>
void F_PathChange(ScriptValue*, ScriptValue* args)
{
    // A missing path is passed over without a message, unlike path_append and path_delete, and no
    // result is written either way.
    if (CPath* path = ArgPath(args)) Change(*path, args);
}

void SetKind(CPath& p, ScriptValue* args) { p.SetKind(ZQGetInt32(args, 1)); }
void SetClosed(CPath& p, ScriptValue* args) { p.SetClosed(ZQGetBool(args, 1)); }
void SetPrecision(CPath& p, ScriptValue* args) { p.SetPrecision(ZQGetInt32(args, 1)); }
// Argument 0 was already used by ArgPath to find the path, so the change functions count their own
// arguments from 1.
void AddPoint(CPath& p, ScriptValue* args) { p.AddPoint(ZQGetFloat(args, 1), ZQGetFloat(args, 2), ZQGetFloat(args, 3)); }
void InsertPoint(CPath& p, ScriptValue* args)
{
    // The point index takes position 1 and pushes the three floats one place on from AddPoint, to
    // 2, 3 and 4. That is why the row in kPathBuiltins asks for 5 arguments and not 4.
    p.InsertPoint(ZQGetInt32(args, 1), ZQGetFloat(args, 2), ZQGetFloat(args, 3), ZQGetFloat(args, 4));
}
void ChangePoint(CPath& p, ScriptValue* args)
{
    p.ChangePoint(ZQGetInt32(args, 1), ZQGetFloat(args, 2), ZQGetFloat(args, 3), ZQGetFloat(args, 4));
}
void DeletePoint(CPath& p, ScriptValue* args) { p.DeletePoint(ZQGetInt32(args, 1)); }
// These need nothing beyond the path, but the unnamed argument pointer has to stay: the signature
// must match the Change parameter of F_PathChange.
void ClearPoints(CPath& p, ScriptValue*) { p.Clear(); }
void Reverse(CPath& p, ScriptValue*) { p.Reverse(); }
void Mirror(CPath& p, ScriptValue*) { p.Mirror(); }
void Flip(CPath& p, ScriptValue*) { p.Flip(); }
void Rotate(CPath& p, ScriptValue* args) { p.Rotate(ZQGetFloat(args, 1)); }
void Rescale(CPath& p, ScriptValue* args) { p.Scale(ZQGetFloat(args, 1), ZQGetFloat(args, 2)); }
void Shift(CPath& p, ScriptValue* args) { p.Shift(ZQGetFloat(args, 1), ZQGetFloat(args, 2)); }

void F_PathExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Path_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_PathName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Path_GetName(ZQGetInt32(args, 0)));
}

void F_PathAdd(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, Path_Add());
}

void F_PathDuplicate(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // The index is checked before the table is asked for a copy, so the error names the cause and
    // the script gets 0 in place of a new index.
    if (!Path_Exists(index)) {
        Error_ShowRuntime("Trying to duplicate non-existing path.", false);
        Resource_SetReal(result, 0);
        return;
    }
    Resource_SetReal(result, Path_Duplicate(index));
}

void F_PathAssign(ScriptValue*, ScriptValue* args)
{
    // The returned bool is the only sign of failure seen here. It becomes an error message, and
    // the script gets no result value to test.
    if (!Path_Assign(ZQGetInt32(args, 0), ZQGetInt32(args, 1))) Error_ShowRuntime("Error assigning a path.", false);
}

void F_PathAppend(ScriptValue*, ScriptValue* args)
{
    // Both paths are looked up before either is tested, and the destination is judged first, so
    // when both are missing only the destination's message appears. The two indices may be equal,
    // in which case Append receives its own object as the source.
    CPath* destination = ArgPath(args);
    const CPath* source = Path_Get(ZQGetInt32(args, 1));
    if (destination == nullptr)
        Error_ShowRuntime("Appending to non-existing path.", false);
    else if (source == nullptr)
        Error_ShowRuntime("Appending a non-existing path.", false);
    else
        destination->Append(source);
}

void F_PathDelete(ScriptValue* result, ScriptValue* args)
{
    // There is no existence check ahead of the call: what Path_Delete returns decides both the
    // message and the 1 or 0 given to the script.
    const bool deleted = Path_Delete(ZQGetInt32(args, 0));
    if (!deleted) Error_ShowRuntime("Trying to delete non-existing path.", false);
    Resource_SetReal(result, deleted ? 1 : 0);
}

// The number in each row has to cover the highest argument its handler reads: path_get_x reads
// arguments 0 and 1, so it asks for 2. The parentheses around F_PathQuery<Closed, 0> keep its
// comma from splitting the macro's argument list.
const SBuiltinRow kPathBuiltins[] = {
    RESOURCE_ROW("path_name", F_PathName, 1),
    RESOURCE_ROW("path_exists", F_PathExists, 1),
    RESOURCE_ROW("path_get_name", F_PathName, 1),
    RESOURCE_ROW("path_get_length", F_PathQuery<Length>, 1),
    RESOURCE_ROW("path_get_time", F_PathQuery<Time>, 2),
    RESOURCE_ROW("path_get_kind", F_PathQuery<Kind>, 1),
    RESOURCE_ROW("path_get_closed", (F_PathQuery<Closed, 0>), 1),
    RESOURCE_ROW("path_get_precision", F_PathQuery<Precision>, 1),
    RESOURCE_ROW("path_get_number", F_PathQuery<Number>, 1),
    RESOURCE_ROW("path_get_point_x", F_PathQuery<PointX>, 2),
    RESOURCE_ROW("path_get_point_y", F_PathQuery<PointY>, 2),
    RESOURCE_ROW("path_get_point_speed", F_PathQuery<PointSpeed>, 2),
    RESOURCE_ROW("path_get_x", F_PathQuery<X>, 2),
    RESOURCE_ROW("path_get_y", F_PathQuery<Y>, 2),
    RESOURCE_ROW("path_get_speed", F_PathQuery<Speed>, 2),
    RESOURCE_ROW("path_set_kind", F_PathChange<SetKind>, 2),
    RESOURCE_ROW("path_set_closed", F_PathChange<SetClosed>, 2),
    RESOURCE_ROW("path_set_precision", F_PathChange<SetPrecision>, 2),
    RESOURCE_ROW("path_add", F_PathAdd, 0),
    RESOURCE_ROW("path_duplicate", F_PathDuplicate, 1),
    RESOURCE_ROW("path_assign", F_PathAssign, 2),
    RESOURCE_ROW("path_append", F_PathAppend, 2),
    RESOURCE_ROW("path_delete", F_PathDelete, 1),
    RESOURCE_ROW("path_add_point", F_PathChange<AddPoint>, 4),
    RESOURCE_ROW("path_insert_point", F_PathChange<InsertPoint>, 5),
    RESOURCE_ROW("path_change_point", F_PathChange<ChangePoint>, 5),
    RESOURCE_ROW("path_delete_point", F_PathChange<DeletePoint>, 2),
    RESOURCE_ROW("path_clear_points", F_PathChange<ClearPoints>, 1),
    RESOURCE_ROW("path_reverse", F_PathChange<Reverse>, 1),
    RESOURCE_ROW("path_mirror", F_PathChange<Mirror>, 1),
    RESOURCE_ROW("path_flip", F_PathChange<Flip>, 1),
    RESOURCE_ROW("path_rotate", F_PathChange<Rotate>, 2),
    RESOURCE_ROW("path_rescale", F_PathChange<Rescale>, 3),
    RESOURCE_ROW("path_shift", F_PathChange<Shift>, 3),
};

// ================================================================ scripts

// The values after the script index that reach the script; further ones
// are dropped.
constexpr int32_t kScriptExecuteArguments = 15;

void F_ScriptExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Script_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_ScriptGetName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Script_GetName(ZQGetInt32(args, 0)));
}

void F_ScriptGetText(ScriptValue* result, ScriptValue* args)
{
    // A missing script still sets a result: Resource_SetString is called with a null text, the
    // same call a found script makes with its source.
    const CScript* script = Script_Data(ZQGetInt32(args, 0));
    Resource_SetString(result, script != nullptr ? script->sourceText : nullptr);
}

// Copies of the arguments a script is given, in place: only as many are
// made (and released) as there are, since every call pays for them.
class CArgumentCopies {
public:
    // Placement new builds each copy in the raw storage, so count must lie between 0 and
    // kScriptExecuteArguments; a larger one would write past the array. F_ScriptExecute clamps it
    // before constructing this.
    CArgumentCopies(const ScriptValue* from, int32_t count) : m_count(count)
    {
        for (int32_t i = 0; i < count; ++i) new (&Values()[i]) ScriptValue(from[i]);
    }
    ~CArgumentCopies()
    {
        // The storage is plain bytes, so the language destroys nothing in it. Only the first
        // m_count slots hold live values, and the destructor must not touch the rest.
        for (int32_t i = 0; i < m_count; ++i) Values()[i].~ScriptValue();
    }
    // A default copy would duplicate the raw bytes, and both destructors would then release the
    // same values.
    CArgumentCopies(const CArgumentCopies&) = delete;
    CArgumentCopies& operator=(const CArgumentCopies&) = delete;

    ScriptValue* Values() { return reinterpret_cast<ScriptValue*>(m_storage); }

private:
    // Bytes have no alignment of their own, so alignas is what makes it valid to place a
    // ScriptValue here. Slots past m_count stay uninitialised.
    alignas(ScriptValue) unsigned char m_storage[kScriptExecuteArguments * sizeof(ScriptValue)];
    int32_t m_count;
};

bool IsFunctionValue(const ScriptValue& value)
{
    // The order of the tests matters: obj is read only for an object value, and
    // JS_IsFunctionObject sees only a non-null pointer. With GC_Enabled off the answer is false,
    // and the value is read as a script index.
    return GC_Enabled && value.Kind() == KIND_OBJECT && value.obj != nullptr && JS_IsFunctionObject(value.obj);
}

// Self and other arrive as the caller had them, the global object or a
// method's this object included: scripts run on whatever object called.
void F_ScriptExecute(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    // This must come before args[0] is touched, since the row accepts any argument count, none
    // included.
    if (!ZQArgumentsGiven(argc, 1)) return;
    if (IsFunctionValue(args[0])) {
        // A function value gets all the remaining arguments uncopied, with no limit of 15, and
        // other is not handed on. The cast changes no address, so it relies on self pointing at
        // the object's ZQObjectBase part.
        JS_Call(reinterpret_cast<ZQObjectBase*>(self), result, &args[0], argc - 1, args + 1);
        return;
    }
    const int32_t script = ZQGetInt32(args, 0);
    if (!Script_Exists(script)) {
        Error_ShowRuntime("Trying to execute non-existing script.", false);
        return;
    }
    // The first argument is the script index and does not count: argc 1 gives 0, argc 4 gives 3,
    // and argc 20 is cut from 19 to 15.
    const int32_t count = argc - 1 < kScriptExecuteArguments ? argc - 1 : kScriptExecuteArguments;
    // The row and ArgumentValues both point into these copies, so what a script assigns through
    // them does not land in the caller's args.
    CArgumentCopies copies(args + 1, count);
    ArrayRow row{count, copies.Values()};
    // The argument globals belong to whichever script is running. Each nested script_execute keeps
    // the previous pair on its own stack frame and puts it back, so the outer script finds its
    // arguments again.
    ScriptValue* const savedValues = ArgumentValues;
    const int32_t savedCount = ArgumentCount;
    ArgumentValues = copies.Values();
    ArgumentCount = count;
    const bool ran = Script_Perform(script, self, other, count, result, &row);
    // The restore happens on failure as well as success, and before the error is shown. Without it
    // ArgumentValues would point into copies, which are destroyed when this function returns.
    ArgumentValues = savedValues;
    ArgumentCount = savedCount;
    if (!ran) Error_ShowRuntime(Error_GetLastError(), false);
}

// script_execute alone is registered with kArgCountAny, so its handler has to check argc itself.
const SBuiltinRow kScriptBuiltins[] = {
    RESOURCE_ROW("script_exists", F_ScriptExists, 1),
    RESOURCE_ROW("script_get_name", F_ScriptGetName, 1),
    RESOURCE_ROW("script_get_text", F_ScriptGetText, 1),
    {"script_execute", F_ScriptExecute, kArgCountAny, false},
};

// ============================================================== timelines

CTimeLine* ArgTimeLine(ScriptValue* args)
{
    // As with paths, null stands for a missing timeline, and each user of this lookup tests for
    // it.
    return TimeLine_Get(ZQGetInt32(args, 0));
}

void F_TimeLineExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, TimeLine_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_TimeLineName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, TimeLine_GetName(ZQGetInt32(args, 0)));
}

void F_TimeLineAdd(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, TimeLine_Add());
}

void F_TimeLineDelete(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // The message is kept for a timeline that is not there. If one exists but TimeLine_Delete
    // refuses it, the script gets 0 with no message.
    if (!TimeLine_Exists(index)) {
        Error_ShowRuntime("Trying to delete non-existing timeline.", false);
        Resource_SetReal(result, 0);
        return;
    }
    Resource_SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}

void F_TimeLineClear(ScriptValue*, ScriptValue* args)
{
    if (CTimeLine* timeline = ArgTimeLine(args)) timeline->Clear();
}

void F_TimeLineMomentClear(ScriptValue*, ScriptValue* args)
{
    if (CTimeLine* timeline = ArgTimeLine(args)) timeline->ClearMoment(ZQGetInt32(args, 1));
}

// A second script at a step joins the moment already there.
void F_TimeLineMomentAddScript(ScriptValue*, ScriptValue* args)
{
    CTimeLine* timeline = ArgTimeLine(args);
    if (timeline == nullptr) return;
    const int32_t step = ZQGetInt32(args, 1);
    const int32_t script = ZQGetInt32(args, 2);
    // FindExactMoment answers an index, and 0 is a valid one, so only a negative answer means that
    // no moment sits at exactly this step.
    if (timeline->FindExactMoment(step) >= 0)
        timeline->SetMomentScript(step, script);
    else
        timeline->AddScriptMoment(step, script);
}

void F_TimeLineSize(ScriptValue* result, ScriptValue* args)
{
    const CTimeLine* timeline = ArgTimeLine(args);
    // An existing timeline with no moments answers 0, so -1 tells a missing one apart from an
    // empty one.
    Resource_SetReal(result, timeline != nullptr ? timeline->GetCount() : -1);
}

void F_TimeLineMaxMoment(ScriptValue* result, ScriptValue* args)
{
    const CTimeLine* timeline = ArgTimeLine(args);
    if (timeline == nullptr) {
        Resource_SetReal(result, -1);
        return;
    }
    const int32_t count = timeline->GetCount();
    // The last entry is taken as the latest, which relies on the moments being kept in step order.
    // With moments at 0, 10 and 40 the count is 3 and GetTime(2) gives 40. An empty timeline
    // answers 0, the same as one whose only moment is at step 0.
    Resource_SetReal(result, count > 0 ? timeline->GetTime(count - 1) : 0);
}

void F_TimeLineMomentAdd(ScriptValue*, ScriptValue*)
{
    // The name stays callable for scripts that still use it, but the call only writes this line:
    // no moment is added and no result is set.
    DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}

const SBuiltinRow kTimeLineBuiltins[] = {
    RESOURCE_ROW("timeline_name", F_TimeLineName, 1),
    RESOURCE_ROW("timeline_exists", F_TimeLineExists, 1),
    RESOURCE_ROW("timeline_get_name", F_TimeLineName, 1),
    RESOURCE_ROW("timeline_add", F_TimeLineAdd, 0),
    RESOURCE_ROW("timeline_delete", F_TimeLineDelete, 1),
    RESOURCE_ROW("timeline_moment_clear", F_TimeLineMomentClear, 2),
    RESOURCE_ROW("timeline_clear", F_TimeLineClear, 1),
    RESOURCE_ROW_MIN("timeline_moment_add", F_TimeLineMomentAdd, 0, 3),
    RESOURCE_ROW("timeline_moment_add_script", F_TimeLineMomentAddScript, 3),
    RESOURCE_ROW("timeline_size", F_TimeLineSize, 1),
    RESOURCE_ROW("timeline_max_moment", F_TimeLineMaxMoment, 1),
};

}  // namespace

// The tables are private to this file, so their rows reach the function list only through these
// three functions. A row added to a table needs no further registration.
void Resource_RegisterScriptFunctions()
{
    Code_Function_AddRows(kScriptBuiltins);
}

void Resource_RegisterPathFunctions()
{
    Code_Function_AddRows(kPathBuiltins);
}

void Resource_RegisterTimeLineFunctions()
{
    Code_Function_AddRows(kTimeLineBuiltins);
}
