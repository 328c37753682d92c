// The motion-planning built-ins: the linear and potential planners' step
// and path forms, their settings, and the mp_grid family over the grid
// table.
#include "Function/Function_Game.h"

#include <cstdint>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Motion/MotionGrid.h"
#include "Motion/MotionPlanning.h"
#include "Path/Path_Main.h"
#include "Room/InstanceIterator.h"

namespace {

// Shared by PathArgument and F_MpGridPath, so the planner and grid forms report a missing path in
// the same words.
constexpr const char* kMissingPath = "Trying to assign to a non-existing path.";

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ============================================================== planners ===

using TStep = bool (*)(CInstance*, int32_t, bool, float, float, float);

// The obstacles of argument i: every instance (-3) for the plain forms,
// whose argument i is checkall; the target argument i names for the
// _object forms, other (-2) standing for its instance as in place_meeting.
int32_t ObstacleTarget(ScriptValue* args, int32_t i, CInstance* other, bool byObject)
{
    // Returns before touching argument i: in the plain forms it holds checkall, which the caller
    // reads as a bool.
    if (!byObject) return kInstanceTargetAll;
    const int32_t target = ZQGetInt32(args, i);
    // The planners receive self but not other, so -2 has to be turned into an instance id here. If
    // other has id 100012, a target of -2 becomes 100012. Without an other instance, -2 goes on
    // unchanged, as does every different target.
    return target == kInstanceTargetOther && other != nullptr ? other->id : target;
}

// xgoal, ygoal, stepsize, then checkall or the obstacle target (checkall
// set).
void Step(ScriptValue* result, CInstance* self, CInstance* other, ScriptValue* args, TStep step, bool byObject)
{
    const float xgoal = ZQGetFloat(args, 0), ygoal = ZQGetFloat(args, 1), stepsize = ZQGetFloat(args, 2);
    const int32_t target = ObstacleTarget(args, 3, other, byObject);
    // The order of the test matters: for the _object forms it stops at byObject, so the target in
    // argument 3 is not read a second time as a bool. A target of 7 gives target 7 with checkall
    // true; the plain form with false gives target -3 with checkall false.
    const bool checkall = byObject || ZQGetBool(args, 3);
    // self is tested first, so without a calling instance the planner is not run and the result is
    // 0. The function pointer lets the linear and potential steps share this body.
    SetReal(result, self != nullptr && step(self, target, checkall, xgoal, ygoal, stepsize) ? 1.0 : 0.0);
}

// The path named by argument 0, or null after the missing-path report.
CPath* PathArgument(ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // Path_Get is reached only for an index that Path_Exists has confirmed.
    if (Path_Exists(index)) return Path_Get(index);
    Error_ShowRuntime(kMissingPath, false);
    return nullptr;
}

// path, xgoal, ygoal, stepsize, then checkall or the obstacle target.
void LinearPath(ScriptValue* result, CInstance* self, CInstance* other, ScriptValue* args, bool byObject)
{
    CPath* path = PathArgument(args);
    // PathArgument has already reported the problem. The result stays as it was on entry, which
    // differs from the 0 written when a path exists but the planner returns false.
    if (path == nullptr) return;
    const float xgoal = ZQGetFloat(args, 1), ygoal = ZQGetFloat(args, 2), stepsize = ZQGetFloat(args, 3);
    // The path in argument 0 moves everything one place along from Step, so checkall or the target
    // is at 4 here and at 3 there.
    const int32_t target = ObstacleTarget(args, 4, other, byObject);
    const bool checkall = byObject || ZQGetBool(args, 4);
    SetReal(result,
            self != nullptr && Motion_LinearPath(self, path, target, checkall, xgoal, ygoal, stepsize) ? 1.0 : 0.0);
}

// path, xgoal, ygoal, stepsize, factor, then checkall or the obstacle
// target.
void PotentialPath(ScriptValue* result, CInstance* self, CInstance* other, ScriptValue* args, bool byObject)
{
    CPath* path = PathArgument(args);
    if (path == nullptr) return;
    const float xgoal = ZQGetFloat(args, 1), ygoal = ZQGetFloat(args, 2), stepsize = ZQGetFloat(args, 3);
    // The factor sits before the obstacle argument and pushes it to 5. Both reads of that argument
    // below must use the same index.
    const float factor = ZQGetFloat(args, 4);
    const int32_t target = ObstacleTarget(args, 5, other, byObject);
    const bool checkall = byObject || ZQGetBool(args, 5);
    const bool found = self != nullptr && Motion_PotentialPath(self, path, target, checkall, xgoal, ygoal, stepsize,
                                                               factor);
    SetReal(result, found ? 1.0 : 0.0);
}

// ZQBuiltin takes its body as a template argument, with no room for extra parameters. Each script
// name therefore has a small body that fixes the planner and whether argument 3 is checkall
// (false) or a target (true).
void F_MpLinearStep(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Step(result, self, other, args, Motion_LinearStep, false);
}

void F_MpLinearStepObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Step(result, self, other, args, Motion_LinearStep, true);
}

void F_MpPotentialStep(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Step(result, self, other, args, Motion_PotentialStep, false);
}

void F_MpPotentialStepObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Step(result, self, other, args, Motion_PotentialStep, true);
}

// The last parameter plays the same part for the path forms: false reads argument 4 as checkall,
// true reads it as the obstacle target.
void F_MpLinearPath(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    LinearPath(result, self, other, args, false);
}

