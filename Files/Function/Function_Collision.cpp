#include "Function/Function_Collision.h"

#include <cstdint>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Room/CollisionQuery.h"
#include "Room/InstanceIterator.h"

namespace {

void SetFoundId(ScriptValue* result, const CInstance* found)
{
    *result = ScriptValue::FromReal(found != nullptr ? found->id : kInstanceTargetNoone);
}

// The _list forms append to a data-structure list. No ds_list exists in
// this build yet, so every list index names none: the lookup's report is
// made, nothing is queried and the result stays as it was.
void ReportMissingList(ScriptValue* /*result*/, CInstance* /*self*/, CInstance* /*other*/, int32_t /*argc*/,
                       ScriptValue* /*args*/)
{
    Error_ShowRuntime("Data structure with index does not exist.", false);
}

// ---------------------------------------------------------- shapes ---

void F_CollisionPoint(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetFoundId(result, Collision_Point(self, ZQGetInt32(args, 2), ZQGetBool(args, 3), ZQGetBool(args, 4), nullptr,
                                       ZQGetFloat(args, 0), ZQGetFloat(args, 1)));
}

// The four-corner shapes share their argument layout.
typedef CInstance* (*TCornerQuery)(CInstance*, int32_t, bool, bool, SCollisionFound*, float, float, float, float);

void CornerQuery(TCornerQuery query, ScriptValue* result, CInstance* self, ScriptValue* args)
{
    SetFoundId(result, query(self, ZQGetInt32(args, 4), ZQGetBool(args, 5), ZQGetBool(args, 6), nullptr,
                             ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2), ZQGetFloat(args, 3)));
}

void F_CollisionRectangle(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    CornerQuery(Collision_Rectangle, result, self, args);
}

void F_CollisionEllipse(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    CornerQuery(Collision_Ellipse, result, self, args);
}

void F_CollisionLine(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    CornerQuery(Collision_Line, result, self, args);
}

void F_CollisionCircle(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const float r = ZQGetFloat(args, 2);
    SetFoundId(result, Collision_Ellipse(self, ZQGetInt32(args, 3), ZQGetBool(args, 4), ZQGetBool(args, 5), nullptr,
                                         x - r, y - r, x + r, y + r));
}

// -------------------------------------------------------- positions ---

void F_InstancePosition(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetFoundId(result, Collision_InstancePosition(ZQGetInt32(args, 2), nullptr, ZQGetFloat(args, 0),
                                                  ZQGetFloat(args, 1)));
}

void F_InstancePlace(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    if (self == nullptr) {
        SetFoundId(result, nullptr);
        return;
    }
    SetFoundId(result, Collision_InstancePlace(self, ZQGetInt32(args, 2), nullptr, ZQGetFloat(args, 0),
                                               ZQGetFloat(args, 1)));
}

void F_PositionMeeting(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromBool(
        Collision_PositionMeeting(self, other, ZQGetInt32(args, 2), ZQGetFloat(args, 0), ZQGetFloat(args, 1)));
}

void F_PositionEmpty(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const bool met =
        Collision_InstancePosition(kInstanceTargetAll, nullptr, ZQGetFloat(args, 0), ZQGetFloat(args, 1)) != nullptr;
    *result = ScriptValue::FromReal(met ? 0.0 : 1.0);
}

struct SRegistration {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

const SRegistration Registrations[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_line", F_CollisionLine, 7},
    {"collision_point_list", ReportMissingList, 7},
    {"collision_rectangle_list", ReportMissingList, 9},
    {"collision_ellipse_list", ReportMissingList, 9},
    {"collision_circle_list", ReportMissingList, 8},
    {"collision_line_list", ReportMissingList, 9},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", ReportMissingList, 5},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", ReportMissingList, 5},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_empty", F_PositionEmpty, 2},
};

}  // namespace

void InitCollisionFunctions()
{
    for (const SRegistration& entry : Registrations)
        Code_Function_Add(entry.name, entry.function, entry.argumentCount, false);
}
