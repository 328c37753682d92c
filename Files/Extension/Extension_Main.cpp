/*
 * Turns the data file's extension chunk into a tree of packages, files and functions, then lets
 * game code call those functions by number. Loading fills Extension_Packages; preparing builds
 * s_prepared, three arrays indexed by function id; a call checks the id there and goes on to
 * External_Call. The order is load, prepare, initialisation functions, calls, finalisation
 * functions, reset. Name and argument-count lookups read the package tree and work as soon as it
 * is loaded, while the kind, slot and call functions answer from the prepared arrays. The arrays
 * only borrow records that the packages own.
 */
#include "Extension/Extension_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Extension/External_Call.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Support/Random.h"

SExtensionPackageList Extension_Packages = {0, nullptr};

namespace {

// Per function id 0 to count - 1, after preparation: the defined native
// function (-1 none), the call kind (-1 none, 0 native) and the record.
struct SPreparedTables {
    // Set last, once all three arrays exist, and 0 otherwise, so testing an id against it also
    // guards against null arrays.
    int32_t count;
    int32_t* defined;
    int32_t* kinds;
    // Borrowed pointers into the packages' function arrays; null at ids that no function uses.
    CExtensionFunction** functions;
};

SPreparedTables s_prepared = {0, nullptr, nullptr, nullptr};

// Packages preparation dropped from the list; kept until the next reset,
// as their functions stay reachable through the records they own.
SExtensionPackageList s_dropped = {0, nullptr};

// Values of the prepared kinds array. They are unrelated to the kind field of a function record,
// which holds the calling convention.
constexpr int32_t kExtensionKindNone = -1;
constexpr int32_t kExtensionKindNative = 0;

// Also serves a list whose loading stopped halfway: deleting a null slot does nothing, and each
// package frees whatever it had received by then.
void FreePackageList(SExtensionPackageList* list)
{
    for (int32_t i = 0; i < list->count; ++i) delete list->packages[i];
    MemoryManager_Free(list->packages);
    *list = SExtensionPackageList{0, nullptr};
}

// Puts count back to 0 along with the arrays, so every later call by id is refused until the next
// preparation. It also cleans up after MakePreparedTables when only some of the arrays were
// allocated.
void FreePreparedTables()
{
    MemoryManager_Free(s_prepared.defined);
    MemoryManager_Free(s_prepared.kinds);
    MemoryManager_Free(s_prepared.functions);
    s_prepared = SPreparedTables{0, nullptr, nullptr, nullptr};
}

}  // namespace

// ================================================================ records ===

