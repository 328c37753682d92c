/*
 * Keeps a stack of object pointers that scoped holders push and pop, and reports it to the
 * collector together with the pending exception and the for-in wrappers.
 */
#include "Javascript/JS_Roots.h"

#include "Code/GarbageCollector.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_ForIn.h"

namespace {

ZQObjectBase* TemporaryRoots[kJSMaxTemporaryRoots];
// May pass the capacity: the entries past it are simply not kept.
int32_t TemporaryRootCount = 0;

}  // namespace

CJSRoot::CJSRoot(ZQObjectBase* object)
{
    if (TemporaryRootCount < kJSMaxTemporaryRoots) TemporaryRoots[TemporaryRootCount] = object;
    ++TemporaryRootCount;
}

CJSRoot::~CJSRoot()
{
    // The newest entry goes, whichever holder ends, so holders must end in reverse order. The
    // check keeps one that outlives JS_ResetRoots from taking the count below zero.
    if (TemporaryRootCount > 0) --TemporaryRootCount;
}

void JS_MarkRoots(uint32_t* bitmap, int32_t bitCount)
{
    GC_MarkValue(&JS_PendingException, bitmap, bitCount);
    const int32_t kept = TemporaryRootCount < kJSMaxTemporaryRoots ? TemporaryRootCount : kJSMaxTemporaryRoots;
    for (int32_t i = 0; i < kept; ++i) GC_MarkObject(TemporaryRoots[i], bitmap, bitCount);
    JS_ForIn_MarkRoots(bitmap, bitCount);
}

void JS_ResetRoots()
{
    TemporaryRootCount = 0;
    JS_ForIn_ResetRoots();
}
