// The action built-ins of the game-wide values (score, lives, health and
// their captions), of the action particle system and its slots, and of
// drawing. Every body is registered through ZQBuiltin with its count
// (Function_Action.cpp), so it is given at least the arguments it reads
// and self is a game instance or null. A body reads all its arguments
// before it changes anything and changes nothing when one was rejected.
#include "Function/Function_ActionBodies.h"
#include "Function/Function_ActionDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Action.h"
#include "Function/Function_HighScore.h"
#include "Function/Function_String.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "IO/HighScore.h"
#include "Particle/Effect.h"
#include "Particle/Particle_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"

int32_t ActionParticleSystem = -1;
int32_t ActionParticleTypes[kActionParticleSlots];
int32_t ActionParticleEmitters[kActionParticleSlots];

void ActionParticles_Reset()
{
    ActionParticleSystem = -1;
    std::fill(std::begin(ActionParticleTypes), std::end(ActionParticleTypes), -1);
    std::fill(std::begin(ActionParticleEmitters), std::end(ActionParticleEmitters), -1);
}

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
// The caption text starts in a block of this size and grows as it needs.
constexpr int32_t kCaptionStartSize = 16;
// Line separation and wrap width of Text_Draw that mean "the default".
constexpr int32_t kTextDefault = -1;
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;
// Half the side of the square the high-score table is drawn in.
constexpr int32_t kHighScoreHalfSide = 100;
// Image indices beyond this name frames by wrapping all the same; the
// bound keeps the conversion to an integer defined.
constexpr float kImageIndexLimit = 2.0e9f;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// A position of an action: offset by self's position when the relative
// flag is set and there is a calling instance.
void OffsetBySelf(const CInstance* self, float* x, float* y)
{
    if (!ActionRelative || self == nullptr) return;
    *x += self->x;
    *y += self->y;
}

// Arguments 0 to 3 as two corners, both offset.
struct SCorners {
    float x1, y1, x2, y2;
};

SCorners ReadCorners(const CInstance* self, const ScriptValue* args)
{
    SCorners c{ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2), ZQGetFloat(args, 3)};
    OffsetBySelf(self, &c.x1, &c.y1);
    OffsetBySelf(self, &c.x2, &c.y2);
    return c;
}

int32_t RoomWidth() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->width : 0; }

int32_t RoomHeight() { return Run_CurrentRoom != nullptr ? Run_CurrentRoom->height : 0; }

// The value's text form in a new memory-manager block; null when no
// memory was left. Text_Draw turns '#' into line breaks itself (older
// format), so no action converts them first: a second pass would turn an
// escaped "\#" into a break as well.
char* ValueText(const ScriptValue* value)
{
    return Graphics_ValueToText(value, kCaptionStartSize);
}

void DrawText(char* text, float x, float y)
{
    if (text == nullptr) return;
    Text_Draw(text, kTextDefault, kTextDefault, x, y);
    MemoryManager_Free(text);
}

// ================================================ score, lives and health

// Integer score and lives wrap as 32-bit values when a relative change
// overflows them rather than leave the range.
int32_t AddWrapping(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Crossing from above 0 to 0 or below (NaN counts as below) runs the event
// once on every active instance; staying at or below 0 runs nothing.
template <typename T>
void SetCrossingZero(T* field, T value, int32_t subtype)
{
    const T before = *field;
    *field = value;
    if (before > 0 && !(value > 0)) Event_PerformAll(EVENT_OTHER, subtype);
}

// 1: current < value; 2: current > value; any other: equal.
template <typename T>
void Compare(ScriptValue* result, T current, T value, int32_t operation)
{
    const bool holds = operation == 1 ? current < value : operation == 2 ? current > value : current == value;
    SetReal(result, holds ? 1.0 : 0.0);
}

template <int32_t* Field>
void IfInteger(ScriptValue* result, ScriptValue* args)
{
    const int32_t value = ZQGetInt32(args, 0);
    const int32_t operation = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) Compare(result, *Field, value, operation);
}

