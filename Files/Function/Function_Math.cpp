// The maths module's registration: one table row per built-in, in the order
// that fixes each one's built-in index. Aliases name the same function as
// the row they copy; min3 and max3 are min and max for exactly three
// arguments.
#include "Function/Function_Math.h"

#include <cstdint>
#include <iterator>

#include "Base/ScriptValue_Bytes.h"
#include "Code/Code_Function.h"
#include "Function/Function_String.h"

namespace {

using SMathBuiltin = SBuiltinRow;

// Each row gives the script name, the function behind it and its argument count, with kArgCountAny
// where the function works from argc itself. The maths functions with a fixed count read their
// arguments by position and never look at argc, so the number must cover the highest index read:
// point_distance_3d reads 0 to 5 and is listed with 6. min, max, mean, median and choose accept
// any count and answer 0 for none. An alias takes a slot of its own, so a row inserted, removed or
// moved shifts the index of every row after it.
const SMathBuiltin kMathBuiltins[] = {
    {"is_bool", F_IsBool, 1, false},
    {"is_real", F_IsReal, 1, false},
    {"is_string", F_IsString, 1, false},
    {"is_array", F_IsArray, 1, false},
    {"is_undefined", F_IsUndefined, 1, false},
    {"is_int32", F_IsInt32, 1, false},
    {"is_int64", F_IsInt64, 1, false},
    {"is_ptr", F_IsPtr, 1, false},
    {"is_vec3", F_IsVec3, 1, false},
    {"is_vec4", F_IsVec4, 1, false},
    {"is_matrix", F_IsMatrix, 1, false},
    {"typeof", F_Typeof, 1, false},
    {"array_length_1d", F_ArrayLength1d, 1, false},
    {"array_length_2d", F_ArrayLength2d, 2, false},
    {"array_height_2d", F_ArrayHeight2d, 1, false},
    {"array_get", F_ArrayGet, 2, false},
    {"array_set", F_ArraySet, 3, false},
    {"array_set_pre", F_ArraySetPre, 3, false},
    {"array_set_post", F_ArraySetPost, 3, false},
    {"array_get_2D", F_ArrayGet2D, 3, false},
    {"array_set_2D", F_ArraySet2D, 4, false},
    {"array_set_2D_pre", F_ArraySet2DPre, 4, false},
    {"array_set_2D_post", F_ArraySet2DPost, 4, false},
    {"array_equals", F_ArrayEquals, 2, false},
    {"array_create", F_ArrayCreate, kArgCountAny, false},
    {"array_copy", F_ArrayCopy, 5, false},
    {"random", F_Random, 1, false},
    {"random_range", F_RandomRange, 2, false},
    {"irandom", F_Irandom, 1, false},
    {"irandom_range", F_IrandomRange, 2, false},
    {"random_use_old_version", F_RandomUseOldVersion, 1, false},
    {"random_set_seed", F_RandomSetSeed, 1, false},
    {"random_get_seed", F_RandomGetSeed, 0, false},
    {"randomize", F_Randomize, 0, false},
    {"randomise", F_Randomize, 0, false},
    {"abs", F_Abs, 1, false},
    {"round", F_Round, 1, false},
    {"floor", F_Floor, 1, false},
    {"ceil", F_Ceil, 1, false},
    {"sign", F_Sign, 1, false},
    {"frac", F_Frac, 1, false},
    {"sqrt", F_Sqrt, 1, false},
    {"sqr", F_Sqr, 1, false},
    {"exp", F_Exp, 1, false},
    {"ln", F_Ln, 1, false},
    {"log2", F_Log2, 1, false},
    {"log10", F_Log10, 1, false},
    {"sin", F_Sin, 1, false},
    {"cos", F_Cos, 1, false},
    {"tan", F_Tan, 1, false},
    {"arcsin", F_Arcsin, 1, false},
    {"arccos", F_Arccos, 1, false},
    {"arctan", F_Arctan, 1, false},
    {"arctan2", F_Arctan2, 2, false},
    {"dsin", F_Dsin, 1, false},
    {"dcos", F_Dcos, 1, false},
    {"dtan", F_Dtan, 1, false},
    {"darcsin", F_Darcsin, 1, false},
    {"darccos", F_Darccos, 1, false},
    {"darctan", F_Darctan, 1, false},
    {"darctan2", F_Darctan2, 2, false},
    {"degtorad", F_Degtorad, 1, false},
    {"radtodeg", F_Radtodeg, 1, false},
    {"power", F_Power, 2, false},
    {"logn", F_Logn, 2, false},
    {"min", F_Min, kArgCountAny, false},
    {"max", F_Max, kArgCountAny, false},
    {"min3", F_Min, 3, false},
    {"max3", F_Max, 3, false},
    {"mean", F_Mean, kArgCountAny, false},
    {"median", F_Median, kArgCountAny, false},
    {"choose", F_Choose, kArgCountAny, false},
    {"clamp", F_Clamp, 3, true},
    {"lerp", F_Lerp, 3, true},
    {"real", F_Real, 1, false},
    {"bool", F_Bool, 1, false},
    {"string", F_String, 1, false},
    {"int64", F_Int64, 1, false},
    {"ptr", F_Ptr, 1, false},
    {"string_format", F_StringFormat, 3, false},
    {"chr", F_Chr, 1, false},
    {"ansi_char", F_AnsiChar, 1, false},
    {"ord", F_Ord, 1, false},
    {"string_length", F_StringLength, 1, false},
    {"string_pos", F_StringPos, 2, false},
    {"string_copy", F_StringCopy, 3, false},
    {"string_char_at", F_StringCharAt, 2, false},
    {"string_ord_at", F_StringOrdAt, 2, false},
    {"string_byte_length", F_StringByteLength, 1, false},
    {"string_byte_at", F_StringByteAt, 2, false},
    {"string_set_byte_at", F_StringSetByteAt, 3, false},
    {"string_delete", F_StringDelete, 3, false},
    {"string_insert", F_StringInsert, 3, false},
    {"string_lower", F_StringLower, 1, false},
    {"string_upper", F_StringUpper, 1, false},
    {"string_repeat", F_StringRepeat, 2, false},
    {"string_letters", F_StringLetters, 1, false},
    {"string_digits", F_StringDigits, 1, false},
    {"string_lettersdigits", F_StringLettersdigits, 1, false},
    {"string_replace", F_StringReplace, 3, false},
    {"string_replace_all", F_StringReplaceAll, 3, false},
    {"string_count", F_StringCount, 2, false},
    {"string_hash_to_newline", F_StringHashToNewline, 1, false},
    {"point_distance", F_PointDistance, 4, false},
    {"point_direction", F_PointDirection, 4, false},
    {"lengthdir_x", F_LengthdirX, 2, false},
    {"lengthdir_y", F_LengthdirY, 2, false},
    {"point_distance_3d", F_PointDistance3d, 6, false},
    {"dot_product", F_DotProduct, 4, false},
    {"dot_product_normalised", F_DotProductNormalised, 4, false},
    {"dot_product_normalized", F_DotProductNormalised, 4, false},
    {"dot_product_3d", F_DotProduct3d, 6, false},
    {"dot_product_3d_normalised", F_DotProduct3dNormalised, 6, false},
    {"dot_product_3d_normalized", F_DotProduct3dNormalised, 6, false},
    {"math_set_epsilon", F_MathSetEpsilon, 1, false},
    {"math_get_epsilon", F_MathGetEpsilon, 0, false},
    {"angle_difference", F_AngleDifference, 2, false},
};

// Stops the build when a row is added or dropped by accident, since that would move the built-in
// indexes that game code's call ids rely on. With 117 rows, is_bool sits at offset 0 within the
// module and angle_difference at offset 116. Only the total is checked: two swapped rows still
// pass, so the order has to be kept by hand. A deliberate change in size also needs the new number
// here and in the header's description of Math_InitFunctions.
static_assert(std::size(kMathBuiltins) == 117, "the maths module registers 117 names");

}  // namespace

// Registers the whole table first, then attaches fast forms to two of the string built-ins in it.
// Those two calls pick their built-in by function pointer and argument count, not by name or
// index, so they don't depend on where the rows stand. The Fast_ entries of the maths header are
// not attached here, because compiled game code calls them directly.
void Math_InitFunctions()
{
    // The array goes in whole, without a separate count, so a longer table needs no change to this
    // call.
    Code_Function_AddRows(kMathBuiltins);
    // The 1 repeats the argument count in the "string" row; change the two together.
    Code_Function_SetFastForm(F_String, 1, F_StringFast);
    // Likewise the 2 matches the "string_byte_at" row, whose function appears nowhere else in the
    // table. string_ord_at and string_char_at also take two arguments but get no fast form here.
    Code_Function_SetFastForm(F_StringByteAt, 2, String_ByteAtFast);
}