void* CExtensionRecord::operator new(size_t bytes) noexcept
{
    // Because this operator is noexcept, a null result makes the whole new expression null and no
    // constructor runs. That is why the loaders test the result of new.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void* CExtensionRecord::operator new[](size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CExtensionRecord::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

void CExtensionRecord::operator delete[](void* block) noexcept
{
    MemoryManager_Free(block);
}

CExtensionFunction::CExtensionFunction()
{
    // The array has no initialiser of its own. Entries that the record does not supply must read
    // as real, since BindFunction looks at all sixteen whatever the argument count is.
    for (int32_t& type : argumentTypes) type = kExtensionTypeReal;
}

// The package pointer is a link back to the owner and is not freed here.
CExtensionFunction::~CExtensionFunction()
{
    MemoryManager_Free(name);
    MemoryManager_Free(externalName);
}

CExtensionConstant::~CExtensionConstant()
{
    MemoryManager_Free(name);
    MemoryManager_Free(value);
}

CExtensionFile::~CExtensionFile()
{
    MemoryManager_Free(fileName);
    MemoryManager_Free(initFunction);
    MemoryManager_Free(finalFunction);
    delete[] functions;
    delete[] constants;
}

// With two functions of the same name the first in the array wins. A function without a name
// matches nothing.
CExtensionFunction* CExtensionFile::FindFunction(const char* functionName)
{
    if (functionName == nullptr) return nullptr;
    for (int32_t i = 0; i < functionCount; ++i)
        if (functions[i].name != nullptr && strcmp(functions[i].name, functionName) == 0) return &functions[i];
    return nullptr;
}

// Gives the package a placeholder such as temp17, which LoadPackage frees and replaces by the text
// of the record. The longest form, temp with ten digits and the terminator, needs 15 of the 32
// bytes.
CExtensionPackage::CExtensionPackage()
{
    char name[32];
    snprintf(name, sizeof name, "temp%u", Random_NextIntBelow(999));
    text1 = String_Duplicate(name);
}

CExtensionPackage::~CExtensionPackage()
{
    MemoryManager_Free(text1);
    MemoryManager_Free(text2);
    MemoryManager_Free(text3);
    delete[] files;
}

// Files are asked in order, so a function hides one of the same name in a later file of the
// package.
CExtensionFunction* CExtensionPackage::FindFunction(const char* functionName)
{
    for (int32_t i = 0; i < fileCount; ++i)
        if (CExtensionFunction* function = files[i].FindFunction(functionName)) return function;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t functionId)
{
    for (int32_t i = 0; i < fileCount; ++i)
        for (int32_t j = 0; j < files[i].functionCount; ++j)
            if (files[i].functions[j].id == functionId) return &files[i].functions[j];
    return nullptr;
}

// ============================================================== the chunk ===
// Records are read through the checked image reader: each record's fixed
// part is checked to lie inside the file before its fields are read, so no
// field offset wraps, and every text must end inside the file.

namespace {

// Sizes of the fixed parts: four, five and six fields of 4 bytes. The offsets or argument types
// that vary in number begin right after, so these constants also locate them.
constexpr uint32_t kPackageRecordSize = 16;
constexpr uint32_t kFileRecordSize = 20;
constexpr uint32_t kFunctionRecordSize = 24;

// A copy of the text at the string offset stored at `at` (null for none).
char* CopyText(CDataImage* image, uint32_t at)
{
    // Nothing is checked here; the callers read a group of fields and then ask image->Failed()
    // once for all of them.
    return String_Duplicate(image->String(image->U32(at)));
}

// The record's fixed part lies inside the file; fails the image otherwise.
bool HasRecord(CDataImage* image, uint32_t offset, uint32_t size)
{
    return image->Bytes(offset, size) != nullptr;
}

// The record's types (as many as its argument count) must all lie inside
// the file; the first kExtensionMaxArgumentTypes are kept.
void ReadArgumentTypes(CDataImage* image, uint32_t at, CExtensionFunction* function)
{
    int32_t count = function->argumentCount;
    // A count of -1 (any number) or 0 has no types to read. The product is taken in 64 bits
    // because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass the check.
    if (count <= 0 || image->Bytes(at, uint64_t(count) * 4) == nullptr) return;
    // With 20 arguments all 80 bytes must lie in the file, but only 16 types are stored;
    // argumentCount still says 20.
    int32_t kept = count < kExtensionMaxArgumentTypes ? count : kExtensionMaxArgumentTypes;
    for (int32_t i = 0; i < kept; ++i) function->argumentTypes[i] = image->I32(at + 4 * uint32_t(i));
}

bool LoadFunction(CDataImage* image, uint32_t offset, CExtensionFunction* function)
{
    if (!HasRecord(image, offset, kFunctionRecordSize)) return false;
    function->name = CopyText(image, offset);
    function->id = image->I32(offset + 4);
    function->kind = image->I32(offset + 8);
    function->returnType = image->I32(offset + 12);
    function->externalName = CopyText(image, offset + 16);
    function->argumentCount = image->I32(offset + 20);
    ReadArgumentTypes(image, offset + kFunctionRecordSize, function);
    // Tested before the id, which means nothing if reading the record failed.
    if (image->Failed()) return false;
    // Keep this limit: BindFunction indexes the prepared arrays by id with no check of its own,
    // and the largest id decides their size, at most 65536 entries.
    if (function->id < 0 || function->id > kExtensionMaxFunctionId) {
        ErrorConsole->Output("Bad data in the extension chunk: the function %s has the id %d, outside 0 to %d\n",
                             function->name != nullptr ? function->name : "", function->id, kExtensionMaxFunctionId);
        return false;
    }
    return true;
}

// A false result leaves the file partly filled. Its package already owns it, so the reset in
// Extension_LoadChunk frees it.
bool LoadFile(CDataImage* image, uint32_t offset, CExtensionFile* file)
{
    if (!HasRecord(image, offset, kFileRecordSize)) return false;
    file->fileName = CopyText(image, offset);
    // The record stores the finalisation name before the initialisation name.
    file->finalFunction = CopyText(image, offset + 4);
    file->initFunction = CopyText(image, offset + 8);
    file->kind = image->I32(offset + 12);
    uint32_t count = image->CountedTable(offset + 16, 4);
    if (image->Failed()) return false;
    // A file without a name, or with an empty one, passes; only a name with text in it must be
    // plain.
    if (file->fileName != nullptr && file->fileName[0] != '\0' && !External_IsPlainFileName(file->fileName)) {
        ErrorConsole->Output("Bad data in the extension chunk: the file name %s is not a plain file name\n",
                             file->fileName);
        return false;
    }
    // Leaves functions null and the count 0, which every walk over the functions accepts.
    if (count == 0) return true;
    file->functions = new CExtensionFunction[count];
    if (file->functions == nullptr) return false;
    file->functionCount = int32_t(count);
    // Unlike a package or file offset, a function offset of 0 is not skipped but read like any
    // other.
    for (uint32_t i = 0; i < count; ++i)
        if (!LoadFunction(image, image->U32(offset + kFileRecordSize + 4 * i), &file->functions[i])) return false;
    return true;
}

bool LoadPackage(CDataImage* image, uint32_t offset, CExtensionPackage* package)
{
    if (!HasRecord(image, offset, kPackageRecordSize)) return false;
    // Frees the constructor's placeholder, which would leak when the pointer is overwritten.
    MemoryManager_Free(package->text1);
    package->text1 = CopyText(image, offset);
    package->text2 = CopyText(image, offset + 4);
    package->text3 = CopyText(image, offset + 8);
    uint32_t count = image->CountedTable(offset + 12, 4);
    if (image->Failed()) return false;
    if (count == 0) return true;
    package->files = new CExtensionFile[count];
    if (package->files == nullptr) return false;
    package->fileCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t fileOffset = image->U32(offset + kPackageRecordSize + 4 * i);
        // A file whose offset is 0 stays as constructed but still counts in fileCount. Having no
        // functions and no lifecycle names, it is passed over by the later walks.
        if (fileOffset != 0 && !LoadFile(image, fileOffset, &package->files[i])) return false;
    }
    return true;
}

// Returns at the first failure with the list partly filled; the caller must then reset it.
bool LoadPackages(CDataImage* image, CDataChunk* data)
{
    uint32_t count = data->CountedTable(0, 4);
    if (image->Failed()) return false;
    if (count == 0) return true;
    void* slots = MemoryManager_Alloc(uint64_t(count) * sizeof(CExtensionPackage*), __FILE__, __LINE__, true);
    if (slots == nullptr) return false;
    // The list is published before any package is read, so that a failure further on leaves
    // everything where Extension_Reset can find it.
    Extension_Packages.packages = static_cast<CExtensionPackage**>(slots);
    Extension_Packages.count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The count takes the first 4 bytes, so the offset of package 2 is read at byte 12 of the
        // chunk.
        uint32_t packageOffset = data->U32(4 + 4 * i);
        // The slot is not written, so it relies on the list having been allocated cleared.
        if (packageOffset == 0) continue;
        CExtensionPackage* package = new CExtensionPackage;
        if (package == nullptr) return false;
        // Stored before it is read, so that a package that fails halfway already has an owner.
        Extension_Packages.packages[i] = package;
        if (!LoadPackage(image, packageOffset, package)) return false;
    }
    return true;
}

}  // namespace

