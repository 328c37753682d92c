// The HTTP built-ins: http_get, http_post_string, http_get_file and
// http_request start asynchronous transfers whose answers arrive as the
// asynchronous event 62.
#pragma once

// Adds the four HTTP built-ins in their fixed order (inside the file
// group).
void HTTP_InitFunctions();
