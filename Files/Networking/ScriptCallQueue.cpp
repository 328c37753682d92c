// The script-call queue: one ds_queue holding requests back to back, each
// the script index (a real of 0 or more), the argument count and then the
// arguments. "comslclcallbacks" guards the queue's index and contents; the
// main thread holds it also while the queued scripts run, so a request
// pushed meanwhile waits for the next asynchronous stage.
#include "Networking/ScriptCallQueue.h"

#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Script_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

int32_t s_queue = -1;

Mutex& QueueLock()
{
    static Mutex lock("comslclcallbacks");
    return lock;
}

// A string with a text travels as that text; any other value as the real
// that has its payload's eight bytes.
void EnqueueArgument(const ScriptValue& argument)
{
    const char* text = argument.Kind() == KIND_STRING ? ScriptValue_GetText(&argument) : nullptr;
    double payload;
    memcpy(&payload, &argument.i64, sizeof payload);
    DS_QueueEnqueueValues(s_queue, 1, text != nullptr ? 0.0 : payload, text);
}

double DequeueReal()
{
    ScriptValue value;
    DS_QueueDequeue(s_queue, &value);
    const double real = value.Kind() == KIND_NUMBER ? value.real : 0.0;
    ScriptValue_Free(&value);
    return real;
}

// Runs one request whose script index was just taken. An error the script
// left pending is reported here, after it returned.
void RunRequest(int32_t script)
{
    // A count past the queue's end takes what is there.
    const int32_t count = Real_TruncateToInt32(DequeueReal());
    const int32_t held = DS_QueueSize(s_queue);
    const int32_t taken = count <= 0 ? 0 : (count < held ? count : held);
    ScriptValue* values = taken > 0 ? static_cast<ScriptValue*>(MemoryManager_Alloc(
                                          uint64_t(taken) * sizeof(ScriptValue), __FILE__, __LINE__, true))
                                    : nullptr;
    for (int32_t i = 0; i < taken && values != nullptr; ++i) {
        values[i] = ScriptValue();
        DS_QueueDequeue(s_queue, &values[i]);
    }
    ArrayRow row{values != nullptr ? taken : 0, values};
    ScriptValue result;
    Code_ErrorPending = false;
    Script_Perform(script, nullptr, nullptr, row.length, &result, &row);
    if (Code_ErrorPending) Error_ShowRuntime(Error_GetLastError(), false);
    ScriptValue_Free(&result);
    for (int32_t i = 0; i < row.length; ++i) ScriptValue_Free(&values[i]);
    MemoryManager_Free(values);
}

}  // namespace

void ScriptCallQueue_Init()
{
    QueueLock();
}

void ScriptCallQueue_Push(int32_t script, int32_t count, const ScriptValue* arguments)
{
    MutexScope hold(QueueLock());
    if (s_queue == -1) s_queue = DS_QueueCreate();
    DS_QueueEnqueueValues(s_queue, 2, double(script), nullptr, double(count), nullptr);
    for (int32_t i = 0; i < count && arguments != nullptr; ++i) EnqueueArgument(arguments[i]);
}

// A first value that is not a real of 0 or more starts no request and is
// dropped; the next value is read as a request's start.
void ScriptCallQueue_RunPending()
{
    MutexScope hold(QueueLock());
    while (s_queue != -1 && DS_QueueSize(s_queue) > 0) {
        ScriptValue first;
        DS_QueueDequeue(s_queue, &first);
        const bool starts = first.Kind() == KIND_NUMBER && first.real >= 0.0;
        const double index = first.real;
        ScriptValue_Free(&first);
        if (starts) RunRequest(Real_TruncateToInt32(index));
    }
}

void ScriptCallQueue_Reset()
{
    MutexScope hold(QueueLock());
    s_queue = -1;
}
