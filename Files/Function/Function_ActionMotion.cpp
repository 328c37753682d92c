#include "Function/Function_ActionBodies.h"

#include "Base/ScriptValue.h"

void F_ActionSetSprite(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetRelative(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionMove(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetMotion(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetHspeed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetVspeed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetGravity(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetFriction(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionMovePoint(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionMoveTo(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionMoveStart(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionMoveRandom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSnap(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionWrap(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionReverseXdir(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionReverseYdir(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionMoveContact(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionBounce(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPath(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPathEnd(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPathPosition(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPathSpeed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionLinearStep(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPotentialStep(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionKillObject(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionCreateObject(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionCreateObjectMotion(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionCreateObjectRandom(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionChangeObject(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionKillPosition(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSpriteSet(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSpriteTransform(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSpriteColor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
