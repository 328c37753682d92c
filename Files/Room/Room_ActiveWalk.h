// A walk over a room's active list from its head, in step with the room's
// walk order (Room.h): Meet each instance before it is visited. While the
// order holds, the instance kAhead places further on is fetched; from the
// first place where it does not, the order is written anew as the walk
// goes. End, after the last instance, trims the order to the walk. A walk
// that stops early leaves the order as far as it got.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Instance.h"
#include "Room/Room.h"

// What a walk reads of each instance (Base/Instance.h keeps these fields
// together, in this order): the list link and the destroyed and
// deactivated flags, or those and the position, motion and animation
// fields too. The drawing walk fetches its own stretch (Room_Draw.cpp).
enum class ERoomFetch { Link, State };

// Asks for the cache lines of the instance's fields that a walk of the kind
// reads. The address may be stale, so it is only computed as a number,
// never used to reach the instance.
template <ERoomFetch kFetch>
inline void Room_FetchInstance(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr uintptr_t kFirst = offsetof(CInstance, listNext);
    constexpr uintptr_t kLast = kFetch == ERoomFetch::Link ? offsetof(CInstance, persistent)
                                                           : offsetof(CInstance, path_positionprevious) + 3;
#pragma GCC diagnostic pop
    static_assert(kLast > kFirst, "the walk's fields follow the list link");
    const uintptr_t first = reinterpret_cast<uintptr_t>(instance) + kFirst;
    for (uintptr_t offset = 0; offset < kLast - kFirst; offset += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(first + offset));
    __builtin_prefetch(reinterpret_cast<const void*>(first + (kLast - kFirst)));
}

// Entries from place `at` on are the walk's from now on (Room_Instances.cpp).
void Room_RecordWalk(SRoomWalkOrder& order, int32_t at, CInstance* instance);

template <ERoomFetch kFetch>
class CRoomActiveWalk {
public:
    explicit CRoomActiveWalk(CRoom* room) : m_order(room->walkOrder) {}
    CRoomActiveWalk(const CRoomActiveWalk&) = delete;
    CRoomActiveWalk& operator=(const CRoomActiveWalk&) = delete;

    void Meet(CInstance* instance)
    {
        if (m_at < m_order.count && m_order.items[m_at] == instance) {
            if (m_at + kAhead < m_order.count) Room_FetchInstance<kFetch>(m_order.items[m_at + kAhead]);
        } else {
            Room_RecordWalk(m_order, m_at, instance);
        }
        ++m_at;
    }
    void End() { m_order.count = m_at < m_order.count ? m_at : m_order.count; }

private:
    // Far enough ahead to cover a fetch from memory while the instances
    // between are visited, on a machine whose memory is busy.
    static constexpr int32_t kAhead = 16;

    SRoomWalkOrder& m_order;
    int32_t m_at = 0;
};
