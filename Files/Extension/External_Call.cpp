#include "Extension/External_Call.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Support/RunSwitches.h"

SExternalFunctionList External_Functions = {0, nullptr, 0};

namespace {

int32_t PostEventUnavailable(int32_t, int32_t)
{
    return -1;
}

int32_t MapCreateUnavailable(int32_t, ...)
{
    return -1;
}

bool MapAddRealUnavailable(int32_t, const char*, double)
{
    return false;
}

bool MapAddStringUnavailable(int32_t, const char*, const char*)
{
    return false;
}

}  // namespace

constexpr SExternalCallbacks kUnavailableCallbacks = {PostEventUnavailable, MapCreateUnavailable,
                                                      MapAddRealUnavailable, MapAddStringUnavailable};

SExternalCallbacks External_Callbacks = kUnavailableCallbacks;

void External_ResetCallbacks()
{
    External_Callbacks = kUnavailableCallbacks;
}

// ================================================================ calling ===
// A native function is called through a pointer of its exact C type, so
// every supported signature has its own caller, made by the templates
// below: up to four arguments, each a double or a text (31 argument lists,
// the empty one included), and five to sixteen doubles, each returning a
// double or a text.

namespace {

struct SNativeArguments {
    double reals[kExternalMaxArguments];
    const char* texts[kExternalMaxArguments];
};

struct SNativeResult {
    double real;
    const char* text;
};

template <bool Text>
struct SNativeType {
    using Type = double;
};
template <>
struct SNativeType<true> {
    using Type = const char*;
};

// The C type of argument I under a text mask (bit i: argument i is a text).
template <uint32_t TextMask, size_t I>
constexpr bool kIsText = ((TextMask >> I) & 1) != 0;
template <uint32_t TextMask, size_t I>
using TNativeArgument = typename SNativeType<kIsText<TextMask, I>>::Type;

template <uint32_t TextMask, size_t I>
TNativeArgument<TextMask, I> NativeArgument(const SNativeArguments& arguments)
{
    if constexpr (kIsText<TextMask, I>)
        return arguments.texts[I];
    else
        return arguments.reals[I];
}

template <bool TextResult, uint32_t TextMask, size_t... I>
void InvokeNative(void* symbol, const SNativeArguments& arguments, SNativeResult* result, std::index_sequence<I...>)
{
    using TFunction = typename SNativeType<TextResult>::Type (*)(TNativeArgument<TextMask, I>...);
    auto function = reinterpret_cast<TFunction>(symbol);
    if constexpr (TextResult)
        result->text = function(NativeArgument<TextMask, I>(arguments)...);
    else
        result->real = function(NativeArgument<TextMask, I>(arguments)...);
}

template <bool TextResult, uint32_t TextMask, size_t Count>
void CallNative(void* symbol, const SNativeArguments& arguments, SNativeResult* result)
{
    InvokeNative<TextResult, TextMask>(symbol, arguments, result, std::make_index_sequence<Count>{});
}

using TNativeCaller = void (*)(void*, const SNativeArguments&, SNativeResult*);

// Mixed callers are laid out by argument count, then by text mask: the
// lists of n arguments start at slot 2^n - 1.
constexpr size_t kMixedSlotCount = (size_t(1) << (kExternalMaxMixedArguments + 1)) - 1;

constexpr size_t MixedSlotCount(size_t slot)
{
    size_t count = 0;
    while ((size_t(2) << count) - 1 <= slot) ++count;
    return count;
}

constexpr uint32_t MixedSlotMask(size_t slot)
{
    return uint32_t(slot - ((size_t(1) << MixedSlotCount(slot)) - 1));
}

template <bool TextResult, size_t... Slot>
constexpr std::array<TNativeCaller, kMixedSlotCount> MixedCallers(std::index_sequence<Slot...>)
{
    return {&CallNative<TextResult, MixedSlotMask(Slot), MixedSlotCount(Slot)>...};
}

template <bool TextResult, size_t... Count>
constexpr std::array<TNativeCaller, kExternalMaxArguments + 1> RealCallers(std::index_sequence<Count...>)
{
    return {&CallNative<TextResult, 0, Count>...};
}

constexpr std::array<TNativeCaller, kMixedSlotCount> kMixedCallers[2] = {
    MixedCallers<false>(std::make_index_sequence<kMixedSlotCount>{}),
    MixedCallers<true>(std::make_index_sequence<kMixedSlotCount>{}),
};
constexpr std::array<TNativeCaller, kExternalMaxArguments + 1> kRealCallers[2] = {
    RealCallers<false>(std::make_index_sequence<kExternalMaxArguments + 1>{}),
    RealCallers<true>(std::make_index_sequence<kExternalMaxArguments + 1>{}),
};

TNativeCaller CallerFor(const SExternalFunction& record)
{
    int32_t count = record.argumentCount;
    int32_t textResult = record.textResult != 0 ? 1 : 0;
    if (count > kExternalMaxMixedArguments) return kRealCallers[textResult][size_t(count)];
    uint32_t mask = 0;
    for (int32_t i = 0; i < count; ++i)
        if (record.argumentKinds[i] != 0) mask |= uint32_t(1) << i;
    return kMixedCallers[textResult][(size_t(1) << count) - 1 + mask];
}

// Kinds whose real form is the getter's number; the rest pass 0.
bool HasRealForm(const ScriptValue& value)
{
    switch (value.Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: return true;
    default: return false;
    }
}

const char* TextForm(const ScriptValue& value)
{
    switch (value.Kind()) {
    case KIND_STRING: return ScriptValue_GetText(&value);
    case KIND_PTR: return static_cast<const char*>(value.ptr);
    default: return nullptr;
    }
}

void ConvertArguments(int32_t count, ScriptValue* arguments, SNativeArguments* native)
{
    for (int32_t i = 0; i < count; ++i) {
        native->reals[i] = HasRealForm(arguments[i]) ? ZQGetReal(arguments, i) : 0.0;
        native->texts[i] = TextForm(arguments[i]);
    }
}

void SetReal(ScriptValue* value, double real)
{
    if (value->HoldsOwningKind()) ScriptValue_Free(value);
    value->real = real;
    value->flags = 0;
    value->kind = KIND_NUMBER;
}

// The record of a defined function whose library is open and which takes
// that many arguments; null otherwise.
const SExternalFunction* CallableRecord(int32_t number, int32_t argumentCount)
{
    if (number < 0 || number >= External_Functions.count || argumentCount < 0) return nullptr;
    const SExternalFunction* record = &External_Functions.records[number];
    if (argumentCount != record->argumentCount || record->library == nullptr) return nullptr;
    return record;
}

}  // namespace

