// The queries every table module offers over its named table
// (Base/NamedTable.h), under the module's own prefix. Each answers for any
// index, as the table's query of that name:
//   int32_t Kind_Count()                    the number of slots;
//   bool Kind_Exists(int32_t index)         whether the slot holds a
//                                           resource: the validity check a
//                                           built-in makes before touching
//                                           an entry;
//   Type* Kind_Get(int32_t index)           the resource, null for an index
//                                           out of range or an empty slot;
//   const char* Kind_GetName(int32_t index) its name, "<undefined>" when the
//                                           slot holds no named resource;
//   int32_t Kind_Find(const char* name)     the first slot holding a
//                                           resource named exactly `name`
//                                           (bytes compared, case counts);
//                                           -1 when none or for null.
// A module's header declares them with NAMED_TABLE_QUERIES_DECLARE, its
// source defines them with NAMED_TABLE_QUERIES; both name the five in a
// comment beside the macro, so a search for a query's name finds them.
#pragma once

#include <cstdint>

#define NAMED_TABLE_QUERIES_DECLARE(Kind, Type) \
    int32_t Kind##_Count();                     \
    bool Kind##_Exists(int32_t index);          \
    Type* Kind##_Get(int32_t index);            \
    const char* Kind##_GetName(int32_t index);  \
    int32_t Kind##_Find(const char* name)

#define NAMED_TABLE_QUERIES(Kind, Type, table)                                  \
    int32_t Kind##_Count() { return table.Count(); }                            \
    bool Kind##_Exists(int32_t index) { return table.IsValid(index); }          \
    Type* Kind##_Get(int32_t index) { return table.Get(index); }                \
    const char* Kind##_GetName(int32_t index) { return table.GetName(index); } \
    int32_t Kind##_Find(const char* name) { return table.Find(name); }
