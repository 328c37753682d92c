// Grid-less steering towards a goal point, one step per call. The linear
// planner walks straight at the goal and stops in front of an obstacle; the
// potential planner walks at the goal but turns aside, trying directions
// ever further from the goal direction, when the way ahead is not free.
// Each has a step form, which moves the instance, and a path form, which
// simulates the steps from the instance's position into a path and puts
// the instance back.
//
// Obstacles: a target of kInstanceTargetAll means any live instance (with
// checkall) or any live solid one (without); any other target means an
// instance of that target (Collision_PlaceMeeting).
//
// Directions are degrees counter-clockwise with y growing downwards. Moves
// go through CInstance::SetPosition and turns through
// CInstance::SetDirection, which wraps into 0..360.
//
// Main thread only. The potential settings are the only state kept
// between calls.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// The potential planner's settings.
struct SPotentialSettings {
    float maxrot;   // largest turn from the current direction one step makes
    float rotstep;  // added to the deviation from the goal direction per try
    float ahead;    // steps ahead of the instance the look-ahead point lies
    bool onspot;    // with no direction free, turn on the spot by maxrot
};

constexpr SPotentialSettings kPotentialDefaults = {30.0f, 10.0f, 3.0f, true};
// Speed of every point a path form records.
constexpr float kMotionPathSpeed = 100.0f;
// Unchanged path lengths after which the potential path is stuck.
constexpr int32_t kPotentialStuckLimit = 100;
// Steps a path form simulates at most before it gives up: a goal far away
// for the step size would otherwise keep the game in one call for good.
constexpr int32_t kMotionPlanMaxSteps = 10000;

// Each number is kept at 1 or more; onspot as given. They persist for the
// rest of the game.
void Motion_SetPotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);
const SPotentialSettings& Motion_GetPotentialSettings();
// Back to kPotentialDefaults.
void Motion_ResetPotentialSettings();

// 0 points right, 90 up; (0, 0) gives 0.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// Both directions brought into [0, 360); the smaller angle between them,
// in [0, 180].
float Motion_AngleDifference(float a, float b);
// Whether the instance standing at (x, y) would meet no obstacle.
bool Motion_IsFree(CInstance* instance, int32_t target, bool checkall, float x, float y);

// One step of stepsize straight at the goal, onto it when it is that
// near; no move when the new place is not free. True when the goal was
// reached or is within the step, moved or not.
bool Motion_LinearStep(CInstance* instance, int32_t target, bool checkall, float xgoal, float ygoal, float stepsize);
// One step in the free direction nearest the goal direction within maxrot
// of the current one, else a turn on the spot; true only at the goal or
// within one step of it (moving onto it when it is free).
bool Motion_PotentialStep(CInstance* instance, int32_t target, bool checkall, float xgoal, float ygoal,
                          float stepsize);
// A step in direction d when it turns no more than maxrot and both the
// look-ahead point and the step point are free.
bool Motion_TryDirection(CInstance* instance, int32_t target, bool checkall, float d, float stepsize);

// The path forms: the path becomes the instance's position and the place
// after every step, straight and open at speed 100, ending at the goal
// when it is reached; the points stay whatever the result. The linear one
// fails when a step does not move; the potential one when the path grows
// past factor × the straight distance, or its length stays the same
// kPotentialStuckLimit times more. Both fail at once for a null path, a
// step size not above 0, or (potential) a factor below 1, and after
// kMotionPlanMaxSteps steps. The instance's position and direction are
// put back.
bool Motion_LinearPath(CInstance* instance, CPath* path, int32_t target, bool checkall, float xgoal, float ygoal,
                       float stepsize);
bool Motion_PotentialPath(CInstance* instance, CPath* path, int32_t target, bool checkall, float xgoal, float ygoal,
                          float stepsize, float factor);