// The old packages go first, so a failed load leaves none at all rather than the previous set. A
// bad id or file name has already written its own line by the time the general report is made.
bool Extension_LoadChunk(CDataImage* image, const uint8_t* chunk, uint32_t size)
{
    Extension_Reset();
    CDataChunk data(image, chunk, size);
    if (LoadPackages(image, &data)) return true;
    image->Report("extension chunk");
    Extension_Reset();
    return false;
}

bool Extension_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    // The image lives only for this call, which is enough because the records keep copies of their
    // texts.
    CDataImage image = CDataImage::OfFile(fileStart);
    return Extension_LoadChunk(&image, chunk, size);
}

// Also ends the life of every name handed out by Extension_GetFunctionName, as those point into
// the records freed here.
void Extension_Reset()
{
    FreePreparedTables();
    FreePackageList(&Extension_Packages);
    FreePackageList(&s_dropped);
}

// ============================================================ preparation ===

namespace {

// Visits in package, file and record order and cannot stop early. Both users of duplicate ids
// depend on that order: binding keeps the last function visited, the name lookup the first.
template <typename TVisit>
void ForEachFunction(TVisit visit)
{
    for (int32_t p = 0; p < Extension_Packages.count; ++p) {
        CExtensionPackage* package = Extension_Packages.packages[p];
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f)
            for (int32_t i = 0; i < package->files[f].functionCount; ++i)
                visit(package, &package->files[f], &package->files[f].functions[i]);
    }
}

