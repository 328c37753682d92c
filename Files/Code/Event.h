// Object events: the event being performed and the display names of events.
//
// So far the event context that the runtime-error report and the event
// built-ins read, and the event descriptions of error texts. Finding and
// performing handlers come with event dispatch.
#pragma once

#include <cstdint>

// Event type numbers.
constexpr int32_t EVENT_CREATE = 0;
constexpr int32_t EVENT_DESTROY = 1;
constexpr int32_t EVENT_ALARM = 2;
constexpr int32_t EVENT_STEP = 3;
constexpr int32_t EVENT_COLLISION = 4;
constexpr int32_t EVENT_KEYBOARD = 5;
constexpr int32_t EVENT_MOUSE = 6;
constexpr int32_t EVENT_OTHER = 7;
constexpr int32_t EVENT_DRAW = 8;
constexpr int32_t EVENT_KEY_PRESS = 9;
constexpr int32_t EVENT_KEY_RELEASE = 10;
constexpr int32_t EVENT_CLEAN_UP = 12;
constexpr int32_t EVENT_PRE_CREATE = 14;
// The type a timeline moment runs as; its subtype is the moment's step.
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;
// Other-event subtypes from here up are asynchronous events.
constexpr int32_t EVENT_OTHER_FIRST_ASYNC = 60;

// The innermost event being performed: object index (a timeline moment: the
// timeline index), type and subtype. Saved before a handler runs and
// restored after it; -1 while no event runs.
extern int32_t Event_CurrentObject;
extern int32_t Event_CurrentType;
extern int32_t Event_CurrentSubtype;
// The current action index that the error report shows plus one (built-in
// variable event_action). Nothing in this runner changes it from 0.
extern int32_t Event_CurrentAction;

// Long description of an event for error texts ("Create Event", "Alarm
// Event for alarm 3", "Keyboard Event for <Left> Key", ...); a collision
// names the other object. The text lives in one buffer that the next call
// overwrites.
const char* Event_GetDescription(int32_t type, int32_t subtype);

// Names used in the descriptions; "<unknown>" outside their tables. The key
// name of a formatted code lives in one buffer that the next call
// overwrites.
const char* Event_GetKeyName(int32_t keyCode);
const char* Event_GetMouseEventName(int32_t subtype);
const char* Event_GetOtherEventName(int32_t subtype);
const char* Event_GetAsyncEventName(int32_t subtype);
