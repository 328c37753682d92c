/*
 * Registers the push notification built-ins, which here answer with fixed values, and keeps a
 * linked list of push events behind one mutex. InitPushFunctions creates the mutex, adds the
 * poller and then the rows. Push_QueueEvent links records that own a copy of their text;
 * Push_Reset takes the whole list and frees it.
 */
#include "Function/Function_Push.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Run/Run_Async.h"

namespace {

// Made on first use; the language makes that first use safe from any
// thread.
Mutex& QueueLock()
{
    static Mutex lock("PushQMutex");
    return lock;
}

// Guarded by QueueLock.
PushEvent* s_head = nullptr;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

void FreeEvents(PushEvent* event)
{
    // The next pointer is saved and the text released before the record that holds both is freed.
    while (event != nullptr) {
        PushEvent* next = event->next;
        MemoryManager_Free(event->text);
        MemoryManager_Free(event);
        event = next;
    }
}

struct SPushBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

constexpr SPushBuiltin kPushBuiltins[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushNoLocalNotification, 1},
    {"push_get_next_local_notification", F_PushNoLocalNotification, 1},
    {"push_cancel_local_notification", F_PushNoLocalNotification, 1},
};
constexpr auto kPushRows = Code_Function_RowsOf(kPushBuiltins, false);

}  // namespace

void InitPushFunctions()
{
    SilentConsole->Output("InitPushFunctions...\n");
    Push_Init();
    Run_AddAsyncPoller(Push_ProcessEvents);
    Code_Function_AddRows(kPushRows);
}

void Push_Init()
{
    // Called only for its effect: the mutex is built during start-up and not at the first event.
    QueueLock();
}

// The record is made and the line written before the lock is taken; the
// lock covers only the link.
void Push_QueueEvent(uint8_t flag, int32_t type, const char* text)
{
    auto* event = static_cast<PushEvent*>(MemoryManager_Alloc(sizeof(PushEvent), __FILE__, __LINE__, true));
    // When no memory is left the event is dropped without a message.
    if (event == nullptr) return;
    *event = PushEvent{nullptr, flag, type, String_Duplicate(text)};
    DebugConsole->Output("Queue PushEvent: type=%d\n", type);
    MutexScope scope(QueueLock());
    // Linking at the head puts the newest first: queue A, then B, and the list reads B, A.
    event->next = s_head;
    s_head = event;
}

void Push_ProcessEvents() {}

const PushEvent* Push_FirstEvent()
{
    return s_head;
}

void Push_Reset()
{
    PushEvent* events = nullptr;
    {
        MutexScope scope(QueueLock());
        events = s_head;
        // The list is detached under the lock and freed outside it, so queueing threads do not
        // wait for the frees.
        s_head = nullptr;
    }
    FreeEvents(events);
}

void F_PushLocalNotification(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
    SetReal(result, 0.0);
}

void F_PushNoLocalNotification(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, -1.0);
}
