// The file built-ins: binary and text files, the legacy single file, file
// and folder changes, file search, file names, programs and the command
// line, with the ini, HTTP, JSON, zip and CSV names in their places.
#pragma once

// Empties the file tables and adds the group's 73 built-ins to the
// built-in table in their fixed order.
void File_InitFunctions();
// Shutdown: closes every open binary file, text file and the legacy file,
// writing back what was opened for writing, writes back a changed INI
// file, and empties the HTTP request list, running each record's cleanup
// and freeing it without its event.
void File_CloseAll();
// Closes everything without writing anything back and ends the file
// search (test resets).
void File_Reset();
