// The bindings of Steam's later results to handler methods, and the
// per-call handler objects that own them.
//
// A CCallback binds one callback kind to a method of its holder for as
// long as it lives: it registers at construction and unregisters (when the
// library marked it registered) at destruction. A CCallResult binds one
// call handle at a time. Both are delivered by the library, only inside
// SteamAPI_RunCallbacks, through the virtual operations of CCallbackBase.
//
// A handler method may destroy the object that holds its binding (the
// per-call handlers do, once their event is posted), so a binding touches
// nothing of itself after calling the method.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Steam/SteamInterfaces.h"
#include "Steam/Steam_Main.h"

// The library's registration calls; nothing while no library is loaded.
void Steam_RegisterCallback(CCallbackBase* binding, int32_t callback);
void Steam_UnregisterCallback(CCallbackBase* binding);
void Steam_RegisterCallResult(CCallbackBase* binding, SteamAPICall_t call);
void Steam_UnregisterCallResult(CCallbackBase* binding, SteamAPICall_t call);

// A binding whose record is N bytes: a call result's delivery with its
// failure flag runs the plain delivery.
template <int32_t N>
class CCallbackImpl : public CCallbackBase {
public:
    void Run(void* record, bool, SteamAPICall_t) override { Run(record); }
    int32_t GetCallbackSizeBytes() override { return N; }
    using CCallbackBase::Run;

protected:
    CCallbackImpl() = default;
    ~CCallbackImpl() = default;
};

// Binds the callback kind of record P to a method of T for its lifetime.
template <class T, class P, bool GameServer = false>
class CCallback : public CCallbackImpl<int32_t(sizeof(P))> {
public:
    using TMethod = void (T::*)(P* record);

    CCallback(T* object, TMethod method) : m_object(object), m_method(method)
    {
        this->callback = P::kCallback;
        Steam_RegisterCallback(this, P::kCallback);
    }
    ~CCallback()
    {
        if ((this->flags & kCallbackFlagRegistered) != 0) Steam_UnregisterCallback(this);
    }

    void Run(void* record) override { (m_object->*m_method)(static_cast<P*>(record)); }
    using CCallbackImpl<int32_t(sizeof(P))>::Run;

private:
    T* m_object;
    TMethod m_method;
};

// Binds one call handle (0: none) whose result is record P to a method of
// T taking the record and the I/O failure flag.
template <class T, class P>
class CCallResult : public CCallbackBase {
public:
    using TMethod = void (T::*)(P* record, bool ioFailure);

    CCallResult() { callback = P::kCallback; }
    ~CCallResult()
    {
        if (m_call != 0) Steam_UnregisterCallResult(this, m_call);
    }

    // Drops a held call first; a call of 0 is kept but never registered.
    void Set(SteamAPICall_t call, T* object, TMethod method)
    {
        if (m_call != 0) Steam_UnregisterCallResult(this, m_call);
        m_call = call;
        m_object = object;
        m_method = method;
        if (call != 0) Steam_RegisterCallResult(this, call);
    }
    bool IsActive() const { return m_call != 0; }

    void Run(void* record) override
    {
        m_call = 0;
        (m_object->*m_method)(static_cast<P*>(record), false);
    }
    void Run(void* record, bool ioFailure, SteamAPICall_t call) override
    {
        if (call != m_call) return;
        m_call = 0;
        (m_object->*m_method)(static_cast<P*>(record), ioFailure);
    }
    int32_t GetCallbackSizeBytes() override { return int32_t(sizeof(P)); }

private:
    SteamAPICall_t m_call = 0;
    T* m_object = nullptr;
    TMethod m_method = nullptr;
};

// ------------------------------------------------- per-call handlers ---
// A handler made for one started call, which destroys itself once its
// result has been handled. Every live handler is on one list, so that a
// shutdown with calls still outstanding destroys them (unregistering their
// bindings) instead of leaving them bound to a library that is going away.

class CSteamCallHandler {
public:
    CSteamCallHandler();
    virtual ~CSteamCallHandler();
    CSteamCallHandler(const CSteamCallHandler&) = delete;
    CSteamCallHandler& operator=(const CSteamCallHandler&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

private:
    CSteamCallHandler* m_previous = nullptr;
    CSteamCallHandler* m_next = nullptr;
    friend void Steam_DestroyCallHandlers();
    friend int32_t Steam_LiveCallHandlers();
};

// Destroys every live per-call handler.
void Steam_DestroyCallHandlers();
// How many live (tests).
int32_t Steam_LiveCallHandlers();

// Engine holders (module globals, the handler objects of the bindings) come
// from the memory manager too.
struct CSteamAllocated {
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
};