// A package without an identifying text counts as an ordinary one.
bool IsRunnerPackage(const CExtensionPackage* package)
{
    return package->text1 != nullptr && strcmp(package->text1, kExtensionRunnerPackage) == 0;
}

// Moves the package in slot i to the dropped list; when the list cannot
// grow the package stays where it is.
void DropPackage(int32_t i)
{
    void* grown = MemoryManager_Realloc(s_dropped.packages, uint64_t(s_dropped.count + 1) * sizeof(CExtensionPackage*),
                                        __FILE__, __LINE__);
    // Nothing has changed at this point, so the package still has exactly one owner.
    if (grown == nullptr) return;
    s_dropped.packages = static_cast<CExtensionPackage**>(grown);
    s_dropped.packages[s_dropped.count++] = Extension_Packages.packages[i];
    // Ownership has moved, and a pointer left here would be deleted twice by the reset. The slot
    // is emptied rather than closed up, so the other packages keep their index.
    Extension_Packages.packages[i] = nullptr;
}

void DefineConstants(const CExtensionPackage* package)
{
    for (int32_t f = 0; f < package->fileCount; ++f)
        for (int32_t i = 0; i < package->files[f].constantCount; ++i)
            Code_Constant_Define(package->files[f].constants[i].name, package->files[f].constants[i].value);
}

void DropRunnerPackageAndDefineConstants()
{
    for (int32_t i = 0; i < Extension_Packages.count; ++i) {
        CExtensionPackage* package = Extension_Packages.packages[i];
        if (package == nullptr) continue;
        if (IsRunnerPackage(package))
            DropPackage(i);
        else
            DefineConstants(package);
    }
}

bool MakePreparedTables(int32_t count)
{
    s_prepared.defined = static_cast<int32_t*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(int32_t), __FILE__, __LINE__, false));
    s_prepared.kinds = static_cast<int32_t*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(int32_t), __FILE__, __LINE__, false));
    s_prepared.functions = static_cast<CExtensionFunction**>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(CExtensionFunction*), __FILE__, __LINE__, true));
    // One failed allocation gives up all three arrays, because readers check only the count.
    if (s_prepared.defined == nullptr || s_prepared.kinds == nullptr || s_prepared.functions == nullptr) {
        FreePreparedTables();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) s_prepared.defined[i] = -1;
    for (int32_t i = 0; i < count; ++i) s_prepared.kinds[i] = kExtensionKindNone;
    s_prepared.count = count;
    return true;
}