// The caption's text (argument 2) followed at once by the value, at
// (x, y).
void DrawCaptionValue(const CInstance* self, const ScriptValue* args, int32_t value)
{
    float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    if (ZQArgumentsRejected()) return;
    OffsetBySelf(self, &x, &y);
    char* caption = ValueText(&args[2]);
    if (caption == nullptr) return;
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    char* text = String_Concat(caption, number);
    MemoryManager_Free(caption);
    DrawText(text, x, y);
}

// The caption of a display: a new string of the argument's text, which
// replaces (and releases) the old one.
void ReplaceCaption(RefCountedString** caption, const char* text)
{
    auto* record = new RefCountedString{String_Duplicate(text), 1, text != nullptr ? int32_t(strlen(text)) : 0};
    if (record == nullptr) return;
    RefCountedString::Release(*caption);
    *caption = record;
}

// ----------------------------------------------------------- health bar

// The colours of the back choices 1 to 16 and, in the same order, of the
// bar choices 2 to 17 (one colour for low, middle and high); colours
// 0xBBGGRR. Back choice 0 draws no back; choices outside the table are
// black.
constexpr uint32_t kChoiceColours[] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                       0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                       0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
constexpr int32_t kBackFirst = 1;
constexpr int32_t kBarFirst = 2;

uint32_t ChoiceColour(int32_t choice, int32_t first)
{
    const int32_t at = choice - first;
    return at >= 0 && at < int32_t(std::size(kChoiceColours)) ? kChoiceColours[at] : 0x000000;
}

// Low, middle and high: red, yellow, green for choice 0, a grey ramp for 1.
struct SBarColours {
    uint32_t low, middle, high;
};

SBarColours BarColours(int32_t choice)
{
    if (choice == 0) return {0x0000FF, 0x00FFFF, 0x00FF00};
    if (choice == 1) return {0x000000, 0x808080, 0xFFFFFF};
    const uint32_t colour = ChoiceColour(choice, kBarFirst);
    return {colour, colour, colour};
}

// ============================================================ particles
// A slot argument outside 0 to 15 names no slot, and the action then does
// nothing. The actions that make something make the action system first.

bool IsSlot(int32_t slot)
{
    return uint32_t(slot) < uint32_t(kActionParticleSlots);
}

int32_t EnsureSystem()
{
    if (!ParticleSystem_Exists(ActionParticleSystem)) ActionParticleSystem = ParticleSystem_Create(-1, true);
    return ActionParticleSystem;
}

// The slot's particle type, -1 when it holds none that lives.
int32_t AssignedType(int32_t slot)
{
    return ParticleType_Exists(ActionParticleTypes[slot]) ? ActionParticleTypes[slot] : -1;
}

// The slot's emitter, -1 when it holds none of the action system.
int32_t AssignedEmitter(int32_t slot)
{
    const int32_t emitter = ActionParticleEmitters[slot];
    return ParticleEmitter_Exists(ActionParticleSystem, emitter) ? emitter : -1;
}

// The type of the slot in argument 0, made when unassigned. Read it after
// every other argument: -1, with nothing made, when one was rejected or
// the slot is none.
int32_t TypeOfSlot(const ScriptValue* args)
{
    const int32_t slot = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected() || !IsSlot(slot) || EnsureSystem() < 0) return -1;
    if (AssignedType(slot) < 0) ActionParticleTypes[slot] = ParticleType_Create();
    return ActionParticleTypes[slot];
}

// Argument `index` as a slot that names another type (secondary
// particles, the type emitted): false when it is no slot; else its type,
// -1 when unassigned.
bool ReadTypeSlot(const ScriptValue* args, int32_t index, int32_t* type)
{
    const int32_t slot = ZQGetInt32(args, index);
    if (!IsSlot(slot)) return false;
    *type = AssignedType(slot);
    return true;
}