void F_MpLinearPathObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    LinearPath(result, self, other, args, true);
}

void F_MpPotentialPath(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    PotentialPath(result, self, other, args, false);
}

void F_MpPotentialPathObject(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    PotentialPath(result, self, other, args, true);
}

void F_MpPotentialSettings(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The four values are handed over on their own, since neither Step nor PotentialPath has
    // parameters for them. Nothing is kept here and no result is written.
    Motion_SetPotentialSettings(ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2), ZQGetBool(args, 3));
}

// ================================================================= grids ===

void F_MpGridCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The result is the number MPGrid_Create returns. The grid bodies below keep no pointer
    // between calls; each passes argument 0 on as a number.
    SetReal(result, MPGrid_Create(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3),
                                  ZQGetInt32(args, 4), ZQGetInt32(args, 5)));
}

void F_MpGridDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_Destroy(ZQGetInt32(args, 0));
}

void F_MpGridClearAll(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_ClearAll(ZQGetInt32(args, 0));
}

void F_MpGridClearCell(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_ClearCell(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

void F_MpGridClearRectangle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Same layout as F_MpGridAddRectangle: the grid, then four integers in the same order. A
    // change to one should be matched in the other.
    MPGrid_ClearRectangle(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3),
                          ZQGetInt32(args, 4));
}

void F_MpGridAddCell(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_AddCell(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

void F_MpGridGetCell(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The cell's value is passed through as the grid returns it, not reduced to 0 or 1 as the
    // planners' answers are.
    SetReal(result, MPGrid_GetCell(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2)));
}

void F_MpGridAddRectangle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_AddRectangle(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3),
                        ZQGetInt32(args, 4));
}

void F_MpGridAddInstances(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    // self and other are both passed along with the unresolved target in argument 1, whereas the
    // planners get a target that ObstacleTarget has already worked out.
    MPGrid_AddInstances(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetBool(args, 2), self, other);
}

// A path that does not exist is reported before the grid is looked at,
// and the result stays unset.
void F_MpGridPath(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Argument 1 is read ahead of the grid in argument 0, because the path has to be confirmed
    // before Path_Get may be called on it.
    const int32_t path = ZQGetInt32(args, 1);
    if (!Path_Exists(path)) {
        Error_ShowRuntime(kMissingPath, false);
        return;
    }
    // The path pointer takes the place of argument 1, and arguments 2 to 6 follow in script order,
    // which accounts for the 7 arguments registered in the table.
    const bool found = MPGrid_Path(ZQGetInt32(args, 0), Path_Get(path), ZQGetInt32(args, 2), ZQGetInt32(args, 3),
                                   ZQGetInt32(args, 4), ZQGetInt32(args, 5), ZQGetBool(args, 6));
    // 0 means the search ran and returned false; a missing path never gets this far.
    SetReal(result, found ? 1.0 : 0.0);
}

void F_MpGridDraw(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_Draw(ZQGetInt32(args, 0));
}

void F_MpGridToDsGrid(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MPGrid_ToDSGrid(ZQGetInt32(args, 0), ZQGetInt32(args, 1));
}

// ========================================================== registration ===

#define PLANNING(name, body, count, flag) {name, ZQBuiltin<body, count>, count, flag}

// The planners, then the grids, in the module's order; the path forms and
// every grid built-in carry flag 1.
const SBuiltinRow kPlanningBuiltins[] = {
    PLANNING("mp_linear_step", F_MpLinearStep, 4, false),
    PLANNING("mp_linear_path", F_MpLinearPath, 5, true),
    PLANNING("mp_linear_step_object", F_MpLinearStepObject, 4, false),
    PLANNING("mp_linear_path_object", F_MpLinearPathObject, 5, true),
    PLANNING("mp_potential_settings", F_MpPotentialSettings, 4, false),
    PLANNING("mp_potential_step", F_MpPotentialStep, 4, false),
    PLANNING("mp_potential_path", F_MpPotentialPath, 6, true),
    PLANNING("mp_potential_step_object", F_MpPotentialStepObject, 4, false),
    PLANNING("mp_potential_path_object", F_MpPotentialPathObject, 6, true),
    PLANNING("mp_grid_create", F_MpGridCreate, 6, true),
    PLANNING("mp_grid_destroy", F_MpGridDestroy, 1, true),
    PLANNING("mp_grid_clear_all", F_MpGridClearAll, 1, true),
    PLANNING("mp_grid_clear_cell", F_MpGridClearCell, 3, true),
    PLANNING("mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, true),
    PLANNING("mp_grid_add_cell", F_MpGridAddCell, 3, true),
    PLANNING("mp_grid_get_cell", F_MpGridGetCell, 3, true),
    PLANNING("mp_grid_add_rectangle", F_MpGridAddRectangle, 5, true),
    PLANNING("mp_grid_add_instances", F_MpGridAddInstances, 3, true),
    PLANNING("mp_grid_path", F_MpGridPath, 7, true),
    PLANNING("mp_grid_draw", F_MpGridDraw, 1, true),
    PLANNING("mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, true),
};

#undef PLANNING

}  // namespace

// The table is local to this source, so the planning built-ins exist for scripts only after this
// call.
void Game_RegisterPlanningFunctions()
{
    Code_Function_AddRows(kPlanningBuiltins);
}
