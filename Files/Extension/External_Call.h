// Native library calls: functions of shared libraries that a game ships
// beside its data file, defined once (library, symbol, how to call it) and
// then called by their defined number with script values turned into
// doubles and texts. Extension functions and the external_* built-ins both
// come through here.
//
// Libraries are loaded from two folders only: the game folder (the data
// file's) and the executable's own. The save area is never searched: a game
// writes and downloads files there, and none of them may become native
// code. For the same reason a library name must be a plain file name, with
// no folder separator and not "." or "..".
//
// Definitions live until External_Shutdown; a defined number is the
// record's place in the list and is never reused. External_Free only closes
// libraries, after which their functions are no longer called.
//
// Definitions and calls happen on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptValue;

// At most this many arguments; functions with more than
// kExternalMaxMixedArguments take reals only.
constexpr int32_t kExternalMaxArguments = 16;
constexpr int32_t kExternalMaxMixedArguments = 4;
// Records added each time a full list grows.
constexpr int32_t kExternalListGrowth = 5;
// Room for a resolved library path, terminator included; a longer path is
// refused, never cut.
constexpr size_t kExternalPathCapacity = 4096;

// One defined function. A record's library is null once External_Free
// closed it.
struct SExternalFunction {
    char* libraryPath;   // the path the library was opened with
    void* library;
    char* functionName;  // the symbol's name
    void* symbol;
    int32_t convention;  // stored only: every function is called the C way
    int32_t argumentCount;
    int32_t argumentKinds[kExternalMaxArguments];  // non-zero: a text
    int32_t textResult;                            // non-zero: returns a text
};

// Invariant: 0 <= count <= capacity; records holds capacity records, those
// from count on being scratch (a definition that found no symbol leaves its
// record there for the next one to replace).
struct SExternalFunctionList {
    int32_t capacity;
    SExternalFunction* records;
    int32_t count;
};

extern SExternalFunctionList External_Functions;

// ------------------------------------------------------------ callbacks ---
// What a library exporting a function named "...RegisterCallbacks..." is
// handed when that function is defined, in this order. These four C
// signatures are a fixed interface for native code, which may call them
// from any thread.

// Queues a finished request delivering the ds_map as an asynchronous event
// of that type; answers the request id.
typedef int32_t (*TExternalPostEvent)(int32_t mapIndex, int32_t eventType);
// A new ds_map from `count` triples of (key text, double, text or null);
// answers its index.
typedef int32_t (*TExternalMapCreate)(int32_t count, ...);
// Adds a number / a text under a key of the ds_map; false when it cannot.
typedef bool (*TExternalMapAddReal)(int32_t mapIndex, const char* key, double value);
typedef bool (*TExternalMapAddString)(int32_t mapIndex, const char* key, const char* value);

struct SExternalCallbacks {
    TExternalPostEvent postEvent;
    TExternalMapCreate mapCreate;
    TExternalMapAddReal mapAddReal;
    TExternalMapAddString mapAddString;
};

// The four functions handed over. The asynchronous-event and ds_map modules
// put theirs here when they start; until then each answers failure (-1 or
// false) and does nothing.
extern SExternalCallbacks External_Callbacks;

// Puts back the four refusing functions (what a process has before the
// modules start).
void External_ResetCallbacks();

// --------------------------------------------------------------- calls ---

// True for a name a library may be loaded by: not empty, no "/" or "\",
// and not "." or "..".
bool External_IsPlainFileName(const char* name);

// Finds the library `name` and answers its handle, with the path it was
// opened by in `path` (kExternalPathCapacity bytes). The path is the game
// folder's file of that name when it exists, otherwise the executable
// folder's. A library some defined function was opened from by exactly that
// path is reused (the last such record; when that record's library was
// freed, it is opened afresh). Null, with a line on the error console, for
// a name that is not a plain file name, a path that does not fit, or a
// library the loader cannot open ("error trying to load %s - %s").
void* External_ResolveLibrary(const char* name, char* path);

// Defines a function: the symbol `functionName` of library `libraryName`,
// taking `argumentCount` arguments (textArguments[i] true for a text; null
// means all reals) and returning a text when textResult is set. When the
// library cannot be resolved and its name has a ".", the part before the
// last "." is tried as "%s.so" and then "lib%s.so". Answers the defined
// number, or -1 for more than 16 arguments, a text argument among more
// than 4, a library not found, or a missing symbol (the next definition
// then takes the same number). A function whose name contains
// "RegisterCallbacks" is called once, now, with External_Callbacks.
int32_t External_Define(const char* libraryName, const char* functionName, int32_t convention,
                        int32_t argumentCount, const bool* textArguments, bool textResult);

// Calls defined function `number` with `argumentCount` values: each a
// double (ZQGetReal of a number, string, object, int32, int64 or bool; else
// 0) or a text (a string's characters, a ptr's address; else null) as the
// definition says. The result is first set to real 0 and stays so for an
// unknown number, a count other than the defined one, a freed library, or
// while native calls are skipped ("-ext"). A text result becomes a new
// string (a string without text for null). Never reports an error.
void External_Call(int32_t number, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result);

// Closes the library of the defined functions whose library path is exactly
// `libraryPath` (once), and marks all of them freed. A new definition from
// that path opens it again.
void External_Free(const char* libraryPath);

// External_Free for every record whose library is still open.
void External_FreeAll();

// Closes every library and releases the list (shutdown); numbering starts
// again from 0.
void External_Shutdown();