using TEmit = void (*)(int32_t system, int32_t emitter, int32_t type, int32_t number);

// (emitter slot, type slot, number): an emitter slot never created (or
// whose emitter is gone) is refused with the report.
void Emit(ScriptValue* args, TEmit emit)
{
    const int32_t slot = ZQGetInt32(args, 0);
    const int32_t number = ZQGetInt32(args, 2);
    int32_t type = -1;
    if (!IsSlot(slot) || !ReadTypeSlot(args, 1, &type) || ZQArgumentsRejected()) return;
    const int32_t emitter = AssignedEmitter(slot);
    if (emitter < 0) {
        Error_ShowRuntime("The particle emitter must first be created.", false);
        return;
    }
    emit(ActionParticleSystem, emitter, type, number);
}

// ============================================================== drawing

// Self's image index as a frame, truncated toward zero; 0 without self.
int32_t SelfFrame(const CInstance* self)
{
    if (self == nullptr || std::isnan(self->image_index)) return 0;
    return int32_t(std::clamp(std::trunc(self->image_index), -kImageIndexLimit, kImageIndexLimit));
}

template <bool Transformed>
void DrawTextAction(CInstance* self, ScriptValue* args)
{
    float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const float xscale = Transformed ? ZQGetFloat(args, 3) : 1.0f;
    const float yscale = Transformed ? ZQGetFloat(args, 4) : 1.0f;
    const float angle = Transformed ? ZQGetFloat(args, 5) : 0.0f;
    if (ZQArgumentsRejected()) return;
    OffsetBySelf(self, &x, &y);
    char* text = ValueText(&args[0]);
    if (text == nullptr) return;
    if (Transformed)
        Text_DrawTransformed(text, kTextDefault, kTextDefault, x, y, xscale, yscale, angle);
    else
        Text_Draw(text, kTextDefault, kTextDefault, x, y);
    MemoryManager_Free(text);
}

// Two corners and two colours: a filled gradient rectangle (corner colours
// from the order given) or ellipse.
enum class EGradient { kHorizontal, kVertical, kEllipse };

template <EGradient Kind>
void DrawGradient(CInstance* self, ScriptValue* args)
{
    const SCorners c = ReadCorners(self, args);
    const uint32_t c1 = ZQGetUint32(args, 4), c2 = ZQGetUint32(args, 5);
    if (ZQArgumentsRejected()) return;
    if constexpr (Kind == EGradient::kHorizontal)
        Graphics_DrawRectangleColour(c1, c2, c2, c1, false, c.x1, c.y1, c.x2, c.y2);
    else if constexpr (Kind == EGradient::kVertical)
        Graphics_DrawRectangleColour(c1, c1, c2, c2, false, c.x1, c.y1, c.x2, c.y2);
    else
        Graphics_DrawEllipseColour(c1, c2, false, c.x1, c.y1, c.x2, c.y2);
}

}  // namespace

// ================================================ score, lives and health

void F_ActionSetScore(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t value = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Run_Score = ActionRelative ? AddWrapping(Run_Score, value) : value;
}

void F_ActionIfScore(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IfInteger<&Run_Score>(result, args);
}

void F_ActionDrawScore(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawCaptionValue(self, args, Run_Score);
}

// The arguments are those of the table dialog of other platforms; here the
// table is drawn in a square of 200 about the room's centre.
void F_ActionHighscoreShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const int32_t cx = RoomWidth() / 2, cy = RoomHeight() / 2;
    HighScore_Draw(cx - kHighScoreHalfSide, cy - kHighScoreHalfSide, cx + kHighScoreHalfSide,
                   cy + kHighScoreHalfSide);
}

void F_ActionHighscoreClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    HighScore_Clear();
}

void F_ActionSetLife(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t value = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    SetCrossingZero(&Run_Lives, ActionRelative ? AddWrapping(Run_Lives, value) : value, kEventNoMoreLives);
}

