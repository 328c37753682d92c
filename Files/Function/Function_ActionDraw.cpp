#include "Function/Function_ActionBodies.h"

#include "Base/ScriptValue.h"

void F_ActionDrawVariable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetScore(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionIfScore(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawScore(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionHighscoreShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionHighscoreClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetLife(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionIfLife(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawLife(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawLifeImages(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetHealth(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionIfHealth(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawHealth(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSetCaption(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartsystCreate(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartsystDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartsystClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeCreateOld(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeCreate(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeColor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeLife(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeSpeed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeGravity(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionParttypeSecondary(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartemitCreate(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartemitDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartemitBurst(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionPartemitStream(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawSprite(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawBackground(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawText(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawTextTransformed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawRectangle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawGradientHor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawGradientVert(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawEllipse(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawEllipseGradient(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawLine(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionDrawArrow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionColor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionFont(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionFullscreen(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionSnapshot(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ActionEffect(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
