/*
 * Keeps a fixed array of on-screen buttons that stand for a key or a mouse button, fills it from
 * ini sections or a saved block, and draws the shown ones as white rectangles. A slot with flags 0
 * is free, and the lookups report no slots until the table is made. Sections read before then wait
 * in a second array, which is moved into the table when it is made. A saved block is first read
 * into a staging record and replaces the live table only in a separate step.
 */
#include "IO/IO_VirtualKeys.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Buffer/SaveFields.h"
#include "Code/Code_Constant.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Room/Room_Draw.h"
#include "Support/IniFile.h"

namespace {

// The table is fixed storage: "made" only says whether it exists, so
// making it can never fail.
IO_VirtualButton s_buttons[kIOVirtualButtons];
bool s_made = false;

// The buttons options.ini gave before the table was made, in section order.
IO_VirtualButton s_pending[kIOVirtualButtons];
int32_t s_pendingCount = 0;

void FreeSlot(int32_t n)
{
    s_buttons[n] = IO_VirtualButton{};
    s_buttons[n].id = int16_t(n);
}

void TakeSlot(const IO_VirtualButton& button)
{
    IO_VirtualButton* slot = IO_FindFreeVirtualButton();
    // With the table full there is no free slot, and the button is dropped without a report.
    if (slot == nullptr) return;
    // The copy below overwrites the id too, and a button read from a section was given none, so
    // the slot's own id is put back afterwards.
    const int16_t id = slot->id;
    *slot = button;
    slot->id = id;
}

// The low 8 bits of a named constant's value; 0 when no constant has the
// name.
int32_t ConstantByte(const char* name)
{
    ScriptValue* value = Code_Constant_Find(name);
    return value != nullptr ? ScriptValue_ToInt32(value) & 0xFF : 0;
}

// One "IO_BUTTON_<i>" section as a button in use, not shown.
IO_VirtualButton ReadButtonSection(const IniFile* ini, int32_t i)
{
    char section[32];
    snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    IO_VirtualButton button{};
    button.flags = kIOVirtualButtonInUse;
    button.x = ini->ReadInt(section, "X", 0);
    button.y = ini->ReadInt(section, "Y", 0);
    button.w = ini->ReadInt(section, "W", 0);
    button.h = ini->ReadInt(section, "H", 0);
    button.u = ini->ReadInt(section, "U", 0);
    button.v = ini->ReadInt(section, "V", 0);
    // Added as unsigned, since a signed sum that overflows is undefined while this one wraps. X
    // 100 and W 50 give a right edge of 150.
    button.right = int32_t(uint32_t(button.x) + uint32_t(button.w));
    button.bottom = int32_t(uint32_t(button.y) + uint32_t(button.h));
    button.key = IO_ParseKeyName(ini->ReadString(section, "KEY", nullptr));
    button.button = IO_ParseMouseButtonName(ini->ReadString(section, "BUTTON", nullptr));
    return button;
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// GUI space to window pixels through the GUI's own transform (the GUI
// size, or the application surface's, or the window's, spread over the
// letterbox or as the game maximised it), the mapping whose inverse the
// hit test reads: a button is hit exactly where it is drawn.
struct SGUIToWindow {
    float scaleX, scaleY, offsetX, offsetY;

    void Corner(int32_t x, int32_t y, float* wx, float* wy) const
    {
        *wx = float(x) * scaleX + offsetX;
        *wy = float(y) * scaleY + offsetY;
    }
};

SGUIToWindow GUIToWindow()
{
    Room_ComputeGUITransform();
    const float* m = Room_GetGUIMatrix();
    // Only the two scales and the two translations of the 4x4 matrix are taken, so the mapping
    // holds as long as the GUI transform has no rotation or skew.
    return {m[0], m[5], m[12], m[13]};
}

void WriteRectangle(SBatchVertex* v, const SGUIToWindow& map, const IO_VirtualButton& button)
{
    float x1, y1, x2, y2;
    map.Corner(button.x, button.y, &x1, &y1);
    map.Corner(button.right, button.bottom, &x2, &y2);
    // Two triangles sharing the diagonal from (x1, y1) to (x2, y2), the first by way of (x2, y1),
    // the second by way of (x1, y2).
    const float xs[6] = {x1, x2, x2, x2, x1, x1};
    const float ys[6] = {y1, y1, y2, y2, y2, y1};
    for (int32_t i = 0; i < 6; ++i) v[i] = SBatchVertex{xs[i], ys[i], 0.5f, kWhite, 0.0f, 0.0f};
}

bool Shown(const IO_VirtualButton& button) { return (button.flags & kIOVirtualButtonShown) != 0; }

// One slot of the save block; the flags word travels as an s16.
struct SSlotWriter : SSaveFieldWriter {
    void Flags(uint16_t flags) { S16(int16_t(flags)); }
};

struct SSlotReader : SSaveFieldReader {
    void Flags(uint16_t& flags)
    {
        int16_t word = 0;
        S16(word);
        flags = uint16_t(word);
    }
};

// One field list serves both writing and reading, so the two cannot drift apart. Its order and
// widths are the save format: two s16 and ten s32 fields make 44 bytes, which
// kVirtualKeysSlotBytes must match.
template <class TVisitor, class TButton>
void SlotFields(TVisitor& v, TButton& b)
{
    v.Flags(b.flags);
    v.S16(b.id);
    v.S32(b.x);
    v.S32(b.y);
    v.S32(b.right);
    v.S32(b.bottom);
    v.S32(b.w);
    v.S32(b.h);
    v.S32(b.u);
    v.S32(b.v);
    v.S32(b.key);
    v.S32(b.button);
}

} // namespace

// ================================================================ table

void IO_CreateVirtualButtons()
{
    for (int32_t n = 0; n < kIOVirtualButtons; ++n) FreeSlot(n);
    // Set before the pending buttons are placed: while it is false IO_FindFreeVirtualButton sees a
    // count of 0, and TakeSlot would drop them.
    s_made = true;
    for (int32_t i = 0; i < s_pendingCount; ++i) TakeSlot(s_pending[i]);
    s_pendingCount = 0;
}

void IO_FreeVirtualButtons()
{
    for (int32_t n = 0; n < kIOVirtualButtons; ++n) FreeSlot(n);
    s_made = false;
}

int32_t IO_VirtualButtonCount() { return s_made ? kIOVirtualButtons : 0; }

IO_VirtualButton* IO_FindFreeVirtualButton()
{
    for (int32_t n = 0; n < IO_VirtualButtonCount(); ++n)
        if (s_buttons[n].flags == 0) return &s_buttons[n];
    return nullptr;
}

void IO_DeleteVirtualButton(int32_t n)
{
    // As unsigned, -1 becomes 4294967295 and fails the same test as an index past the end.
    // Clearing the flags is enough to free the slot; its other fields keep their old values until
    // it is taken again.
    if (uint32_t(n) < uint32_t(IO_VirtualButtonCount())) s_buttons[n].flags = 0;
}

IO_VirtualButton* IO_GetVirtualButton(int32_t n)
{
    return uint32_t(n) < uint32_t(IO_VirtualButtonCount()) ? &s_buttons[n] : nullptr;
}

void IO_DeleteAllVirtualButtons()
{
    for (int32_t n = 0; n < IO_VirtualButtonCount(); ++n) s_buttons[n].flags = 0;
}

// ============================================================= options

void IO_ReadOptions(const IniFile* ini)
{
    s_pendingCount = 0;
    if (ini == nullptr) return;
    const int32_t count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    // Past the table's size every further section would find no slot.
    for (int32_t i = 0; i < count && i < kIOVirtualButtons; ++i) {
        const IO_VirtualButton button = ReadButtonSection(ini, i);
        if (s_made) TakeSlot(button);
        else s_pending[s_pendingCount++] = button;
    }
}

int32_t IO_ParseKeyName(const char* text)
{
    if (text == nullptr) return 0;
    if (strncmp(text, "VK_", 3) == 0) return ConstantByte(text);
    if (strncmp(text, "MB_", 3) == 0) return 0;
    // The first character alone decides: "A" gives 65, "a" gives 97 and "Space" gives 83. It goes
    // through unsigned char because isspace is undefined for other negative values.
    const unsigned char first = static_cast<unsigned char>(text[0]);
    return isspace(first) != 0 ? 0 : first;
}

int32_t IO_ParseMouseButtonName(const char* text)
{
    return text != nullptr && strncmp(text, "MB_", 3) == 0 ? ConstantByte(text) : 0;
}

// ============================================================= drawing

void IO_DrawVirtualButtons()
{
    int32_t shown = 0;
    // Counted first because the batch wants its vertex total up front: three shown buttons ask for
    // 18. The writing loop must use the same test, or it would not match the space allocated.
    for (int32_t n = 0; n < IO_VirtualButtonCount(); ++n) shown += Shown(s_buttons[n]) ? 1 : 0;
    if (shown == 0) return;
    Graphics_BeginOverlay();
    auto* v = reinterpret_cast<SBatchVertex*>(
        Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, kBatchTexturedLayout, 6 * shown));
    if (v != nullptr) {
        const SGUIToWindow map = GUIToWindow();
        for (int32_t n = 0; n < kIOVirtualButtons; ++n) {
            if (!Shown(s_buttons[n])) continue;
            WriteRectangle(v, map, s_buttons[n]);
            v += 6;
        }
    }
    Graphics_EndOverlay();
}