void F_ActionIfLife(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    IfInteger<&Run_Lives>(result, args);
}

void F_ActionDrawLife(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawCaptionValue(self, args, Run_Lives);
}

void F_ActionDrawLifeImages(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    CSprite* sprite = Sprite_Get(ZQGetInt32(args, 2));
    if (ZQArgumentsRejected() || sprite == nullptr) return;
    OffsetBySelf(self, &x, &y);
    for (int32_t i = 0; i < Run_Lives; ++i)
        SpriteDraw(sprite, 0, kWhite, x + float(i) * float(sprite->width), y, 1.0f, 1.0f, 0.0f, 1.0f);
}

void F_ActionSetHealth(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double value = ZQGetReal(args, 0);
    if (ZQArgumentsRejected()) return;
    SetCrossingZero(&Run_Health, ActionRelative ? Run_Health + value : value, kEventNoMoreHealth);
}

void F_ActionIfHealth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double value = ZQGetReal(args, 0);
    const int32_t operation = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) Compare(result, Run_Health, value, operation);
}

// Left to right with a border; the back only for a choice read as true,
// so choice 0 draws none.
void F_ActionDrawHealth(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const SCorners c = ReadCorners(self, args);
    const bool showBack = ZQGetBool(args, 4);
    const int32_t back = ZQGetInt32(args, 4), bar = ZQGetInt32(args, 5);
    if (ZQArgumentsRejected()) return;
    const SBarColours colours = BarColours(bar);
    Graphics_DrawHealthBar(ChoiceColour(back, kBackFirst), colours.low, colours.middle, colours.high, 0, showBack,
                           c.x1, c.y1, c.x2, c.y2, float(Run_Health), true);
}

void F_ActionSetCaption(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const bool score = ZQGetBool(args, 0), lives = ZQGetBool(args, 2), health = ZQGetBool(args, 4);
    const char* captions[] = {ZQGetString(args, 1), ZQGetString(args, 3), ZQGetString(args, 5)};
    if (ZQArgumentsRejected()) return;
    Run_ShowScore = score;
    Run_ShowLives = lives;
    Run_ShowHealth = health;
    ReplaceCaption(&Run_CaptionScore, captions[0]);
    ReplaceCaption(&Run_CaptionLives, captions[1]);
    ReplaceCaption(&Run_CaptionHealth, captions[2]);
    Run_ShowScoreAssigned = true;
}

// ============================================================ particles

// The particle types stay: only the slots forget them.
void F_ActionPartsystCreate(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float depth = ZQGetFloat(args, 0);
    if (ZQArgumentsRejected()) return;
    const int32_t system = EnsureSystem();
    ParticleSystem_Clear(system);
    ParticleSystem_SetDepth(system, depth);
    ActionParticles_Reset();
    ActionParticleSystem = system;
}

void F_ActionPartsystDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ParticleSystem_Destroy(ActionParticleSystem);
    ActionParticleSystem = -1;
}

void F_ActionPartsystClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ParticleSystem_ClearParticles(ActionParticleSystem);
}

void F_ActionParttypeCreateOld(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t shape = ZQGetInt32(args, 1);
    const float sizeMin = ZQGetFloat(args, 2), sizeMax = ZQGetFloat(args, 3);
    const uint32_t c1 = ZQGetUint32(args, 4), c2 = ZQGetUint32(args, 5);
    const int32_t type = TypeOfSlot(args);
    if (type < 0) return;
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, sizeMin, sizeMax, 0.0f, 0.0f);
    ParticleType_SetColour2(type, c1, c2);
}

void F_ActionParttypeCreate(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t shape = ZQGetInt32(args, 1), sprite = ZQGetInt32(args, 2);
    const float sizeMin = ZQGetFloat(args, 3), sizeMax = ZQGetFloat(args, 4), increase = ZQGetFloat(args, 5);
    const int32_t type = TypeOfSlot(args);
    if (type < 0) return;
    ParticleType_SetShape(type, shape);
    ParticleType_SetSprite(type, sprite, true, false, false);
    ParticleType_SetSize(type, sizeMin, sizeMax, increase, 0.0f);
}

