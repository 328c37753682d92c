// The special built-ins of object-style code: what compiled code calls for
// this and other, null, typeof, new, delete, instanceof, exceptions,
// literals, accessor properties, script references and for-in loops, and
// the print and test-failure names. Registered as the last rows of the
// services group, so that every index registered before them stays.
#pragma once

// Adds the 26 rows to the built-in function table, in their fixed order,
// each with flag 1.
void JS_RegisterBuiltins();