void External_Call(int32_t number, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result)
{
    // The arguments are read before the result is reset, as the result may
    // be one of them; its old record stays alive until the call is over.
    SNativeArguments native = {};
    if (CallableRecord(number, argumentCount) != nullptr) ConvertArguments(argumentCount, arguments, &native);
    ScriptValue held;
    ScriptValue_Hold(&held, result);
    SetReal(result, 0.0);
    // Converting an object runs its own code, which may define or free
    // functions: the record is looked up again.
    const SExternalFunction* record = CallableRecord(number, argumentCount);
    if (record == nullptr || Runner_NativeCallsSkipped) return;
    SNativeResult answer = {0.0, nullptr};
    CallerFor(*record)(record->symbol, native, &answer);
    if (record->textResult != 0)
        ScriptValue_SetString(result, answer.text);
    else
        result->real = answer.real;
}

// ============================================================== libraries ===

namespace {

bool IsRegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// folder + name into path; false when it does not fit.
bool JoinPath(const char* folder, size_t folderLength, const char* name, char* path)
{
    int written = snprintf(path, kExternalPathCapacity, "%.*s%s", int(folderLength), folder, name);
    return written >= 0 && size_t(written) < kExternalPathCapacity;
}

// The game folder's file when it exists, else the executable folder's.
bool LibraryPath(const char* name, char* path)
{
    const char* gameFolder = Platform_GetGameDirectory();
    if (JoinPath(gameFolder, strlen(gameFolder), name, path) && IsRegularFile(path)) return true;
    const char* executable = Platform_GetExecutablePath();
    const char* slash = strrchr(executable, '/');
    if (slash == nullptr) return JoinPath(gameFolder, strlen(gameFolder), name, path);
    return JoinPath(executable, size_t(slash + 1 - executable), name, path);
}

// The open library of the last record defined from exactly that path; null
// when there is none or that record's library was freed.
void* OpenLibraryOfPath(const char* path)
{
    for (int32_t i = External_Functions.count - 1; i >= 0; --i) {
        const SExternalFunction& record = External_Functions.records[i];
        if (record.libraryPath != nullptr && strcmp(record.libraryPath, path) == 0) return record.library;
    }
    return nullptr;
}

// As External_ResolveLibrary; *opened tells whether the handle is a new
// opening of the library that the caller must close if it keeps nothing.
void* ResolveLibrary(const char* name, char* path, bool* opened)
{
    *opened = false;
    path[0] = '\0';
    if (!External_IsPlainFileName(name)) {
        ErrorConsole->Output("error trying to load %s - not a plain file name\n", name != nullptr ? name : "");
        return nullptr;
    }
    if (!LibraryPath(name, path)) {
        ErrorConsole->Output("error trying to load %s - path too long\n", name);
        path[0] = '\0';
        return nullptr;
    }
    if (void* library = OpenLibraryOfPath(path)) return library;
    void* library = dlopen(path, RTLD_LAZY);
    if (library == nullptr) {
        const char* reason = dlerror();
        ErrorConsole->Output("error trying to load %s - %s\n", path, reason != nullptr ? reason : "");
        return nullptr;
    }
    *opened = true;
    return library;
}

// The name itself, then, when it has a ".", its stem as "%s.so" and as
// "lib%s.so".
void* ResolveWithAlternatives(const char* name, char* path, bool* opened)
{
    void* library = ResolveLibrary(name, path, opened);
    if (library != nullptr || !External_IsPlainFileName(name)) return library;
    const char* dot = strrchr(name, '.');
    if (dot == nullptr) return nullptr;
    static const char* const kAlternatives[] = {"%.*s.so", "lib%.*s.so"};
    for (const char* pattern : kAlternatives) {
        char alternative[kExternalPathCapacity];
        int written = snprintf(alternative, sizeof alternative, pattern, int(dot - name), name);
        if (written < 0 || size_t(written) >= sizeof alternative) continue;
        library = ResolveLibrary(alternative, path, opened);
        if (library != nullptr) return library;
    }
    return nullptr;
}

}  // namespace