// Changing: a fade from color1 to color2; otherwise each particle a random
// mix of the two.
void F_ActionParttypeColor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const bool changing = ZQGetInt32(args, 1) != 0;
    const uint32_t c1 = ZQGetUint32(args, 2), c2 = ZQGetUint32(args, 3);
    const float alpha1 = ZQGetFloat(args, 4), alpha2 = ZQGetFloat(args, 5);
    const int32_t type = TypeOfSlot(args);
    if (type < 0) return;
    if (changing)
        ParticleType_SetColour2(type, c1, c2);
    else
        ParticleType_SetColourMix(type, c1, c2);
    ParticleType_SetAlpha2(type, alpha1, alpha2);
}

void F_ActionParttypeLife(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t lifeMin = ZQGetInt32(args, 1), lifeMax = ZQGetInt32(args, 2);
    const int32_t type = TypeOfSlot(args);
    if (type >= 0) ParticleType_SetLife(type, lifeMin, lifeMax);
}

// Friction is a falling speed.
void F_ActionParttypeSpeed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float speedMin = ZQGetFloat(args, 1), speedMax = ZQGetFloat(args, 2);
    const float dirMin = ZQGetFloat(args, 3), dirMax = ZQGetFloat(args, 4), friction = ZQGetFloat(args, 5);
    const int32_t type = TypeOfSlot(args);
    if (type < 0) return;
    ParticleType_SetSpeed(type, speedMin, speedMax, -friction, 0.0f);
    ParticleType_SetDirection(type, dirMin, dirMax, 0.0f, 0.0f);
}

void F_ActionParttypeGravity(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float amount = ZQGetFloat(args, 1), direction = ZQGetFloat(args, 2);
    const int32_t type = TypeOfSlot(args);
    if (type >= 0) ParticleType_SetGravity(type, amount, direction);
}

void F_ActionParttypeSecondary(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    int32_t stepType = -1, deathType = -1;
    const bool slots = ReadTypeSlot(args, 1, &stepType) && ReadTypeSlot(args, 3, &deathType);
    const int32_t stepNumber = ZQGetInt32(args, 2), deathNumber = ZQGetInt32(args, 4);
    if (!slots) return;
    const int32_t type = TypeOfSlot(args);
    if (type < 0) return;
    ParticleType_SetStep(type, stepNumber, stepType);
    ParticleType_SetDeath(type, deathNumber, deathType);
}

void F_ActionPartemitCreate(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t slot = ZQGetInt32(args, 0), shape = ZQGetInt32(args, 1);
    const float xmin = ZQGetFloat(args, 2), xmax = ZQGetFloat(args, 3);
    const float ymin = ZQGetFloat(args, 4), ymax = ZQGetFloat(args, 5);
    if (ZQArgumentsRejected() || !IsSlot(slot)) return;
    const int32_t system = EnsureSystem();
    if (AssignedEmitter(slot) < 0) ActionParticleEmitters[slot] = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, ActionParticleEmitters[slot], shape, PS_DISTR_LINEAR, xmin, xmax, ymin, ymax);
}

// The slot forgets the emitter, so that a later create makes a new one
// rather than address the destroyed index, which another emitter may own.
void F_ActionPartemitDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t slot = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected() || !IsSlot(slot)) return;
    const int32_t emitter = AssignedEmitter(slot);
    if (emitter >= 0) ParticleEmitter_Destroy(ActionParticleSystem, emitter);
    ActionParticleEmitters[slot] = -1;
}

void F_ActionPartemitBurst(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Emit(args, ParticleEmitter_Burst);
}

void F_ActionPartemitStream(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Emit(args, ParticleEmitter_SetStream);
}

// ============================================================== drawing

