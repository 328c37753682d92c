// The gesture settings built-ins (gesture_*): the times, distances, speeds
// and angles the touch recognisers read every frame, set in seconds,
// inches and degrees.
#pragma once

#include <cstdint>

// Adds the eleven setters, then the eleven getters, to the built-in table;
// the interaction registration calls it for data files of the newer format.
void InitGestureFunctions();

// A setter's seconds as whole microseconds, truncated toward zero and held
// to the 64-bit range; NaN gives 0.
int64_t Gesture_SecondsToMicroseconds(double seconds);
