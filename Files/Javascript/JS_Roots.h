// Objects the object runtime holds only in C++ locals while it makes more
// objects: any registration may run a collection (under the collector's
// stress switch, at every one), which would free an object that nothing
// marks yet. A CJSRoot marks its object for as long as it lives; the
// runtime's root marker also marks the pending exception.
//
// Main thread only.
#pragma once

#include <cstdint>

class ZQObjectBase;

// Nested roots beyond this many are not marked; the runtime nests a few.
constexpr int32_t kJSMaxTemporaryRoots = 64;

class CJSRoot {
public:
    explicit CJSRoot(ZQObjectBase* object);
    ~CJSRoot();
    CJSRoot(const CJSRoot&) = delete;
    CJSRoot& operator=(const CJSRoot&) = delete;
};

// The collector's root marker of the object runtime: the pending exception,
// every object a CJSRoot holds and the wrappers for-in iterators hold.
void JS_MarkRoots(uint32_t* bitmap, int32_t bitCount);

// Forgets every temporary root and every rooted iterator.
void JS_ResetRoots();
