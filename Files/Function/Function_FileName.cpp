// File-name texts, programs, the command line and the environment.
#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Function_FileParts.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformHelpers.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"

namespace {

void F_FilenameName(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The setter copies the extracted text into the result and then frees it, so this handler must
    // not free it as well.
    File_SetOwnedString(result, File_ExtractName(ZQGetString(args, 0)));
}

// The name's folder: its own folder part, else the folder of the place it
// exists at; the empty text when it has neither. A null name is fatal.
void SetFolder(ScriptValue* result, const ScriptValue* args, const char* builtin, bool withSeparator)
{
    const char* name = ZQGetString(args, 0);
    if (name == nullptr) {
        const std::string message = std::string("null string passed to ") + builtin;
        // The message is built first because the built-in's name varies by caller. If the call
        // comes back, the result is left untouched.
        Error_ShowRuntime(message.c_str(), true);
        return;
    }
    char* folder = File_ExtractDir(name);
    char path[kLoadSavePathCapacity];
    // Only a non-null but empty folder part leads to the lookup, so a name that carries its own
    // folder never touches the disk. When nothing exists under the name, the empty folder stays.
    if (folder != nullptr && folder[0] == 0 && File_MapExisting(path, name)) {
        // The first extraction has to be released before the pointer is overwritten, or its block
        // would leak.
        MemoryManager_Free(folder);
        folder = File_ExtractDir(path);
    }
    // The folder is copied before the free below, so the text can still be extended afterwards.
    std::string text = folder != nullptr ? folder : "";
    MemoryManager_Free(folder);
    // An empty folder gets no separator, since a lone "/" would name the root.
    if (withSeparator && !text.empty()) text += '/';
    File_SetString(result, text.c_str());
}

void F_FilenamePath(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetFolder(result, args, "filename_path", true);
}

void F_FilenameDir(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetFolder(result, args, "filename_dir", false);
}

void F_FilenameDrive(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetString(result, ZQGetString(args, 0));
}

void F_FilenameExt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetOwnedString(result, File_ExtractExt(ZQGetString(args, 0)));
}

// The extension replaces everything from the last dot; a name without a
// dot gains one unless the extension brings its own (or is empty).
void F_FilenameChangeExt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    const char* extension = ZQGetString(args, 1);
    // A null argument becomes the empty text, as a std::string cannot be built from a null
    // pointer.
    std::string text = name != nullptr ? name : "";
    const std::string added = extension != nullptr ? extension : "";
    const size_t dot = text.rfind('.');
    // Only the last dot counts: "a.b.txt" with ".png" gives "a.b.png". Without a dot, "save" gives
    // "save.txt" for both "txt" and ".txt".
    if (dot != std::string::npos) text.erase(dot);
    else if (!added.empty() && added[0] != '.') text += '.';
    File_SetString(result, (text + added).c_str());
}

// Other programs are never started on this platform.
void F_ExecuteProgram(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* program = ZQGetString(args, 0);
    DebugConsole->Output("Cannot execute %s\n", program != nullptr ? program : "");
    File_SetReal(result, -1.0);
}

void F_ExecuteShell(ScriptValue* result, CInstance* self, CInstance* other, int32_t count, ScriptValue* args)
{
    // A null program answers 0 with no console line; any other goes on to the console message and
    // -1. Passing on this shorter argument list works because F_ExecuteProgram reads only argument
    // 0.
    if (ZQGetString(args, 0) == nullptr) File_SetReal(result, 0.0);
    else F_ExecuteProgram(result, self, other, count, args);
}

void F_ParameterCount(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    File_SetReal(result, Runner_ParameterCount());
}

void F_ParameterString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int64_t index = ZQGetInt64(args, 0);
    // The range is tested on the 64-bit value before it is narrowed: 4294967296 would otherwise
    // become index 0. With a count of 3, indices 0 to 2 are known and the rest give the empty
    // text.
    const bool known = index >= 0 && index < Runner_ParameterCount();
    File_SetString(result, known ? Runner_ParameterString(int32_t(index)) : "");
}

void F_EnvironmentGetVariable(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    File_SetOwnedString(result, Platform_GetEnvironmentVariable(ZQGetString(args, 0)));
}

const SFileBuiltin kNameBuiltins[] = {
    {"filename_name", F_FilenameName, 1, false},
    {"filename_path", F_FilenamePath, 1, false},
    {"filename_dir", F_FilenameDir, 1, false},
    {"filename_drive", F_FilenameDrive, 1, false},
    {"filename_ext", F_FilenameExt, 1, false},
    {"filename_change_ext", F_FilenameChangeExt, 2, false},
    {"execute_program", F_ExecuteProgram, 3, false},
    {"execute_shell", F_ExecuteShell, 2, false},
    {"parameter_count", F_ParameterCount, 0, false},
    {"parameter_string", F_ParameterString, 1, false},
    {"environment_get_variable", F_EnvironmentGetVariable, 1, false},
};

}  // namespace

void FileName_Register()
{
    // The array overload takes the row count from the table's type, so a new row needs no change
    // here.
    File_AddBuiltins(kNameBuiltins);
}