// When two functions share an id, say 7, the later one replaces all three entries, so calls to 7
// reach the later one.
void BindFunction(CExtensionPackage* package, const CExtensionFile* file, CExtensionFunction* function)
{
    function->package = package;
    s_prepared.functions[function->id] = function;
    // One flag per argument telling whether it is a text, and one more that
    // is always clear.
    bool textArguments[kExtensionMaxArgumentTypes + 1] = {};
    // A function that takes any number of arguments kept the default types, so all its flags are
    // clear.
    for (int32_t i = 0; i < kExtensionMaxArgumentTypes; ++i)
        textArguments[i] = function->argumentTypes[i] == kExtensionTypeText;
    // The third argument is 0 for the standard convention (kind 12) and 1 for any other kind.
    s_prepared.defined[function->id] =
        External_Define(file->fileName, function->externalName, function->kind != kExtensionKindStdcall ? 1 : 0,
                        function->argumentCount, textArguments, function->returnType == kExtensionTypeText);
    // Set even when External_Define gave -1, so kind 0 says that a function was bound, not that
    // its symbol was found; Extension_GetSlot tells the difference.
    s_prepared.kinds[function->id] = kExtensionKindNative;
}

}  // namespace

bool Extension_Prepare()
{
    FreePreparedTables();
    // Must come before the two walks below, so that the dropped package neither enlarges the
    // arrays nor binds a function.
    DropRunnerPackageAndDefineConstants();
    // Starting at 0 gives arrays of one unused entry when there are no functions at all.
    int32_t largestId = 0;
    ForEachFunction([&](CExtensionPackage*, CExtensionFile*, CExtensionFunction* function) {
        if (function->id > largestId) largestId = function->id;
    });
    // Without memory the count stays 0 and preparation still reports success; every call is then
    // refused.
    if (!MakePreparedTables(largestId + 1)) return true;
    // Needs a second walk, as the arrays must have their final size before anything is stored.
    // With ids 3 and 10 they hold 11 entries, and all but those two keep the kind -1.
    ForEachFunction([](CExtensionPackage* package, CExtensionFile* file, CExtensionFunction* function) {
        BindFunction(package, file, function);
    });
    return true;
}

// ================================================================== calls ===

bool Extension_CallFunction(int32_t id, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result)
{
    // The range test must come first, as it guards the array access. The kind test catches unused
    // ids between the used ones. On false, result is left untouched.
    if (id < 0 || id >= s_prepared.count || s_prepared.kinds[id] != kExtensionKindNative) return false;
    External_Call(s_prepared.defined[id], argumentCount, arguments, result);
    return true;
}

bool Extension_CallById(int32_t callId, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result)
{
    // Call id 500012 becomes function 12; a call id below the base turns negative and is refused
    // by the range test.
    return Extension_CallFunction(callId - kCallIdExtensionBase, argumentCount, arguments, result);
}

// ================================================= start and end of game ===
// The script branch of these calls (a file function implemented as a
// script of the game) joins when scripts can be run; until then every
// initialisation and finalisation function is a package function.

namespace {

// Which of a file's two functions is run, and the message when its package
// has no function of that name.
struct SLifecycleCall {
    // A pointer to member, which lets one loop read either the initialisation or the finalisation
    // name of a file.
    char* CExtensionFile::*name;
    // Used as a format string, so it must hold exactly one %s, for the function name.
    const char* missingMessage;
};

const SLifecycleCall kInitCall = {&CExtensionFile::initFunction, "Could not locate initialization function %s"};
const SLifecycleCall kFinalCall = {&CExtensionFile::finalFunction, "Could not locate finalization function %s"};

// Calls the package's function of that name; false, after a fatal error
// report, when it has none.
bool CallPackageFunction(CExtensionPackage* package, const char* name, const char* missingMessage)
{
    // Searches the whole package, so a file may name a function that lies in another file of the
    // same package.
    CExtensionFunction* function = package->FindFunction(name);
    if (function == nullptr) {
        char message[kExtensionMessageSize];
        // A long name is cut so that the message fits the buffer with its terminator.
        snprintf(message, sizeof message, missingMessage, name);
        Error_Show(message, true);
        return false;
    }
    int32_t id = function->id;
    // A function that exists but was not prepared is passed over, and the sequence goes on; only
    // an unknown name stops it.
    if (id < 0 || id >= s_prepared.count || s_prepared.kinds[id] != kExtensionKindNative) return true;
    ScriptValue result;
    // Whatever the function returns is dropped and does not affect the sequence.
    External_Call(s_prepared.defined[id], 0, nullptr, &result);
    return true;
}

// Stops at the first unknown name. Functions called before it have already taken effect and are
// not undone.
bool CallLifecycleFunctions(const SLifecycleCall& call)
{
    for (int32_t p = 0; p < Extension_Packages.count; ++p) {
        CExtensionPackage* package = Extension_Packages.packages[p];
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f) {
            const char* name = package->files[f].*call.name;
            // Naming no function is normal for a file and is no error.
            if (name == nullptr || name[0] == '\0') continue;
            if (!CallPackageFunction(package, name, call.missingMessage)) return false;
        }
    }
    return true;
}

}  // namespace

