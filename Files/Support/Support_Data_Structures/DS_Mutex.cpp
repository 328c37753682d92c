/*
 * Both calls reach one function-local static, so take and release share the same lock.
 */
#include "Support/Support_Data_Structures/DS_Mutex.h"

#include "Platform/Mutex.h"

namespace {

Mutex& DsMutex()
{
    static Mutex lock("DsMutex");
    return lock;
}

}  // namespace

void DS_LockMutex()
{
    DsMutex().Lock();
}

void DS_UnlockMutex()
{
    DsMutex().Unlock();
}
