// Dates and times of game code.
//
// So far only what the built-in date variables read; the date built-ins
// and the time-zone setting come with the script standard library.
#pragma once

#include <ctime>

// The current time broken down, as local time (the default time zone).
struct tm Date_GetCurrentTm();
