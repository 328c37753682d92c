/*
 * Answers script questions about which instances lie at a point, inside a shape or at a tried
 * position, by unpacking the arguments and handing them to the Collision_ queries. Queries that
 * return an instance work in two ways: with a null collector one hit comes back and its id becomes
 * the result, and with a collector the hits are gathered for ListQuery to append to a ds_list and
 * count. Nothing is kept between calls, since the collector lives for one call and is released at
 * its end. The shape bodies are reached through the table near the end, while the position bodies
 * have external linkage for registration elsewhere.
 */
#include "Function/Function_Collision.h"

#include <cstdint>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionQuery.h"
#include "Room/InstanceIterator.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// Script code gets a number either way: the id as a real, or kInstanceTargetNoone when the query
// found nothing, so callers can pass a null hit straight in.
void SetFoundId(ScriptValue* result, const CInstance* found)
{
    *result = ScriptValue::FromReal(found != nullptr ? found->id : kInstanceTargetNoone);
}

// The _list forms: the query collects every hit, then the ids go to the
// end of the caller's ds_list, nearest to `origin` first when ordered, and
// the result is how many were found. A list index that names no list is
// reported and nothing is queried.
template <typename Query>
void ListQuery(ScriptValue* result, ScriptValue* args, int32_t listArg, float originX, float originY, Query query)
{
    CDS_List* list = DS_FindList(ZQGetInt32(args, listArg));
    if (list == nullptr) {
        Error_ShowRuntime("Data structure with index does not exist.", false);
        // The result is not written on this path, so a bad list index is not answered with a count
        // of 0.
        return;
    }
    // The ordering flag must sit directly after the list index. For collision_point_list the list
    // is argument 5, so the flag is argument 6 and the registered count is 7.
    const bool ordered = ZQGetBool(args, listArg + 1);
    SCollisionFound found = {nullptr, 0, 0};
    query(&found);
    if (found.count > 0) {
        // The ids pass through a flat buffer of found.count entries because ordering is settled
        // for the whole set before the first id reaches the list. With no hits the buffer is
        // skipped and the list stays as it was.
        auto* ids = static_cast<int32_t*>(
            MemoryManager_Alloc(uint64_t(found.count) * sizeof(int32_t), __FILE__, __LINE__, false));
        if (ids != nullptr) {
            Collision_TransferList(&found, ordered, originX, originY, ids);
            // Add appends, so ids already in the list stay in front and repeated calls accumulate.
            // Only the ids of this call are ordered among themselves.
            for (int32_t i = 0; i < found.count; ++i) {
                const ScriptValue id = ScriptValue::FromReal(ids[i]);
                list->Add(&id);
            }
            MemoryManager_Free(ids);
        }
    }
    *result = ScriptValue::FromReal(found.count);
    // Must come last: the transfer and the returned count both read the collector. It also runs
    // when nothing was found, so every path that queried releases it.
    CollisionFound_Free(&found);
}

void F_CollisionPointList(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    // The query's return value is ignored here, because the hits arrive through the collector. The
    // lambda reads the target and flags only once ListQuery has found the list.
    ListQuery(result, args, 5, x, y, [&](SCollisionFound* found) {
        Collision_Point(self, ZQGetInt32(args, 2), ZQGetBool(args, 3), ZQGetBool(args, 4), found, x, y);
    });
}

// The four-corner list forms share their argument layout; the distance
// origin is the rectangle's centre, or the first end for lines.
typedef CInstance* (*TCornerQuery)(CInstance*, int32_t, bool, bool, SCollisionFound*, float, float, float, float);

// Reads the corners from arguments 0 to 3, the target and two flags from 4 to 6, and leaves 7 and
// 8 to ListQuery, which gives the registered count of 9. The shape itself comes in as a function
// pointer.
void CornerListQuery(TCornerQuery query, bool fromFirstEnd, ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const float x1 = ZQGetFloat(args, 0);
    const float y1 = ZQGetFloat(args, 1);
    const float x2 = ZQGetFloat(args, 2);
    const float y2 = ZQGetFloat(args, 3);
    // Corners (10, 20) and (30, 60) give the origin (20, 40) for a rectangle or ellipse. A line
    // with the same ends measures from (10, 20), so its hits can be ordered along the way from the
    // start.
    const float ox = fromFirstEnd ? x1 : (x1 + x2) / 2;
    const float oy = fromFirstEnd ? y1 : (y1 + y2) / 2;
    ListQuery(result, args, 7, ox, oy, [&](SCollisionFound* found) {
        query(self, ZQGetInt32(args, 4), ZQGetBool(args, 5), ZQGetBool(args, 6), found, x1, y1, x2, y2);
    });
}

