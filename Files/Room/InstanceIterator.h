// The walk behind every built-in that takes an instance target: -1 self,
// -2 other, -3 all active instances of the running room, an id from
// kInstanceTargetFirstId up one instance, and any other value from 0 an
// object with its descendants. Other negative values name nothing.
//
// An object's walk sees its all-instances list first, then the frame
// step's pending object changes and pending activations (Run/Run_Step.h),
// so that an instance changed into the object, or activated, during the
// current stage is found before those lists are applied; the pending lists
// are matched by exact object index. With includeDeactivated the room's
// deactivated list follows.
//
// The walk yields instances that are marked or deactivated where its lists
// hold them; callers keep the live ones. Each instance is yielded at most
// once:
//   - a listed instance whose object changed this stage to one outside the
//     target is passed over (it is no longer an instance of the target),
//   - a pending instance the object's list already holds, or that the
//     pending object changes yielded, is not yielded again,
//   - a deactivated pending instance is left to the deactivated walk, which
//     yields only instances still deactivated.
//
// Use:
//   for (SInstanceIterator it(target, self, other); CInstance* i = it.Current(); it.Next()) ...
//
// The walk reads the lists as it goes: instances created during it are
// met when they join a list ahead of it. Main thread only.
#pragma once

#include <cstdint>

#include "Base/Instance.h"

class CInstance;
class CObject;
struct SObjectInstanceNode;

// The target numbers (kInstanceTargetSelf ...) are Base/Instance.h's.

// Walk states.
constexpr int32_t kIteratorSingle = -1;            // single
constexpr int32_t kIteratorAll = -2;               // allCurrent
constexpr int32_t kIteratorObjectList = 0;         // node's instance
constexpr int32_t kIteratorPendingChanges = 1;     // Run_PendingObjectChanges from position
constexpr int32_t kIteratorPendingActivations = 2; // Run_PendingActivations from position
constexpr int32_t kIteratorDeactivated = 3;        // deactivatedCurrent

struct SInstanceIterator {
    SInstanceIterator(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated = false);

    // The current instance, null at the end; moves forward to the next
    // match where the state requires it.
    CInstance* Current();
    // Steps past the current instance.
    void Next();

    SObjectInstanceNode* node = nullptr;
    CInstance* allCurrent = nullptr;
    CInstance* deactivatedCurrent = nullptr;
    CObject* object = nullptr;  // null when the index names no object
    CInstance* single = nullptr;
    int32_t target;
    int32_t state = kIteratorSingle;
    int32_t position = 0;  // index into the pending list of the state
    bool includeDeactivated;

private:
    void EnterState(int32_t newState);
    // The object list from node on, passing over instances changed away.
    CInstance* CurrentListed();
    // The pending list of the state from position on; at its end the next
    // state begins.
    CInstance* CurrentPending();
    CInstance* CurrentDeactivated();
    // Whether the object's walk yielded (or will have yielded) the pending
    // instance before the pending lists of the state.
    bool SeenBefore(const CInstance* instance) const;
};
