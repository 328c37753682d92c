#include "Function/Services_Digest.h"

#include "Function/Services_Builtins.h"

void F_Base64Encode(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Base64Decode(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Md5StringUnicode(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Md5StringUtf8(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Md5File(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Sha1StringUnicode(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Sha1StringUtf8(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_Sha1File(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
