// The gesture settings built-ins (gesture_*): the distances, times and
// angles the touch recognisers read every frame.
//
// So far only the registration that the interaction module calls for data
// files of the newer format; the built-ins come with the gesture settings.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitGestureFunctions();
