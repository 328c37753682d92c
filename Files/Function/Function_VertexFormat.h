// The vertex-format built-ins (vertex_format_*): game code's way to begin a
// format, add its elements in order and end it, receiving the format's id.
#pragma once

// Adds the group's eleven built-ins to the built-in table, in their fixed
// order.
void InitVertexFormatFunctions();
