// The buffer built-ins over outside bytes. The input's first 16 bytes are
// the controls: a buffer type and alignment, the three offsets of a
// buffer_load_partial (source offset, length, destination offset) and a
// peek offset, and the order of the typed reads; the rest is a file in a
// private save area. The file is loaded whole (buffer_load) and read
// value after value with buffer_read, types taken in turn from the
// controls, strings and texts among them, until the position reaches the
// end; then peeked and decompressed, and loaded in part into a buffer of
// the chosen type. A read never leaves the position outside 0 to one past
// the size (a text running to the end steps past its missing terminator),
// and the reads reach the end within as many reads as the file has bytes.
// Every buffer is freed after each input.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Buffer.h"
#include "Platform/PlatformPaths.h"
#include "FuzzSupport.h"

namespace {

constexpr size_t kControls = 16;

std::string s_game;
std::string s_save;
TBuiltinFunction s_load, s_loadPartial, s_read, s_peek, s_decompress, s_create, s_tell, s_size;

TBuiltinFunction Builtin(const char* name)
{
    int32_t id = 0;
    if (!Code_Function_Find(name, &id)) Fuzz_Fail("%s is not registered", name);
    return Code_Function_Entry(id)->function;
}

ScriptValue Call(TBuiltinFunction fn, std::initializer_list<ScriptValue> list)
{
    ScriptValue args[5];
    int32_t n = 0;
    for (const ScriptValue& value : list) args[n++] = value;
    ScriptValue result;
    fn(&result, nullptr, nullptr, n, args);
    return result;
}

double Real(TBuiltinFunction fn, std::initializer_list<ScriptValue> list)
{
    ScriptValue result = Call(fn, list);
    const double value = result.kind == KIND_NUMBER ? result.real : -1.0;
    ScriptValue_Free(&result);
    return value;
}

ScriptValue Num(double value)
{
    return ScriptValue::FromReal(value);
}

int32_t Word(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// The controls' small offsets stay near the file, with a few far off.
int32_t Offset(const uint8_t* at, size_t size)
{
    const int32_t word = Word(at);
    return (word & 0x40000000) != 0 ? word : int32_t(int64_t(word & 0xFFFF) - 8) % int32_t(size + 16);
}

void ReadAll(double buffer, const uint8_t* order, size_t size)
{
    const double length = Real(s_size, {Num(buffer)});
    for (size_t round = 0;; ++round) {
        const double at = Real(s_tell, {Num(buffer)});
        // A text that runs to the end steps past the terminator it would
        // have had: one byte past the end, no further.
        if (at < 0 || at > length + 1) Fuzz_Fail("position %g outside a buffer of %g bytes", at, length);
        if (at >= length) return;
        if (round > size + 1) Fuzz_Fail("no end after %zu reads of %zu bytes", round, size);
        // Types 1 to 13 (u8 .. text).
        const int32_t type = 1 + order[round % 4] % 13;
        ScriptValue value = Call(s_read, {Num(buffer), Num(type)});
        ScriptValue_Free(&value);
        Error_ClearLastError();
        Error_Quitting = false;
        // A read past the end leaves the position where it was: a byte read
        // moves it on.
        if (Real(s_tell, {Num(buffer)}) == at) {
            ScriptValue byte = Call(s_read, {Num(buffer), Num(BUFFER_U8)});
            ScriptValue_Free(&byte);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    Buffer_InitFunctions();
    s_game = Fuzz_ProcessFolder() + "/game";
    s_save = Fuzz_ProcessFolder() + "/save";
    mkdir(s_game.c_str(), 0700);
    mkdir(s_save.c_str(), 0700);
    s_load = Builtin("buffer_load");
    s_loadPartial = Builtin("buffer_load_partial");
    s_read = Builtin("buffer_read");
    s_peek = Builtin("buffer_peek");
    s_decompress = Builtin("buffer_decompress");
    s_create = Builtin("buffer_create");
    s_tell = Builtin("buffer_tell");
    s_size = Builtin("buffer_get_size");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kControls) return 0;
    const uint8_t* controls = data;
    data += kControls;
    size -= kControls;
    Platform_SetGameDirectory(s_game.c_str());
    Platform_SetSaveDirectory(s_save.c_str());
    Fuzz_WriteFile(s_save + "/input.bin", data, size);
    ScriptValue name;
    ScriptValue_SetString(&name, "input.bin");

    const double whole = Real(s_load, {name});
    if (whole < 0) Fuzz_Fail("buffer_load answered %g for a file that is there", whole);
    if (Real(s_size, {Num(whole)}) != double(size)) Fuzz_Fail("buffer_load made a buffer of another size");
    ReadAll(whole, controls + 12, size);
    for (const int32_t type : {int32_t(BUFFER_U32), int32_t(BUFFER_F64), int32_t(BUFFER_STRING), int32_t(BUFFER_TEXT)}) {
        ScriptValue peeked = Call(s_peek, {Num(whole), Num(Offset(controls + 8, size)), Num(type)});
        ScriptValue_Free(&peeked);
    }
    const double unpacked = Real(s_decompress, {Num(whole)});
    // A large unpacked buffer is only made, not read through.
    const double unpackedSize = unpacked >= 0 ? Real(s_size, {Num(unpacked)}) : -1;
    if (unpackedSize >= 0 && unpackedSize <= 65536) ReadAll(unpacked, controls + 12, size_t(unpackedSize));

    // Types 0 to 3 (fixed, grow, wrap, fast), alignments 1 to 8.
    const double part = Real(s_create, {Num(controls[0] & 63), Num(controls[1] % 4), Num(1 + controls[2] % 8)});
    if (part >= 0) {
        Real(s_loadPartial,
             {Num(part), name, Num(Offset(controls + 3, size)), Num(Offset(controls + 6, size) >> 8),
              Num(int32_t(controls[11]) - 8)});
        const double length = Real(s_size, {Num(part)});
        const double at = Real(s_tell, {Num(part)});
        if (at < 0 || at > length + 1) Fuzz_Fail("buffer_load_partial left position %g of %g", at, length);
    }

    ScriptValue_Free(&name);
    Buffer_FreeAll();
    Error_ClearLastError();
    Error_Quitting = false;
    Platform_MarkFoldersStale();
    return 0;
}
