// The file built-ins.
//
// So far only what the start-up sequence and the shutdown call; the
// registrations and the file slots come with the file module.
#pragma once

// Adds the group's built-ins to the built-in table; so far json_encode
// and json_decode.
void File_InitFunctions();
// Closes every open file of the 32 slots (shutdown).
void File_CloseAll();