// ========================================================== saved games

bool IO_SaveVirtualButtons(IBuffer* buffer)
{
    const int32_t count = IO_VirtualButtonCount();
    SSlotWriter out{{buffer}};
    out.S32(kVirtualKeysSaveVersion);
    out.S32(count);
    for (int32_t n = 0; n < count && out.ok; ++n) SlotFields(out, s_buttons[n]);
    return out.ok;
}

bool IO_DeserialiseVirtualKeys(IBuffer* buffer, SStagedVirtualButtons* out)
{
    int32_t version = 0;
    if (!Run_ReadS32(buffer, &version) || version != kVirtualKeysSaveVersion) return false;
    // The count is checked before a slot is read, since it bounds the writes into the fixed slots
    // array.
    if (!Run_ReadCount(buffer, kVirtualKeysSlotBytes, &out->count) || out->count > kIOVirtualButtons) return false;
    SSlotReader in{{buffer}};
    for (int32_t n = 0; n < out->count && in.ok; ++n) SlotFields(in, out->slots[n]);
    return in.ok;
}

void IO_AdoptVirtualButtons(const SStagedVirtualButtons* staged)
{
    s_made = true;
    for (int32_t n = 0; n < kIOVirtualButtons; ++n) {
        if (n >= staged->count) {
            FreeSlot(n);
            continue;
        }
        s_buttons[n] = staged->slots[n];
        // The position in the block decides the id, whatever value the save held.
        s_buttons[n].id = int16_t(n);
    }
}
