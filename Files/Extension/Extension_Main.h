// Extensions: packages of functions and constants added to a game from
// outside its own code. A package holds files; each file holds functions
// and constants and may name an initialisation and a finalisation function.
// The data file describes every package in its "EXTN" chunk:
//
//   chunk     u32 package count P, P u32 offsets to package records (0: none)
//   package   u32 text 1 (identifies the package), u32 text 2, u32 text 3,
//             u32 file count F, F u32 offsets to file records (0: skipped)
//   file      u32 file name, u32 finalisation name, u32 initialisation
//             name, u32 kind, u32 function count N, N u32 offsets to
//             function records
//   function  u32 name, i32 id, i32 kind, i32 return type, u32 external
//             name, i32 argument count A, A i32 argument types (the first
//             kExtensionMaxArgumentTypes are kept)
//
// Offsets count from the start of the file; texts are string offsets.
//
// Preparing the game defines every constant and binds every function, by
// its external name, to a symbol of the native library named by its file
// (External_Define). Extension function id n has the call id 500000 + n.
// File names from the data file name libraries in the game folder, so only
// plain file names are accepted; ids index the prepared tables, so only ids
// from 0 to kExtensionMaxFunctionId are.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptValue;
class CDataImage;

constexpr int32_t kExtensionMaxArgumentTypes = 16;
// Largest function id a data file may use.
constexpr int32_t kExtensionMaxFunctionId = 65535;
// Argument and return types.
constexpr int32_t kExtensionTypeText = 1;
constexpr int32_t kExtensionTypeReal = 2;
// A function kind: the standard calling convention; any other value is the
// C convention. Both are called alike here.
constexpr int32_t kExtensionKindStdcall = 12;
// The runner's own package: dropped when the game is prepared.
constexpr const char* kExtensionRunnerPackage = "RuvoGames";
// Longest text of the missing-function messages, terminator included.
constexpr int32_t kExtensionMessageSize = 1024;

// Records come from the memory manager, arrays of them included.
class CExtensionRecord {
public:
    static void* operator new(size_t bytes) noexcept;
    static void* operator new[](size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
};

class CExtensionPackage;

// Every text field is an owned memory-manager copy (null: none).
class CExtensionFunction : public CExtensionRecord {
public:
    CExtensionFunction();
    ~CExtensionFunction();
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    char* name = nullptr;          // the name game code calls
    char* externalName = nullptr;  // the symbol in the native library
    int32_t kind = 0;
    int32_t id = -1;
    int32_t argumentCount = -1;    // -1: any number
    int32_t argumentTypes[kExtensionMaxArgumentTypes];
    int32_t returnType = kExtensionTypeReal;
    CExtensionPackage* package = nullptr;  // set when prepared
};

class CExtensionConstant : public CExtensionRecord {
public:
    CExtensionConstant() = default;
    ~CExtensionConstant();
    CExtensionConstant(const CExtensionConstant&) = delete;
    CExtensionConstant& operator=(const CExtensionConstant&) = delete;

    char* name = nullptr;
    char* value = nullptr;
};

class CExtensionFile : public CExtensionRecord {
public:
    CExtensionFile() = default;
    ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    // The function of exactly that name, or null.
    CExtensionFunction* FindFunction(const char* functionName);

    char* fileName = nullptr;
    int32_t kind = 0;  // stored only
    char* initFunction = nullptr;
    char* finalFunction = nullptr;
    CExtensionFunction* functions = nullptr;
    int32_t functionCount = 0;
    CExtensionConstant* constants = nullptr;
    int32_t constantCount = 0;
};

class CExtensionPackage : public CExtensionRecord {
public:
    CExtensionPackage();
    ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    // The first function of exactly that name in the files, in order, or
    // null; the same by id.
    CExtensionFunction* FindFunction(const char* functionName);
    CExtensionFunction* FindFunctionById(int32_t functionId);

    char* text2 = nullptr;
    char* text1 = nullptr;  // identifies the package; "temp%d" until loaded
    char* text3 = nullptr;
    CExtensionFile* files = nullptr;
    int32_t fileCount = 0;
};

// The loaded packages in chunk order; a slot is null where the chunk had no
// package or preparation dropped one.
struct SExtensionPackageList {
    int32_t count;
    CExtensionPackage** packages;
};

extern SExtensionPackageList Extension_Packages;

// Reads the "EXTN" chunk: `chunk` is the chunk's data (after its tag and
// size), `size` its length, `fileStart` the first byte of the data file,
// from which every reference inside the chunk counts. The packages loaded
// before are forgotten first. False, with no package loaded and a line on
// the error console, when a count, offset or text lies outside the chunk or
// the file, a file name is not a plain file name, or a function id lies
// outside 0 to kExtensionMaxFunctionId.
bool Extension_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The same over a given image (which `chunk` lies inside).
bool Extension_LoadChunk(CDataImage* image, const uint8_t* chunk, uint32_t size);

// Drops the runner's own package, defines every constant of the others
// (Code_Constant_Define; failures are reported there and passed over) and
// binds every function by id: its defined native function (-1 when the
// library or symbol was not found) and the kind 0. The first step of the
// game's preparation; always true.
bool Extension_Prepare();

// Run the initialisation (finalisation) function of every file that names
// one, in package and file order: the package's function of that name,
// called with no arguments when it is a prepared native function. False at
// the first name no function of the package has, after the fatal error
// "Could not locate initialization function %s" ("... finalization ...");
// the caller then stops the game's start (end) sequence.
bool Extension_CallInitFunctions();
bool Extension_CallFinalFunctions();

// Calls extension function `id` with the arguments; false for an id that
// was not prepared or is not a native function. result is real 0 unless
// the native function gives something (External_Call).
bool Extension_CallFunction(int32_t id, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result);
// The same by call id (500000 + id).
bool Extension_CallById(int32_t callId, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result);

// The id of the first function with exactly that name and an id of 0 or
// more, searching packages, then their files, in order; -1 when none.
int32_t Extension_FindFunction(const char* name);

// The argument count (-1: any number) of the first function with that id
// whose count is 0 or more, else of the last one with that id; -100 when
// no function has the id.
int32_t Extension_GetArgCount(int32_t id);

// The name of the first function with that id whose name is not empty, or
// null.
const char* Extension_GetFunctionName(int32_t id);

// The prepared tables at an id: the call kind (-1 none, 0 native) and the
// defined native function number (-1 none); -1 for an id outside them.
int32_t Extension_GetKind(int32_t id);
int32_t Extension_GetSlot(int32_t id);

// Forgets every package and the prepared tables.
void Extension_Reset();

// Registers extension functions as an asset kind of the script runtime
// (their names: Extension_FindFunction, Extension_GetFunctionName) and
// installs Extension_CallFunction and Extension_GetArgCount as its
// extension caller (Code/Code_Assets.h); start-up and the test reset call
// it.
void Extension_RegisterAssetKind();
