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

// ERoomFetch and Room_FetchInstance, what a walk asks ahead for, are the
// instance's layout's: Base/Instance.h.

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
