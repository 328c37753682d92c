/*
 * Steps through the instances that a target number stands for, one per Current and Next pair. The
 * constructor picks the starting state, and an object target then moves through its own list, the
 * pending object changes, the pending activations and, if asked for, the room's deactivated list.
 * Current skips entries that do not match and leaves the cursor on the one it returns, so it
 * should be called before each Next. The cursors point into live lists, and nothing is copied.
 */
#include "Room/InstanceIterator.h"

#include "Base/Instance.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Room/Room_State.h"

namespace {

bool IsOrDescendsFrom(const CObject* object, int32_t index)
{
    return object != nullptr && (object->index == index || object->HasAncestor(index));
}

// An object's all-instances list ends at its first empty node.
bool ListHolds(const CObject* object, const CInstance* instance)
{
    for (const SObjectInstanceNode* n = object->allInstances.first; n != nullptr && n->instance != nullptr; n = n->next)
        if (n->instance == instance) return true;
    return false;
}

// Until the frame step applies the change, the lists of the object it had
// before hold the instance.
const CObject* ListedUnder(const CInstance* instance)
{
    // Pending entries are matched by their new object, but their list membership still follows the
    // old one, so SeenBefore has to look there.
    return instance->previousObject != nullptr ? instance->previousObject : instance->objectDef;
}

}  // namespace

SInstanceIterator::SInstanceIterator(int32_t targetIndex, CInstance* self, CInstance* other, bool withDeactivated)
    : target(targetIndex), includeDeactivated(withDeactivated)
{
    if (target == kInstanceTargetAll) {
        allCurrent = Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.first : nullptr;
        state = kIteratorAll;
    } else if (target == kInstanceTargetOther) {
        single = other;
    } else if (target == kInstanceTargetSelf) {
        single = self;
    } else if (target >= kInstanceTargetFirstId) {
        single = InstanceIdMap.Find(target);
    } else {
        state = kIteratorObjectList;
        object = target >= 0 ? Object_Get(target) : nullptr;
        // The state stays on the object list with a null node, so Current returns null and Next
        // does nothing: the walk is empty.
        if (object == nullptr) return;
        node = object->allInstances.first;
        // An object with nothing listed can still have instances waiting in the pending queues.
        if (node == nullptr || node->instance == nullptr) EnterState(kIteratorPendingChanges);
    }
}

// Resets the queue position, since both pending states share it. Without includeDeactivated the
// deactivated cursor stays null, which ends the walk in the last state.
void SInstanceIterator::EnterState(int32_t newState)
{
    state = newState;
    position = 0;
    if (newState == kIteratorDeactivated && includeDeactivated && Run_CurrentRoom != nullptr)
        deactivatedCurrent = Run_CurrentRoom->deactivatedInstances.first;
}

CInstance* SInstanceIterator::Current()
{
    switch (state) {
    case kIteratorSingle: return single;
    case kIteratorAll: return allCurrent;
    case kIteratorObjectList: return CurrentListed();
    case kIteratorPendingChanges:
    case kIteratorPendingActivations: return CurrentPending();
    default: return CurrentDeactivated();
    }
}

void SInstanceIterator::Next()
{
    switch (state) {
    case kIteratorSingle: single = nullptr; break;
    case kIteratorAll:
        if (allCurrent != nullptr) allCurrent = allCurrent->listNext;
        break;
    case kIteratorObjectList:
        if (node == nullptr) break;
        node = node->next;
        if (node == nullptr || node->instance == nullptr) EnterState(kIteratorPendingChanges);
        break;
    case kIteratorPendingChanges:
        // This steps over the entry last returned. Finding the next match is left to
        // CurrentPending.
        if (position < Run_PendingObjectChanges.count) ++position;
        else EnterState(kIteratorPendingActivations);
        break;
    case kIteratorPendingActivations:
        if (position < Run_PendingActivations.count) ++position;
        else EnterState(kIteratorDeactivated);
        break;
    default:
        if (deactivatedCurrent != nullptr) deactivatedCurrent = deactivatedCurrent->listNext;
        break;
    }
}

// A listed instance whose object changed this stage is yielded only when
// its new object is still the target or one of its descendants.
CInstance* SInstanceIterator::CurrentListed()
{
    if (object == nullptr) return nullptr;
    for (; node != nullptr && node->instance != nullptr; node = node->next) {
        CInstance* instance = node->instance;
        // A null previousObject means no change is waiting, so membership of the list is proof
        // enough and the ancestor check is skipped.
        if (instance->previousObject == nullptr || IsOrDescendsFrom(instance->objectDef, target)) return instance;
    }
    EnterState(kIteratorPendingChanges);
    return CurrentPending();
}

CInstance* SInstanceIterator::CurrentPending()
{
    while (state == kIteratorPendingChanges || state == kIteratorPendingActivations) {
        const SInstanceQueue& queue =
            state == kIteratorPendingChanges ? Run_PendingObjectChanges : Run_PendingActivations;
        for (; position < queue.count; ++position) {
            CInstance* instance = queue.items[position];
            // The match is by exact index, so a queued instance of a descendant object is not
            // yielded here.
            if (instance->object_index == target && !instance->deactivated && !SeenBefore(instance)) return instance;
        }
        // Relies on the state constants being consecutive: changes 1, activations 2, deactivated
        // 3. The loop ends on reaching 3.
        EnterState(state + 1);
    }
    return CurrentDeactivated();
}

bool SInstanceIterator::SeenBefore(const CInstance* instance) const
{
    if (state == kIteratorPendingActivations && Run_IsQueued(&Run_PendingObjectChanges, instance)) return true;
    // The ancestor check is made first and spares a scan of the object's whole list when the
    // instance could not be in it.
    return object != nullptr && IsOrDescendsFrom(ListedUnder(instance), target) && ListHolds(object, instance);
}

// An instance of the deactivated list whose flag is clear was activated
// this stage; one of the exact object was yielded from the pending
// activations already.
CInstance* SInstanceIterator::CurrentDeactivated()
{
    for (; deactivatedCurrent != nullptr; deactivatedCurrent = deactivatedCurrent->listNext) {
        const CInstance* instance = deactivatedCurrent;
        // An activated instance of a descendant is still yielded below, because the pending queues
        // match the exact object alone and passed it over.
        if (!instance->deactivated && instance->object_index == target) continue;
        if (instance->object_index == target || IsOrDescendsFrom(instance->objectDef, target)) return deactivatedCurrent;
    }
    return nullptr;
}
