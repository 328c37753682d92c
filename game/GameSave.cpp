// The save file's three scripts. The file is read line by line into one
// text, each line followed by "#", which the base64 decoder stops at, so
// only the first line counts; the text opens as the current INI. Saving
// encodes the whole INI text again and writes it as the file's one line,
// with no line end; the text-file layer replaces the old file only once
// the new one is wholly written.
#include "game/GameSave.h"

#include "Function/Function_Ini.h"
#include "game/GameFrame.h"

namespace {

using V = EGameVar;
using F = EGameFunction;

// More lines than any save the game wrote: the text is dropped as damaged.
constexpr int32_t kSaveLineLimit = 1000000;

bool IsEmptyText(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return value.Kind() == KIND_STRING && (text == nullptr || text[0] == '\0');
}

// The text of the open handle: every line and a "#" after it, empty when
// there are too many lines.
ScriptValue ReadLines(CInstance* self, CInstance* other, const ScriptValue& handle)
{
    ScriptValue text;
    ScriptValue_CreateString(&text, "");
    int32_t count = 0;
    while (!Game_True(Game_Call(self, other, F::file_text_eof, handle))) {
        ScriptValue line = Game_Call(self, other, F::file_text_readln, handle);
        text.AddAssign(&line);
        text.AddAssignCString("#");
        if (++count > kSaveLineLimit) {
            ScriptValue_SetString(&text, "");
            break;
        }
    }
    return text;
}

} // namespace

// Argument 0: the file name. A file that exists but cannot be opened
// (every text file taken, no permission) is read as empty, and
// current_file is emptied so that the next saving close writes nothing
// over the unread file; the next open that succeeds names it again.
ScriptValue* lcl_Script_open_savefile(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                      ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_open_savefile");
    *result = ScriptValue::FromReal(0);
    const ScriptValue& name = *arguments[0];
    frame.Statement(2);
    Game_Assign(Game_Global(V::current_file), name);
    frame.Statement(3);
    if (!Game_True(Game_Call(self, other, F::file_exists, name))) {
        ScriptValue* created = Game_Self(self, V::file_encoded2);
        Game_Assign(created, Game_Call(self, other, F::file_text_open_write, name));
        Game_Call(self, other, F::file_text_close, *created);
    }
    frame.Statement(4);
    const ScriptValue handle = Game_Call(self, other, F::file_text_open_read, name);
    ScriptValue text;
    if (Game_Below(handle, 0)) {
        Game_AssignText(Game_Global(V::current_file), "");
        ScriptValue_CreateString(&text, "");
    } else {
        frame.Statement(5);
        text = ReadLines(self, other, handle);
        frame.Statement(6);
        Game_Call(self, other, F::file_text_close, handle);
    }
    Game_Call(self, other, F::ini_open_from_string, Game_Call(self, other, F::base64_decode, text));
    return result;
}

// Argument 0: whether to save. Saving writes to the file current_file
// names and empties it; with current_file empty (no open named a file it
// could read) the INI is only closed.
ScriptValue* lcl_Script_close_savefile(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                       ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_close_savefile");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    ScriptValue* file = Game_Global(V::current_file);
    if (!Game_True(*arguments[0]) || IsEmptyText(*file)) {
        frame.Statement(2);
        Game_Call(self, other, F::ini_close);
        return result;
    }
    const ScriptValue text = Game_Call(self, other, F::base64_encode, Game_Call(self, other, F::ini_close));
    const ScriptValue handle = Game_Call(self, other, F::file_text_open_write, *file);
    Game_Call(self, other, F::file_text_write_string, handle, text);
    Game_Call(self, other, F::file_text_close, handle);
    Game_AssignText(file, "");
    return result;
}

// Arguments: section, key, number; the number is stored as its text.
ScriptValue* lcl_Script_ini_write_real2(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                        ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_ini_write_real2");
    *result = ScriptValue::FromReal(0);
    frame.Statement(1);
    const ScriptValue text = Game_Call(self, other, F::string, *arguments[2]);
    Game_Call(self, other, F::ini_write_string, *arguments[0], *arguments[1], text);
    return result;
}

// ================================================================ shapes

void Game_SaveNumber(CInstance* self, CInstance* other, const char* section, const char* key,
                     const ScriptValue& number)
{
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    Game_Script(lcl_Script_ini_write_real2, self, other, section, key, number);
    Game_Script(lcl_Script_close_savefile, self, other, 1);
}

ScriptValue Game_ReadSaved(CInstance* self, CInstance* other, const char* section, const char* key, double fallback,
                           double low, double high)
{
    const double stored = INI_ReadReal(section, key, fallback);
    return Game_Call(self, other, F::round, Game_Call(self, other, F::clamp, stored, low, high));
}
