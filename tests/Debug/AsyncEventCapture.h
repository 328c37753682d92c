// A world whose one instance takes the asynchronous events 62 and 63 and
// keeps a copy of each event's map (async_load), for the tests of the
// dialog and HTTP built-ins that read what game code would see. Progress
// events of transfers (no "http_status") are left out.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Run/EventLogWorld.h"
#include "Run/Run_Async.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"

// One map entry: a text, or a number when isText is false.
struct SAsyncValue {
    bool isText = false;
    double number = std::nan("");
    std::string text;
};

struct SAsyncEvent {
    int32_t subtype = -1;
    std::map<std::string, SAsyncValue> entries;
    // The keys as game code walks them (find_first, find_next).
    std::vector<std::string> walk;

    std::string Text(const char* key) const
    {
        auto found = entries.find(key);
        return found != entries.end() && found->second.isText ? found->second.text : "(no text)";
    }
    double Number(const char* key) const
    {
        auto found = entries.find(key);
        return found != entries.end() && !found->second.isText ? found->second.number : std::nan("");
    }
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& entry : entries) keys.push_back(entry.first);
        return keys;
    }
};

inline SAsyncEvent AsyncEvent_Snapshot(int32_t map, int32_t subtype)
{
    SAsyncEvent event;
    event.subtype = subtype;
    DS_LockMutex();
    const CDS_Map* found = DS_GetMap(map);
    for (const CDS_MapEntry* entry = found != nullptr ? found->FindFirst() : nullptr; entry != nullptr;
         entry = found->FindNext(&entry->key)) {
        const char* key = ScriptValue_GetText(&entry->key);
        const char* text = ScriptValue_GetText(&entry->value);
        event.walk.push_back(key != nullptr ? key : "(not a text key)");
        SAsyncValue& value = event.entries[event.walk.back()];
        value.isText = text != nullptr;
        if (text != nullptr) value.text = text;
        else value.number = entry->value.real;
    }
    DS_UnlockMutex();
    return event;
}

class CAsyncEventCapture : public CEventLogWorld {
protected:
    void SetUp() override
    {
        CEventLogWorld::SetUp();
        const int32_t object = AddLoggingObject({{EVENT_OTHER, 62}, {EVENT_OTHER, 63}}, kUnitLogAndAct);
        Make(object, 0, 0);
        HandlerAction() = [this](CInstance*) {
            SAsyncEvent event = AsyncEvent_Snapshot(Async_LoadMap, Event_CurrentSubtype);
            if (event.subtype == 63 || event.entries.count("http_status") != 0) m_events.push_back(event);
        };
    }

    // The events performed since the last call.
    std::vector<SAsyncEvent> TakeEvents()
    {
        std::vector<SAsyncEvent> events;
        events.swap(m_events);
        return events;
    }

private:
    std::vector<SAsyncEvent> m_events;
};