// The string() form.
void F_ActionDrawVariable(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    if (ZQArgumentsRejected()) return;
    OffsetBySelf(self, &x, &y);
    DrawText(Fast_StringFromValue(&args[0]), x, y);
}

void F_ActionDrawSprite(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const int32_t subimage = ZQGetInt32(args, 3);
    if (ZQArgumentsRejected()) return;
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        Error_ShowRuntime("Trying to draw a non-existing sprite.", false);
        return;
    }
    OffsetBySelf(self, &x, &y);
    SpriteDraw(sprite, subimage < 0 ? SelfFrame(self) : subimage, kWhite, x, y, 1.0f, 1.0f, 0.0f, 1.0f);
}

void F_ActionDrawBackground(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const bool tiled = ZQGetInt32(args, 3) > 0;
    if (ZQArgumentsRejected()) return;
    CBackground* background = Background_Get(index);
    if (background == nullptr) {
        Error_ShowRuntime("Trying to draw a non-existing background.", false);
        return;
    }
    OffsetBySelf(self, &x, &y);
    background->DrawTiled(tiled, tiled, x, y, 1.0f, 1.0f, kWhite, 1.0f);
}

void F_ActionDrawText(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawTextAction<false>(self, args);
}

void F_ActionDrawTextTransformed(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawTextAction<true>(self, args);
}

// Argument 4 is the choice "outline" (above 0) or "filled".
void F_ActionDrawRectangle(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const SCorners c = ReadCorners(self, args);
    const bool outline = ZQGetInt32(args, 4) > 0;
    if (!ZQArgumentsRejected()) Graphics_DrawRectangle(outline, c.x1, c.y1, c.x2, c.y2);
}

void F_ActionDrawGradientHor(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawGradient<EGradient::kHorizontal>(self, args);
}

void F_ActionDrawGradientVert(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawGradient<EGradient::kVertical>(self, args);
}

void F_ActionDrawEllipse(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const SCorners c = ReadCorners(self, args);
    const bool outline = ZQGetBool(args, 4);
    if (!ZQArgumentsRejected()) Graphics_DrawEllipse(outline, c.x1, c.y1, c.x2, c.y2);
}

void F_ActionDrawEllipseGradient(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    DrawGradient<EGradient::kEllipse>(self, args);
}

void F_ActionDrawLine(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const SCorners c = ReadCorners(self, args);
    if (!ZQArgumentsRejected()) Graphics_DrawLine(c.x1, c.y1, c.x2, c.y2);
}

void F_ActionDrawArrow(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const SCorners c = ReadCorners(self, args);
    const float tip = ZQGetFloat(args, 4);
    if (!ZQArgumentsRejected()) Graphics_DrawArrow(c.x1, c.y1, c.x2, c.y2, tip);
}

void F_ActionColor(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const uint32_t colour = ZQGetUint32(args, 0);
    if (!ZQArgumentsRejected()) Graphics_SetDrawColour(colour);
}

void F_ActionFont(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t font = ZQGetInt32(args, 0), align = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    Text_SetFont(font);
    Text_SetHAlign(align);
}

void Fast_ActionFullscreen(int32_t choice)
{
    Window_SetFullscreen(choice == 1 ? false : choice == 2 ? true : !Window_GetFullscreen());
}

void F_ActionFullscreen(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t choice = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Fast_ActionFullscreen(choice);
}

void F_ActionSnapshot(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* fileName = ZQGetString(args, 0);
    if (!ZQArgumentsRejected()) Command_SaveScreen(fileName);
}

// Argument 5 true: below the instances.
void F_ActionEffect(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t kind = ZQGetInt32(args, 0);
    float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const int32_t size = ZQGetInt32(args, 3);
    const uint32_t colour = ZQGetUint32(args, 4);
    const bool below = ZQGetBool(args, 5);
    if (ZQArgumentsRejected()) return;
    OffsetBySelf(self, &x, &y);
    Effect_Create(below, kind, size, colour, x, y);
}
