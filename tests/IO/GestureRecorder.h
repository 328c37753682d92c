// What the gesture tests' objects saw: each gesture event an instance
// performed, with the frame, the subtype and a copy of the event's map
// (event_data) as it was while the event ran.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "IO/Gesture.h"
#include "Platform/Timing.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/EngineHarness.h"

struct SRecordedGesture {
    int32_t frame = 0;
    int32_t subtype = 0;
    std::string instance;
    int32_t mapIndex = -1;
    int64_t time = 0;  // the engine clock while it ran
    std::map<std::string, double> map;
};

inline std::vector<SRecordedGesture>& GestureRecord()
{
    static std::vector<SRecordedGesture> record;
    return record;
}

// The map of an index as key -> real (every gesture value is a number).
inline std::map<std::string, double> GestureMapContents(int32_t index)
{
    std::map<std::string, double> contents;
    const CDS_Map* map = DS_FindMap(index);
    if (map == nullptr) return contents;
    for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->NextEntry(e)) {
        const char* key = ScriptValue_GetText(&e->key);
        contents[key != nullptr ? key : "?"] = e->value.real;
    }
    return contents;
}

// An event handler that records the event and then runs `then`.
inline THarnessAction RecordGesture(THarnessAction then = nullptr)
{
    return [then](CInstance* self, CInstance* other) {
        SRecordedGesture seen;
        seen.frame = CEngineHarness::Current()->Frame();
        seen.subtype = Event_CurrentSubtype;
        seen.instance = EngineHarness_Name(self);
        seen.mapIndex = Variable_EventDataMap;
        seen.map = GestureMapContents(Variable_EventDataMap);
        seen.time = Timing_Time();
        GestureRecord().push_back(seen);
        if (then) then(self, other);
    };
}

// The thirteen gesture events of an object: the local kinds (offset 0) or
// their global variants (offset 64), each recording.
inline std::vector<SHarnessEvent> GestureEvents(int32_t offset, THarnessAction then = nullptr)
{
    std::vector<SHarnessEvent> events;
    for (int32_t kind = 0; kind <= kGestureLastKind; ++kind)
        events.push_back({kGestureEventType, kind + offset, RecordGesture(then)});
    return events;
}
