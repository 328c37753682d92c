// Extensions: packages of functions and constants added to a game from
// outside its own code. Extension functions share the call-id space of the
// built-in table as 500000 + id.
//
// So far only the two look-ups the built-in function table makes. No
// package is loaded until the extension module reads the game's EXTN
// chunk, so every function id is unknown here.
#pragma once

#include <cstdint>

// The id of the first function with exactly that name and an id of 0 or
// more, -1 when none.
int32_t Extension_FindFunction(const char* name);

// The argument count of the function with that id (-1: any number),
// -100 when no function has the id.
int32_t Extension_GetArgCount(int32_t id);
