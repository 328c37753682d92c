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

// Asks for the fields the frame step's walks read, which lie from listNext
// to the end of listPrev: at most three cache lines. The address may be
// stale, so it is only computed as a number, never used to reach the
// instance.
inline void Room_FetchInstance(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr uintptr_t kFirst = offsetof(CInstance, listNext);
    constexpr uintptr_t kLast = offsetof(CInstance, listPrev) + sizeof(CInstance*) - 1;
#pragma GCC diagnostic pop
    const uintptr_t first = reinterpret_cast<uintptr_t>(instance) + kFirst;
    __builtin_prefetch(reinterpret_cast<const void*>(first));
    __builtin_prefetch(reinterpret_cast<const void*>(first + (kLast - kFirst) / 2));
    __builtin_prefetch(reinterpret_cast<const void*>(first + (kLast - kFirst)));
}

class CRoomActiveWalk {
public:
    explicit CRoomActiveWalk(CRoom* room) : m_order(room->walkOrder) {}
    CRoomActiveWalk(const CRoomActiveWalk&) = delete;
    CRoomActiveWalk& operator=(const CRoomActiveWalk&) = delete;

    void Meet(CInstance* instance)
    {
        if (m_at < m_order.count && m_order.items[m_at] == instance) {
            if (m_at + kAhead < m_order.count) Room_FetchInstance(m_order.items[m_at + kAhead]);
        } else {
            Record(instance);
        }
        ++m_at;
    }
    void End() { m_order.count = m_at < m_order.count ? m_at : m_order.count; }

private:
    // Far enough ahead to cover a fetch from memory while the instances
    // between are visited.
    static constexpr int32_t kAhead = 8;

    // Out of line: the order changed here, or the walk is the first.
    void Record(CInstance* instance);

    SRoomWalkOrder& m_order;
    int32_t m_at = 0;
};
