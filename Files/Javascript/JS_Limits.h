// Limits of the object runtime: sizes that script code chooses and that
// would otherwise go straight to the allocator.
#pragma once

#include <cstdint>

// Most elements an Array's element store, an arguments array built from a
// script-given "length" (apply) or an Array's "length" may reach. Script
// code asking for more gets RangeError "NoMessage" and nothing changes: a
// length of 4294967295 must never become a request for tens of gigabytes.
constexpr int64_t kJSElementLimit = int64_t(1) << 24;
