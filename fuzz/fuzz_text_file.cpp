// The text-file readers over the input as a file in a private save area:
// file_text_open_read and its reads (real, string, line, end of line, end
// of file), file_text_open_from_string over the input's text, and the
// legacy single file (file_open_read and file_read_*). The first byte
// chooses the order of the reads. Every read must take at least one byte
// or stand at the end of the file, so the end is reached within as many
// reads as the file has bytes; a read text is never longer than the file.
// Every file is closed after each input.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_FileParts.h"
#include "Platform/PlatformPaths.h"
#include "FuzzSupport.h"

namespace {

std::string s_game;
std::string s_save;

TBuiltinFunction Builtin(const char* name)
{
    int32_t id = 0;
    if (!Code_Function_Find(name, &id)) Fuzz_Fail("%s is not registered", name);
    return Code_Function_Entry(id)->function;
}

struct SReaders {
    TBuiltinFunction eof, eoln, readString, readln, readReal;
};
SReaders s_text;
SReaders s_legacy;
TBuiltinFunction s_openRead, s_openFromString, s_close, s_legacyOpen, s_legacyClose;

ScriptValue Call(TBuiltinFunction fn, ScriptValue argument)
{
    ScriptValue result;
    fn(&result, nullptr, nullptr, 1, &argument);
    return result;
}

double RealOf(const ScriptValue& value)
{
    return value.kind == KIND_NUMBER ? value.real : -1.0;
}

// One read chosen by the order byte; a text read is checked against the
// file's length.
void OneRead(const SReaders& readers, ScriptValue file, uint8_t choice, size_t size)
{
    static const TBuiltinFunction SReaders::*kOrder[] = {&SReaders::readReal, &SReaders::readString,
                                                         &SReaders::readln, &SReaders::eoln};
    ScriptValue result = Call(readers.*kOrder[choice % 4], file);
    if (result.kind == KIND_STRING) {
        const char* text = ScriptValue_GetText(&result);
        if (text != nullptr && strlen(text) > size) Fuzz_Fail("a read text of %zu bytes from %zu", strlen(text), size);
    }
    ScriptValue_Free(&result);
}

// Reads until the end; every round ends with a line read, which takes at
// least one byte unless the file is at its end.
void ReadToTheEnd(const SReaders& readers, ScriptValue file, uint8_t order, size_t size, const char* what)
{
    for (size_t round = 0;; ++round) {
        if (RealOf(Call(readers.eof, file)) == 1.0) return;
        if (round > size + 1) Fuzz_Fail("%s: no end after %zu reads of %zu bytes", what, round, size);
        OneRead(readers, file, uint8_t(order + round), size);
        OneRead(readers, file, uint8_t(order >> 2), size);
        ScriptValue line = Call(readers.readln, file);
        ScriptValue_Free(&line);
    }
}

void ReadNamedFile(uint8_t order, size_t size)
{
    ScriptValue name;
    ScriptValue_SetString(&name, "input.txt");
    const double file = RealOf(Call(s_openRead, name));
    if (file < 1) Fuzz_Fail("file_text_open_read answered %g for a file that is there", file);
    ReadToTheEnd(s_text, ScriptValue::FromReal(file), order, size, "file_text");
    Call(s_close, ScriptValue::FromReal(file));
    ScriptValue_Free(&name);
}

void ReadText(const uint8_t* data, size_t size, uint8_t order)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptValue value;
    ScriptValue_SetString(&value, text.c_str());
    const double file = RealOf(Call(s_openFromString, value));
    if (file < 1) Fuzz_Fail("file_text_open_from_string answered %g", file);
    ReadToTheEnd(s_text, ScriptValue::FromReal(file), order, strlen(text.c_str()), "from string");
    Call(s_close, ScriptValue::FromReal(file));
    ScriptValue_Free(&value);
}

void ReadLegacy(uint8_t order, size_t size)
{
    ScriptValue name;
    ScriptValue_SetString(&name, "input.txt");
    Call(s_legacyOpen, name);
    ReadToTheEnd(s_legacy, ScriptValue::FromReal(0), order, size, "legacy file");
    Call(s_legacyClose, ScriptValue::FromReal(0));
    ScriptValue_Free(&name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    FileText_Register();
    s_game = Fuzz_ProcessFolder() + "/game";
    s_save = Fuzz_ProcessFolder() + "/save";
    mkdir(s_game.c_str(), 0700);
    mkdir(s_save.c_str(), 0700);
    s_text = {Builtin("file_text_eof"), Builtin("file_text_eoln"), Builtin("file_text_read_string"),
              Builtin("file_text_readln"), Builtin("file_text_read_real")};
    // The legacy file has no end-of-line query: its end-of-file one stands
    // in that place.
    s_legacy = {Builtin("file_eof"), Builtin("file_eof"), Builtin("file_read_string"), Builtin("file_readln"),
                Builtin("file_read_real")};
    s_openRead = Builtin("file_text_open_read");
    s_openFromString = Builtin("file_text_open_from_string");
    s_close = Builtin("file_text_close");
    s_legacyOpen = Builtin("file_open_read");
    s_legacyClose = Builtin("file_close");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t order = data[0];
    ++data;
    --size;
    Platform_SetGameDirectory(s_game.c_str());
    Platform_SetSaveDirectory(s_save.c_str());
    Fuzz_WriteFile(s_save + "/input.txt", data, size);
    ReadNamedFile(order, size);
    ReadText(data, size, order);
    ReadLegacy(order, size);
    FileText_CloseAll(false);
    Error_ClearLastError();
    Error_Quitting = false;
    Platform_MarkFoldersStale();
    return 0;
}