bool Extension_CallInitFunctions()
{
    return CallLifecycleFunctions(kInitCall);
}

// Runs in the same forward order as initialisation, not in reverse, so a later package cannot
// count on an earlier one still being initialised.
bool Extension_CallFinalFunctions()
{
    return CallLifecycleFunctions(kFinalCall);
}

// ================================================================ lookups ===

int32_t Extension_FindFunction(const char* name)
{
    if (name == nullptr) return -1;
    // Reads the package tree, not the prepared arrays, so a name can be found before preparation.
    // Afterwards a dropped package is no longer searched.
    for (int32_t p = 0; p < Extension_Packages.count; ++p) {
        CExtensionPackage* package = Extension_Packages.packages[p];
        if (package == nullptr) continue;
        for (int32_t f = 0; f < package->fileCount; ++f) {
            const CExtensionFile& file = package->files[f];
            for (int32_t i = 0; i < file.functionCount; ++i)
                if (file.functions[i].id >= 0 && file.functions[i].name != nullptr &&
                    strcmp(file.functions[i].name, name) == 0)
                    return file.functions[i].id;
        }
    }
    return -1;
}

int32_t Extension_GetArgCount(int32_t id)
{
    // Stays at this value when no package knows the id. If one package has the id with count -1
    // and a later one with count 3, the result is 3; if both have -1, it is -1.
    int32_t count = kArgCountNoFunction;
    for (int32_t p = 0; p < Extension_Packages.count; ++p) {
        CExtensionPackage* package = Extension_Packages.packages[p];
        // Gives one function per package, the first with the id, so a second one in the same
        // package is not considered.
        CExtensionFunction* function = package != nullptr ? package->FindFunctionById(id) : nullptr;
        if (function == nullptr) continue;
        if (function->argumentCount >= 0) return function->argumentCount;
        count = function->argumentCount;
    }
    return count;
}

// The text belongs to the function record: the caller must not free it, nor keep it past a reset.
const char* Extension_GetFunctionName(int32_t id)
{
    const char* name = nullptr;
    ForEachFunction([&](CExtensionPackage*, CExtensionFile*, CExtensionFunction* function) {
        if (name == nullptr && function->id == id && function->name != nullptr && function->name[0] != '\0')
            name = function->name;
    });
    return name;
}

// Unused ids inside the arrays and ids outside them both give -1.
int32_t Extension_GetKind(int32_t id)
{
    return id >= 0 && id < s_prepared.count ? s_prepared.kinds[id] : kExtensionKindNone;
}

int32_t Extension_GetSlot(int32_t id)
{
    return id >= 0 && id < s_prepared.count ? s_prepared.defined[id] : -1;
}

void Extension_RegisterAssetKind()
{
    // Ids are sparse and bounded by the data file, not counted: only names
    // are asked.
    Asset_RegisterKind(ASSET_EXTENSION_FUNCTION,
                       SAssetKind{nullptr, nullptr, Extension_GetFunctionName, Extension_FindFunction});
    // From here on the runtime reaches extensions through these two functions. Argument counts are
    // available once a chunk is loaded, but calls return false until Extension_Prepare has run.
    VM_SetExtensionCaller(SExtensionCaller{Extension_CallFunction, Extension_GetArgCount});
}
