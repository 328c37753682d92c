// Event handlers and the names of events.
#include "Code/Event.h"

#include <cstdio>

#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

SEventContext Event_Context = {-1, -1, -1};
int32_t Event_CurrentAction = 0;
int32_t Event_Depth = 0;
// Goes up when an event is destroyed or its code is replaced by a load, so whoever keeps an
// event's code pointer can compare counts to learn that it may be stale.
uint32_t Object_EventGeneration = 0;

namespace {

// Offset of the code index inside an action record.
constexpr uint32_t kActionCodeIndexOffset = 32;

// An event's code starts with the actions' relative flag clear; the flag
// the code found is put back after it.
class CRelativeClearedScope {
public:
    // Events can nest: each scope holds the value it found, so the inner event puts back the outer
    // event's flag, not a fixed false.
    CRelativeClearedScope() : m_relative(ActionRelative) { ActionRelative = false; }
    ~CRelativeClearedScope() { ActionRelative = m_relative; }
    CRelativeClearedScope(const CRelativeClearedScope&) = delete;
    CRelativeClearedScope& operator=(const CRelativeClearedScope&) = delete;

private:
    bool m_relative;
};

// Sizes include the terminating zero; snprintf cuts a longer text, so an asset name of any length
// cannot overrun the buffer.
constexpr int32_t kDescriptionSize = 512;
constexpr int32_t kKeyNameSize = 64;
const char* const kUnknown = "<unknown>";

// Names are string literals, so a pointer taken from a table stays valid for the whole run.
struct SNamedCode {
    int32_t code;
    const char* name;
};

// Digits, letters, keypad digits and function keys are absent here because kKeyRanges answers them
// first. No code is in both tables.
const SNamedCode kKeyNames[] = {
    {0, "<no key>"},      {1, "<any key>"},    {8, "<Backspace>"},  {9, "<Tab>"},        {13, "<Enter>"},
    {16, "<Shift>"},      {17, "<Ctrl>"},      {18, "<Alt>"},       {27, "<Escape>"},    {32, "<Space>"},
    {33, "<Page Up>"},    {34, "<Page Down>"}, {35, "<End>"},       {36, "<Home>"},      {37, "<Left>"},
    {38, "<Up>"},         {39, "<Right>"},     {40, "<Down>"},      {45, "<Insert>"},    {46, "<Delete>"},
    {106, "Keypad *"},    {107, "Keypad +"},   {109, "Keypad -"},   {110, "Keypad ."},   {111, "Keypad /"},
};

// Formatted key-name ranges: codes first to last print the format with
// code - bias (the character itself for "%c").
struct SKeyRange {
    // Both ends are inclusive.
    int32_t first;
    int32_t last;
    const char* format;
    // Code 100 lies in 96 to 105 with bias 96 and prints "Keypad-4"; code 112 with bias 111 prints
    // "F1". The "%c" rows need bias 0, since the key code is already the character.
    int32_t bias;
};

// The ranges do not overlap, so their order does not matter. Each format must take exactly one
// int, because Event_GetKeyName passes just that.
const SKeyRange kKeyRanges[] = {
    {48, 57, "%c-key", 0},
    {65, 90, "%c-key", 0},
    {96, 105, "Keypad-%d", 96},
    {112, 123, "F%d", 111},
};

// The numbering has gaps (12 to 15, 20, 29, 30, 35, 44 to 49, 59); a subtype in a gap is answered
// with kUnknown.
const SNamedCode kMouseNames[] = {
    {0, "Left Button"},          {1, "Right Button"},         {2, "Middle Button"},        {3, "No Button"},
    {4, "Left Pressed"},         {5, "Right Pressed"},        {6, "Middle Pressed"},       {7, "Left Released"},
    {8, "Right Released"},       {9, "Middle Released"},      {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},     {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},       {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"},
    {25, "Joystick 1 Button 5"}, {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},     {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},       {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"},
    {40, "Joystick 2 Button 5"}, {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},    {51, "Glob Right Button"},   {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"},  {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},  {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},     {61, "Mouse Wheel Down"},
};

// Numbered families start at a fixed base: user event n is 10 + n up to 25, and views 0 to 7 are
// 40 + n for outside and 50 + n for boundary.
const SNamedCode kOtherNames[] = {
    {0, "Outside Room"},       {1, "Intersect Boundary"}, {2, "Game Start"},         {3, "Game End"},
    {4, "Room Start"},         {5, "Room End"},           {6, "No More Lives"},      {7, "Animation End"},
    {8, "End Of Path"},        {9, "No More Health"},     {10, "User Defined 0"},    {11, "User Defined 1"},
    {12, "User Defined 2"},    {13, "User Defined 3"},    {14, "User Defined 4"},    {15, "User Defined 5"},
    {16, "User Defined 6"},    {17, "User Defined 7"},    {18, "User Defined 8"},    {19, "User Defined 9"},
    {20, "User Defined 10"},   {21, "User Defined 11"},   {22, "User Defined 12"},   {23, "User Defined 13"},
    {24, "User Defined 14"},   {25, "User Defined 15"},   {30, "Close Button"},      {40, "Outside View 0"},
    {41, "Outside View 1"},    {42, "Outside View 2"},    {43, "Outside View 3"},    {44, "Outside View 4"},
    {45, "Outside View 5"},    {46, "Outside View 6"},    {47, "Outside View 7"},    {50, "Boundary View 0"},
    {51, "Boundary View 1"},   {52, "Boundary View 2"},   {53, "Boundary View 3"},   {54, "Boundary View 4"},
    {55, "Boundary View 5"},   {56, "Boundary View 6"},   {57, "Boundary View 7"},   {58, "Animation Update"},
};

// These subtypes belong to EVENT_OTHER too, kept apart so that descriptions can give them their
// own prefix. 64 to 66 have no name.
const SNamedCode kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"},    {62, "HTTP"},           {63, "Dialog"},
    {67, "Cloud"},        {68, "Networking"},      {69, "Steam"},          {70, "Social"},
    {71, "Push"},         {72, "Save-Load"},       {73, "Audio Recording"}, {74, "Audio Playback"},
    {75, "System Event"},
};

// Linear search, first match wins. The array length is deduced, so a table can gain rows without a
// count to update, and the answer is never null.
template <size_t N>
const char* Lookup(const SNamedCode (&table)[N], int32_t code)
{
    for (const SNamedCode& entry : table)
        if (entry.code == code) return entry.name;
    return kUnknown;
}

// Three separate buffers, because texts are built from one another: a key description formats
// s_keyName into s_description, and a key short name formats it into s_shortName. Sharing one
// would make snprintf read the memory it writes. Each new text overwrites the previous one in its
// buffer, so a caller that keeps a text must copy it.
char s_description[kDescriptionSize];
char s_keyName[kKeyNameSize];
char s_shortName[kDescriptionSize];

// The description of the event kinds that join a fixed text to a name.
const char* DescribeNamed(const char* before, const char* name, const char* after)
{
    // No argument may point into s_description, as source and target would then overlap.
    snprintf(s_description, sizeof s_description, "%s%s%s", before, name, after);
    return s_description;
}

const char* ShortNamed(const char* before, const char* name)
{
    snprintf(s_shortName, sizeof s_shortName, "%s%s", before, name);
    return s_shortName;
}

const char* OtherOrAsyncName(int32_t subtype)
{
    // The threshold decides which table is asked; neither table falls back to the other.
    return subtype >= EVENT_OTHER_FIRST_ASYNC ? Event_GetAsyncEventName(subtype) : Event_GetOtherEventName(subtype);
}

const char* DescribeOther(int32_t subtype)
{
    if (subtype >= EVENT_OTHER_FIRST_ASYNC) {
        snprintf(s_description, sizeof s_description, "Async Event: %s", Event_GetAsyncEventName(subtype));
        return s_description;
    }
    return DescribeNamed("Other Event: ", Event_GetOtherEventName(subtype), "");
}

}  // namespace

// ============================================================= handlers ===

void* CEvent::operator new(size_t bytes) noexcept
{
    // Being noexcept, a null result makes the new expression yield null without running the
    // constructor. The file and line recorded are those of this line, not of the code creating the
    // event.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CEvent::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CEvent::~CEvent()
{
    // Raised even when the event holds no code.
    ++Object_EventGeneration;
    delete code;
}

bool CEvent::LoadFromChunk(CDataImage& image, uint32_t record, void* codeSpace)
{
    // The record starts with the action count, then the file offset of the first action. That
    // action alone supplies the code index; further actions are not read.
    const uint32_t actionCount = image.U32(record);
    // The offset word is read only when there is an action, so an empty event needs no second
    // word.
    const uint32_t firstAction = actionCount > 0 ? image.U32(record + 4) : 0;
    // The whole field range first, so the offset of the code index cannot
    // wrap; the code index is then read in place.
    const uint8_t* action = actionCount > 0 ? image.Bytes(firstAction, kActionCodeIndexOffset + 4) : nullptr;
    const int32_t codeIndex = action != nullptr ? int32_t(DataImage_Word(action + kActionCodeIndexOffset)) : 0;
    // Checked before anything changes: on failure the event keeps its earlier code and the
    // generation stays put.
    if (image.Failed()) return false;
    ++Object_EventGeneration;
    delete code;
    // Cleared at once, so the return for an event without actions leaves no dangling pointer. Such
    // an event loads successfully with null code.
    code = nullptr;
    if (actionCount == 0) return true;
    // Without codeSpace the code gets its own allocation; otherwise it is built in the caller's
    // storage, which must be large enough and aligned for a CCode and must outlive it.
    if (codeSpace == nullptr) {
        code = new CCode(codeIndex, 0);
        return true;
    }
    // The leading :: selects the global placement form, whatever operator new CCode may declare.
    code = ::new (codeSpace) CCode(codeIndex, 0);
    // Marks the code as living in the caller's storage rather than in an allocation of its own.
    code->inBlock = 1;
    return true;
}

void CEvent::Execute(CInstance* self, CInstance* other)
{
    // Declared first so that it is destroyed last: the flag is put back after the scratch value is
    // gone.
    CRelativeClearedScope relative;
    // Receives the code's result, which an event has no use for and drops on return.
    ScriptValue scratch;
    Code_Execute(self, other, code, &scratch);
}

void CEvent::Delete(CEvent* event)
{
    // Runs the destructor, which raises the generation; a null event is ignored.
    delete event;
}

// ================================================================ names ===

const char* Event_GetKeyName(int32_t keyCode)
{
    // Ranges go first, then the fixed names: 70 gives "F-key" from the buffer, 13 gives "<Enter>"
    // from the table, and 200 gives "<unknown>".
    for (const SKeyRange& range : kKeyRanges) {
        if (keyCode < range.first || keyCode > range.last) continue;
        snprintf(s_keyName, sizeof s_keyName, range.format, keyCode - range.bias);
        return s_keyName;
    }
    return Lookup(kKeyNames, keyCode);
}

const char* Event_GetMouseEventName(int32_t subtype)
{
    return Lookup(kMouseNames, subtype);
}

const char* Event_GetOtherEventName(int32_t subtype)
{
    return Lookup(kOtherNames, subtype);
}

const char* Event_GetAsyncEventName(int32_t subtype)
{
    return Lookup(kAsyncNames, subtype);
}

const char* Event_GetDescription(int32_t type, int32_t subtype)
{
    // Cases that break have filled s_description, returned at the end; the others return a literal
    // or the buffer filled by a helper.
    switch (type) {
    case EVENT_CREATE: return "Create Event";
    case EVENT_DESTROY: return "Destroy Event";
    case EVENT_ALARM: snprintf(s_description, sizeof s_description, "Alarm Event for alarm %d", subtype); break;
    case EVENT_STEP: snprintf(s_description, sizeof s_description, " Step Event%d", subtype); break;
    case EVENT_COLLISION: return DescribeNamed("Collision Event with ", Asset_GetName(ASSET_OBJECT, subtype), "");
    case EVENT_KEYBOARD: return DescribeNamed("Keyboard Event for ", Event_GetKeyName(subtype), " Key");
    case EVENT_MOUSE: return DescribeNamed("Mouse Event for ", Event_GetMouseEventName(subtype), "");
    case EVENT_OTHER: return DescribeOther(subtype);
    case EVENT_DRAW: return "Draw Event";
    case EVENT_KEY_PRESS: return DescribeNamed("Key Press Event for ", Event_GetKeyName(subtype), " Key");
    case EVENT_KEY_RELEASE: return DescribeNamed("Key Release Event for ", Event_GetKeyName(subtype), " Key");
    case EVENT_PRE_CREATE: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return s_description;
}

const char* Event_GetStepKindName(int32_t kind)
{
    // Any other kind gives an empty text rather than kUnknown, so the short name of such a step is
    // plain "Step", while kind 1 gives "BeginStep".
    switch (kind) {
    case 1: return "Begin";
    case 2: return "End";
    default: return "";
    }
}

const char* Event_GetShortName(int32_t type, int32_t subtype)
{
    switch (type) {
    case EVENT_CREATE: return "Create";
    case EVENT_DESTROY: return "Destroy";
    case EVENT_ALARM: snprintf(s_shortName, sizeof s_shortName, "Alarm %d", subtype); return s_shortName;
    case EVENT_STEP: return ShortNamed(Event_GetStepKindName(subtype), "Step");
    case EVENT_COLLISION: return Asset_GetName(ASSET_OBJECT, subtype);
    // Handed on without a copy, so the text may sit in s_keyName and change with the next key
    // name, including one made for a description.
    case EVENT_KEYBOARD: return Event_GetKeyName(subtype);
    case EVENT_MOUSE: return Event_GetMouseEventName(subtype);
    case EVENT_OTHER: return OtherOrAsyncName(subtype);
    case EVENT_DRAW: return "Draw";
    // The prefix tells the three key events apart: key 112 is "F1" when held, "press F1" and
    // "release F1" otherwise.
    case EVENT_KEY_PRESS: return ShortNamed("press ", Event_GetKeyName(subtype));
    case EVENT_KEY_RELEASE: return ShortNamed("release ", Event_GetKeyName(subtype));
    case EVENT_PRE_CREATE: return "PreCreate";
    default: return "<Unknown Event>";
    }
}