bool External_IsPlainFileName(const char* name)
{
    if (name == nullptr || name[0] == '\0') return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    return strpbrk(name, "/\\") == nullptr;
}

void* External_ResolveLibrary(const char* name, char* path)
{
    bool opened = false;
    return ResolveLibrary(name, path, &opened);
}

// ============================================================ definitions ===

namespace {

bool TextAmongManyArguments(int32_t argumentCount, const bool* textArguments)
{
    if (argumentCount <= kExternalMaxMixedArguments || textArguments == nullptr) return false;
    for (int32_t i = 0; i < argumentCount; ++i)
        if (textArguments[i]) return true;
    return false;
}

// The record at the end of the list, the list grown when full; null when
// it cannot grow. Records past the count never hold texts: a definition
// fills its record only once it has found the symbol.
SExternalFunction* ScratchRecord()
{
    SExternalFunctionList& list = External_Functions;
    if (list.count == list.capacity) {
        int32_t capacity = list.count + kExternalListGrowth;
        void* records =
            MemoryManager_Realloc(list.records, uint64_t(capacity) * sizeof(SExternalFunction), __FILE__, __LINE__);
        if (records == nullptr) return nullptr;
        list.records = static_cast<SExternalFunction*>(records);
        list.capacity = capacity;
    }
    SExternalFunction* record = &list.records[list.count];
    *record = SExternalFunction{};
    return record;
}

void StoreSignature(SExternalFunction* record, int32_t convention, int32_t argumentCount, const bool* textArguments,
                    bool textResult)
{
    record->convention = convention;
    record->argumentCount = argumentCount;
    for (int32_t i = 0; i < argumentCount; ++i)
        record->argumentKinds[i] = textArguments != nullptr && textArguments[i] ? 1 : 0;
    record->textResult = textResult ? 1 : 0;
}

using TRegisterCallbacks = double (*)(TExternalPostEvent, TExternalMapCreate, TExternalMapAddReal,
                                      TExternalMapAddString);

void CallRegisterCallbacks(void* symbol)
{
    auto registerCallbacks = reinterpret_cast<TRegisterCallbacks>(symbol);
    registerCallbacks(External_Callbacks.postEvent, External_Callbacks.mapCreate, External_Callbacks.mapAddReal,
                      External_Callbacks.mapAddString);
}

}  // namespace

int32_t External_Define(const char* libraryName, const char* functionName, int32_t convention,
                        int32_t argumentCount, const bool* textArguments, bool textResult)
{
    if (argumentCount > kExternalMaxArguments || TextAmongManyArguments(argumentCount, textArguments)) return -1;
    char path[kExternalPathCapacity];
    bool opened = false;
    void* library = ResolveWithAlternatives(libraryName, path, &opened);
    if (library == nullptr) return -1;
    SExternalFunction* record = ScratchRecord();
    void* symbol = record != nullptr && functionName != nullptr ? dlsym(library, functionName) : nullptr;
    if (symbol == nullptr) {
        // Nothing keeps a library this definition opened.
        if (opened) dlclose(library);
        return -1;
    }
    record->libraryPath = String_Duplicate(path);
    record->library = library;
    record->functionName = String_Duplicate(functionName);
    record->symbol = symbol;
    StoreSignature(record, convention, argumentCount, textArguments, textResult);
    int32_t number = External_Functions.count++;
    if (strstr(functionName, "RegisterCallbacks") != nullptr) CallRegisterCallbacks(symbol);
    return number;
}

void External_Free(const char* libraryPath)
{
    if (libraryPath == nullptr) return;
    bool closed = false;
    for (int32_t i = 0; i < External_Functions.count; ++i) {
        SExternalFunction& record = External_Functions.records[i];
        if (record.libraryPath == nullptr || strcmp(record.libraryPath, libraryPath) != 0) continue;
        if (!closed && record.library != nullptr) {
            dlclose(record.library);
            closed = true;
        }
        record.library = nullptr;
    }
}

void External_FreeAll()
{
    for (int32_t i = 0; i < External_Functions.count; ++i)
        if (External_Functions.records[i].library != nullptr) External_Free(External_Functions.records[i].libraryPath);
}

void External_Shutdown()
{
    External_FreeAll();
    SExternalFunctionList& list = External_Functions;
    for (int32_t i = 0; i < list.count; ++i) {
        MemoryManager_Free(list.records[i].libraryPath);
        MemoryManager_Free(list.records[i].functionName);
    }
    MemoryManager_Free(list.records);
    list = SExternalFunctionList{0, nullptr, 0};
}
