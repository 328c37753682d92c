// What the level's objects share: effects played only while `sounds` is
// above 0, the difficulty term that shortens enemy timers as the score
// grows, reaching built-in variables of other instances, the pay of a hit,
// and the trophies that a unit writes to the save file and marks in
// `award` at once. Main thread only, inside the frame step.
#pragma once

#include <cstdint>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "game/GameReferences.h"

class CInstance;

// Object indices the level's units name.
enum EGameLevelObject : int32_t {
    kLevelPlayer = 1,
    kLevelBlast = 2,
    kLevelRocket = 3,
    kLevelRhino = 4,
    kLevelEnemy = 6,
    kLevelEnemyShot = 7,
    kLevelBoss = 8,
    kLevelVorle = 9,
    kLevelDirectShot = 14,
    kLevelShot = 15,
    kLevelShipParent = 16,
    kLevelWall = 21,
    kLevelSpawner = 28,
    kLevelHud = 29,
    kLevelHitEffect = 48,
};

constexpr int32_t kLevelMenuRoom = 2;

// lcl_Script_audio_play_sound_2(sound, 1, 0, name) while `sounds` > 0.
void Level_PlayEffect(CInstance* self, CInstance* other, int32_t sound, const char* name);

// ceil((100000 + 3 × score) / 100000): 1 at a score of 0, 2 from 1 to
// 33,333, and one more for every further 33,333 points.
double Level_Difficulty(CInstance* self, CInstance* other);
// base - the difficulty term, never below 10.
double Level_Interval(CInstance* self, CInstance* other, double base);

// A built-in variable of the target's first live instance (undefined when
// none), and written on every one of its instances.
ScriptValue Level_ReadOn(int32_t target, EGameBuiltinVar variable, int32_t index = kArrayNoIndex);
void Level_WriteOn(int32_t target, EGameBuiltinVar variable, double value, int32_t index = kArrayNoIndex);

// Destroys self, or the other instance of a collision, with Destroy events.
void Level_DestroySelf(CInstance* self, CInstance* other);
void Level_DestroyOther(CInstance* self, CInstance* other);
// Destroys every instance of an object and its children, with events.
void Level_DestroyAll(CInstance* self, CInstance* other, int32_t object);

// score += points, rage += 0.1, combo += 1: what every hit on an enemy
// pays.
void Level_PayHit(CInstance* self, double points);

// "Trophy"/number = 1 saved and award[number] = 1.
void Level_AwardTrophy(CInstance* self, CInstance* other, int32_t number);
// Element n of `award` equals 0 / is above 0.5.
bool Level_AwardEquals0(int32_t number);
bool Level_AwardSet(int32_t number);

// The slot variable += 1 on every instance of the target, read from its
// first.
void Level_CountOn(int32_t target, EGameVar slot);

// `score` of self beats the stored best.
bool Level_ScoreBeats(CInstance* self, EGameVar best);
