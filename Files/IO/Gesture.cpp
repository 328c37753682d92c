#include "IO/Gesture.h"

#include "Platform/MemoryManager.h"

CGesture* Gesture_ActiveList = nullptr;
SGestureEvent* Gesture_EventList = nullptr;

void* CGesture::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CGesture::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void* SGestureEvent::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void SGestureEvent::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void Gesture_UpdateTouches(int64_t) {}

void Gesture_CreateSingleFingerGestures() {}

void Gesture_DetectPinches(int64_t) {}

void Gesture_DetectRotations(int64_t) {}

void Gesture_DispatchEvents() {}

void Gesture_DeleteEvents()
{
    while (Gesture_EventList != nullptr) {
        SGestureEvent* next = Gesture_EventList->next;
        delete Gesture_EventList;
        Gesture_EventList = next;
    }
}

void Gesture_FreeAll()
{
    while (Gesture_ActiveList != nullptr) {
        CGesture* next = Gesture_ActiveList->next;
        delete Gesture_ActiveList;
        Gesture_ActiveList = next;
    }
    Gesture_DeleteEvents();
}