void F_CollisionRectangleList(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    CornerListQuery(Collision_Rectangle, false, result, self, args);
}

void F_CollisionEllipseList(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    CornerListQuery(Collision_Ellipse, false, result, self, args);
}

void F_CollisionLineList(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    CornerListQuery(Collision_Line, true, result, self, args);
}

// A circle is queried as the ellipse filling its bounding square. Centre (100, 50) with radius 8
// becomes the corners (92, 42) and (108, 58), while distances are still measured from the centre.
void F_CollisionCircleList(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const float r = ZQGetFloat(args, 2);
    ListQuery(result, args, 6, x, y, [&](SCollisionFound* found) {
        Collision_Ellipse(self, ZQGetInt32(args, 3), ZQGetBool(args, 4), ZQGetBool(args, 5), found, x - r, y - r,
                          x + r, y + r);
    });
}

// ---------------------------------------------------------- shapes ---

void F_CollisionPoint(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    SetFoundId(result, Collision_Point(self, ZQGetInt32(args, 2), ZQGetBool(args, 3), ZQGetBool(args, 4), nullptr,
                                       ZQGetFloat(args, 0), ZQGetFloat(args, 1)));
}

// The four-corner shapes share their argument layout.
void CornerQuery(TCornerQuery query, ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // The script passes coordinates first and the query takes them last, hence the swapped
    // indices. The null collector asks for a single instance instead of a set.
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

// Having a radius in place of a second corner moves the target to argument 3 and the flags to 4
// and 5, one slot earlier than in the four-corner shapes.
void F_CollisionCircle(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    const float r = ZQGetFloat(args, 2);
    SetFoundId(result, Collision_Ellipse(self, ZQGetInt32(args, 3), ZQGetBool(args, 4), ZQGetBool(args, 5), nullptr,
                                         x - r, y - r, x + r, y + r));
}

}  // namespace

// ======================================================= positions ===

void F_InstancePosition(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetFoundId(result, Collision_InstancePosition(ZQGetInt32(args, 2), nullptr, ZQGetFloat(args, 0),
                                                  ZQGetFloat(args, 1)));
}

void F_InstancePlace(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    // The query tests the calling instance at the given position, so without one there is nothing
    // to place and the answer is noone.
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

// Asks for a hit against the all target and inverts it, so the script gets 1 when no instance was
// met. The answer is a real, unlike the boolean from F_PositionMeeting.
void F_PositionEmpty(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const bool met =
        Collision_InstancePosition(kInstanceTargetAll, nullptr, ZQGetFloat(args, 0), ZQGetFloat(args, 1)) != nullptr;
    *result = ScriptValue::FromReal(met ? 0.0 : 1.0);
}

void F_InstancePositionList(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    ListQuery(result, args, 3, x, y,
              [&](SCollisionFound* found) { Collision_InstancePosition(ZQGetInt32(args, 2), found, x, y); });
}

void F_InstancePlaceList(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0);
    const float y = ZQGetFloat(args, 1);
    ListQuery(result, args, 3, x, y, [&](SCollisionFound* found) {
        // Without a calling instance the collector stays empty, so the result is 0 and the list is
        // unchanged. The list index has already been checked by then, so a bad one is still
        // reported.
        if (self != nullptr) Collision_InstancePlace(self, ZQGetInt32(args, 2), found, x, y);
    });
}

namespace {

// The queries that skip self or take self or other as a target see both as
// checked instances; a call with fewer arguments than its body reads is
// refused whole.
#define COLLISION(name, body, count) {name, ZQBuiltin<body, count>, count, false}

// Each count is one more than the highest argument index the body reads. When a body starts
// reading another argument, raise its count too, or the wrapper would let through calls that are
// too short.
const SBuiltinRow Registrations[] = {
    COLLISION("collision_point", F_CollisionPoint, 5),
    COLLISION("collision_point_list", F_CollisionPointList, 7),
    COLLISION("collision_rectangle", F_CollisionRectangle, 7),
    COLLISION("collision_rectangle_list", F_CollisionRectangleList, 9),
    COLLISION("collision_circle", F_CollisionCircle, 6),
    COLLISION("collision_circle_list", F_CollisionCircleList, 8),
    COLLISION("collision_ellipse", F_CollisionEllipse, 7),
    COLLISION("collision_ellipse_list", F_CollisionEllipseList, 9),
    COLLISION("collision_line", F_CollisionLine, 7),
    COLLISION("collision_line_list", F_CollisionLineList, 9),
};

#undef COLLISION

}  // namespace

void Game_RegisterCollisionFunctions()
{
    Code_Function_AddRows(Registrations);
}
