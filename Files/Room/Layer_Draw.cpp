// The layer pass, layer scripts and shaders, draw events in layer order and
// the per-frame layer advance (declared in Room/Room_Layers.h).
//
// Scripts and Draw events may create, destroy or move layers and elements
// while a walk is on them. Records are pooled, so a pointer stays readable
// after its record went back; a walk therefore takes the next record and
// its id before acting and stops when afterwards that record's id differs
// (it went back to its pool: ids are never reused) or it left the layer.

#include <algorithm>
#include <cmath>

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Code/Code_Args.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Events.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_Layers.h"
#include "Room/Room_State.h"
#include "Room/Tilemap.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "Support/FrameClock.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kRenderStateCullMode = 8;
constexpr int32_t kUntexturedLayout = 16;

// The vertex FillTarget writes when no shader is pending. Its members are written straight into
// the memory Batch_AllocVertices returns, so their order and size must agree with
// kUntexturedLayout.
struct SColourVertex {
    float x, y, z;
    uint32_t colour;
};

// ============================================================ walk guards

// A held record: the walk goes on to it only while it keeps its id and,
// for an element, its layer.
struct SHeldElement {
    CLayerElement* element;
    int32_t id;
    const CLayer* layer;
    // Without the id test a walk could follow a reused record into an unrelated list; without the
    // layer test it could carry on through the layer the element was moved to. A null element
    // counts as invalid, so callers test for the list's end separately.
    bool Valid() const { return element != nullptr && element->id == id && element->layer == layer; }
};

// The id is copied now, while the record is still known to be in place; reading it after a script
// ran would compare the record with itself. The -1 for null is a filler, since Valid tests the
// pointer first.
SHeldElement Hold(CLayerElement* element, const CLayer* layer)
{
    return {element, element != nullptr ? element->id : -1, layer};
}

struct SHeldLayer {
    CLayer* layer;
    int32_t id;
    bool Valid() const { return layer != nullptr && layer->id == id; }
};

SHeldLayer HoldLayer(CLayer* layer) { return {layer, layer != nullptr ? layer->id : -1}; }

// ============================================================ per kind

int32_t Frame(float index)
{
    // Rounds down, so 2.7 gives 2 and -0.5 gives -1, where a plain cast would give 0. The clamp
    // comes before the cast because converting a float beyond the int32_t range is undefined.
    return int32_t(std::clamp(std::floor(index), -2.0e9f, 2.0e9f));
}

// Fills the whole render target with the colour: identity matrices, no
// culling, a strip at the far plane.
void FillTarget(uint32_t colour)
{
    // The three current matrices are kept here and put back after the flush, so the elements drawn
    // after this background still use the view's own transform.
    float world[16], view[16], projection[16], identity[16];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Graphics_GetMatrix(MATRIX_VIEW, view);
    Graphics_GetMatrix(MATRIX_PROJECTION, projection);
    Matrix_BuildIdentity(identity);
    // With all three matrices identity the corners -1 to 1 are already the edges of the target,
    // whatever view or room size is in use.
    Graphics_SetMatrices(identity, identity, identity);
    CRenderStateManager::PushState();
    CRenderStateManager::SetRenderState(kRenderStateCullMode, 0);
    const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    // A pending shader gets the textured vertex layout with both texture coordinates 0; without
    // one the smaller position and colour vertex is enough.
    if (Shader_GetPending() != nullptr) {
        auto* v = reinterpret_cast<SBatchVertex*>(
            Batch_AllocVertices(BATCH_KIND_TRIANGLESTRIP, nullptr, kBatchTexturedLayout, 4));
        // When no vertices could be had the loop does not run, but the code goes on, so the
        // matrices and render state are still restored.
        for (int32_t i = 0; v != nullptr && i < 4; ++i)
            v[i] = {corners[i][0], corners[i][1], 1.0f, colour, 0.0f, 0.0f};
    } else {
        auto* v = reinterpret_cast<SColourVertex*>(
            Batch_AllocVertices(BATCH_KIND_TRIANGLESTRIP, nullptr, kUntexturedLayout, 4));
        for (int32_t i = 0; v != nullptr && i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 1.0f, colour};
    }
    // The strip has to leave the batch while the identity matrices and the culling change are in
    // force; flushed after the restore, it would be drawn with the view's transform.
    Batch_Flush();
    Graphics_SetMatrices(world, view, projection);
    CRenderStateManager::PopState();
}

void DrawBackground(const int32_t rect[4], const CLayer* layer, const CLayerBackground& b)
{
    if (!b.visible) return;
    CSprite* sprite = Sprite_Get(b.sprite);
    if (sprite == nullptr) {
        // A background without a sprite is a flat colour over the whole target. Alpha becomes the
        // top byte, rounded down: 0.5 gives 127.5, then 127, or 0x7F000000. The mask keeps stray
        // high bits of blend out of that byte.
        const float alpha = std::clamp(std::floor(b.alpha * 255.0f), 0.0f, 255.0f);
        FillTarget(uint32_t(alpha) << 24 | (uint32_t(b.blend) & 0xFFFFFFu));
        return;
    }
    float xscale = b.xscale, yscale = b.yscale;
    // Stretching replaces the background's own scales so that one copy of the sprite spans the
    // room: a room 1024 wide with a sprite 256 wide gives an xscale of 4.
    if (b.stretch && Run_CurrentRoom != nullptr) {
        xscale = float(Run_CurrentRoom->width) / float(sprite->width);
        yscale = float(Run_CurrentRoom->height) / float(sprite->height);
    }
    const int32_t xorigin = sprite->xorigin, yorigin = sprite->yorigin;
    // The origin is zeroed so that the tiling starts at the layer's position and not at an offset
    // from it. The sprite is shared with everything else that draws it, so both values must be put
    // back before returning.
    sprite->xorigin = sprite->yorigin = 0;
    // DrawTiled takes the view as a corner and a size, while rect holds left, top, right and
    // bottom; hence the subtractions.
    sprite->DrawTiled(Frame(b.imageIndex), b.htiled, b.vtiled, uint32_t(b.blend), layer->x, layer->y, xscale, yscale,
                      float(rect[0]), float(rect[1]), float(rect[2] - rect[0]), float(rect[3] - rect[1]), b.alpha);
    sprite->xorigin = xorigin;
    sprite->yorigin = yorigin;
}

// A tile is culled by its drawn box against the view before any drawing.
void DrawTile(const int32_t rect[4], const CLayer* layer, const CLayerTileElement& t)
{
    if (!t.visible) return;
    CSprite* sprite = Sprite_Get(t.sprite);
    if (sprite == nullptr) return;
    const float x1 = layer->x + t.x, y1 = layer->y + t.y;
    // A negative scale puts the second corner before the first: x1 = 100, width 16 and xscale -1
    // give x2 = 84. The test below therefore takes the smaller and the larger of each pair.
    const float x2 = x1 + float(t.width) * t.xscale, y2 = y1 + float(t.height) * t.yscale;
    // The comparisons are strict, so a tile that just touches the edge of the view is still drawn.
    if (std::min(x1, x2) > float(rect[2]) || std::min(y1, y2) > float(rect[3]) || std::max(x1, x2) < float(rect[0]) ||
        std::max(y1, y2) < float(rect[1]))
        return;
    sprite->DrawPart(0, uint32_t(t.blend), float(t.left), float(t.top), float(t.width), float(t.height), x1, y1,
                     t.xscale, t.yscale, t.alpha);
}

// There is no visibility test here: a sprite element is hidden by its layer's flag, which
// WalkLayers checks, or by naming a sprite that does not exist.
void DrawSprite(const CLayer* layer, const CLayerSpriteElement& s)
{
    CSprite* sprite = Sprite_Get(s.sprite);
    if (sprite == nullptr) return;
    SpriteDraw(sprite, Frame(s.imageIndex), uint32_t(s.blend), layer->x + s.x, layer->y + s.y, s.xscale, s.yscale,
               s.angle, s.alpha);
}

bool DrawsInstance(const CInstance* instance)
{
    return instance != nullptr && instance->visible && !instance->marked && !instance->deactivated &&
           instance->objectDef != nullptr;
}

// Draws one element; false when the walk of the layer ends here (the first
// element of a deactivated instance).
bool DrawElement(const int32_t rect[4], CLayer* layer, CLayerElement* element)
{
    switch (element->kind) {
    case kLayerElementBackground: {
        const CLayerBackground* background = static_cast<CLayerBackgroundElement*>(element)->background;
        if (background != nullptr) DrawBackground(rect, layer, *background);
        return true;
    }
    case kLayerElementInstance: {
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
        // Elements of deactivated instances stand at the front of the list and the walk comes from
        // the end, so the first one met means that nothing further needs drawing. Breaking that
        // order elsewhere would make active elements vanish.
        if (instance != nullptr && instance->deactivated) return false;
        // An instance that is merely invisible, or marked for destruction, is skipped without
        // ending the walk, because such instances stand among the others in any order.
        if (DrawsInstance(instance)) Room_DrawInstance(instance);
        return true;
    }
    case kLayerElementSprite: DrawSprite(layer, *static_cast<CLayerSpriteElement*>(element)); return true;
    case kLayerElementTilemap: Tilemap_DrawElement(rect, layer, static_cast<CLayerTilemapElement*>(element)); return true;
    case kLayerElementParticleSystem: Layer_ElementKind(element->kind).draw(element); return true;
    case kLayerElementTile: DrawTile(rect, layer, *static_cast<CLayerTileElement*>(element)); return true;
    // An unknown kind is passed over; answering false would drop the rest of the layer.
    default: return true;
    }
}

// ============================================================ one layer

void BeginLayer(const CLayer* layer, int32_t type, int32_t subtype)
{
    // The shader is set before the begin script runs, so whatever the script draws goes through it
    // too. -1 stands for no shader.
    if (layer->shader != -1) Shader_Set(layer->shader);
    Layer_RunScript(layer->id, layer->beginScript, type, subtype);
}

// The layer may be gone by now: its shader and script were taken before.
void EndLayer(int32_t layerId, int32_t endScript, int32_t shader, int32_t type, int32_t subtype)
{
    // The end script runs while the shader is still set, mirroring BeginLayer.
    Layer_RunScript(layerId, endScript, type, subtype);
    // The test uses the shader id read before the begin script, so the reset matches the set in
    // BeginLayer even when a script changed the layer's shader in between.
    if (shader != -1) Shader_Reset();
}

// Walks the layer's elements from the last, calling visit(element) until
// it answers false or the next element went away.
template <typename F>
void WalkElements(CLayer* layer, F&& visit)
{
    const int32_t layerId = layer->id;
    for (CLayerElement* element = layer->last; element != nullptr;) {
        // The next element is held before the visit because the visit may free the current one and
        // with it the prev link.
        const SHeldElement next = Hold(element->prev, layer);
        // The layer's id is compared as well because the visit may have destroyed the layer
        // itself. A null next is no reason to stop here; the loop then ends by its own condition.
        if (!visit(element) || layer->id != layerId || (next.element != nullptr && !next.Valid())) return;
        element = next.element;
    }
}

// Walks the layers from the last (deepest), skipping invisible ones.
template <typename F>
void WalkLayers(CRoom* room, F&& visit)
{
    for (CLayer* layer = room->layers.last; layer != nullptr;) {
        const SHeldLayer next = HoldLayer(layer->prev);
        // The flag is read when the walk reaches the layer, so a script on a deeper layer can
        // still show or hide this one in the same pass.
        if (layer->visible) visit(layer);
        // Once the next layer is gone there is no link left to trust, so the remaining layers are
        // left out of this pass.
        if (next.layer != nullptr && !next.Valid()) return;
        layer = next.layer;
    }
}

// ============================================================ draw events

struct SDrawEventWalk {
    // Carries one draw event through a walk. The resolver finds each object's handler, clear asks
    // for the target to be cleared before the first handler runs, and cleared records that it
    // happened and becomes the answer of Layer_PerformDrawEvent.
    CEventResolver resolver;
    bool clear;
    bool cleared = false;

    void Perform(CInstance* instance)
    {
        int32_t holder = -1;
        // Deactivation is not tested here; both walks check it before calling. Objects without a
        // handler for the event drop out before the clear.
        if (!instance->visible || instance->marked || instance->objectDef == nullptr ||
            resolver.Find(instance->object_index, &holder) == nullptr)
            return;
        // The clear waits for the first instance that really handles the event. When there is
        // none, the target keeps its contents and cleared stays false.
        if (clear && !cleared) {
            Graphics_DrawClearAlpha(Window_GetColour(), 1.0f);
            cleared = true;
        }
        Event_PerformResolved(&resolver, instance, instance);
    }
};

void FullWalk(CRoom* room, SDrawEventWalk& walk, int32_t type, int32_t subtype)
{
    WalkLayers(room, [&](CLayer* layer) {
        // Read before the begin script runs, since that script may destroy the layer and EndLayer
        // needs all three values afterwards.
        const int32_t id = layer->id, endScript = layer->endScript, shader = layer->shader;
        BeginLayer(layer, type, subtype);
        // A begin script that destroyed its layer leaves another id in the record; the elements
        // are then skipped, but the end script and the shader reset still follow.
        if (layer->id == id)
            WalkElements(layer, [&](CLayerElement* element) {
                if (element->kind != kLayerElementInstance) return true;
                CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
                if (instance != nullptr && instance->deactivated) return false;
                if (instance != nullptr) walk.Perform(instance);
                return true;
            });
        EndLayer(id, endScript, shader, type, subtype);
    });
}

// The single instance that handles the event when exactly one object with
// the event has exactly one instance; null otherwise (*none tells when no
// instance can handle it at all).
CInstance* SoleHandler(int32_t type, int32_t subtype, bool* none)
{
    int32_t count = 0;
    const int32_t* objects = Object_GetEventList(type, subtype, &count);
    int32_t withInstances = 0;
    CInstance* sole = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const CObject* object = Object_Get(objects[i]);
        // Objects that have the event but no instances of their own do not count against the
        // shortcut.
        if (object == nullptr || object->ownInstances.count == 0) continue;
        ++withInstances;
        // A later object may overwrite this, which does no harm because withInstances is then 2
        // and the answer is null. Instance counts 0, 1, 0 give that one instance; 1 and 1, or a
        // single 3, give null with *none false.
        sole = object->ownInstances.count == 1 ? object->ownInstances.first->instance : nullptr;
    }
    *none = withInstances == 0;
    return withInstances == 1 ? sole : nullptr;
}

void SoleWalk(CRoom* room, CInstance* instance, SDrawEventWalk& walk, int32_t type, int32_t subtype)
{
    // An instance on no layer, or on a hidden one, is not drawn, just as FullWalk would not reach
    // it.
    CLayer* layer = instance->onLayer ? Layer_FindById(room, instance->layerId) : nullptr;
    if (layer == nullptr || !layer->visible) return;
    const int32_t id = layer->id, endScript = layer->endScript, shader = layer->shader;
    BeginLayer(layer, type, subtype);
    // The begin script may have deactivated or destroyed the instance, so it must still be active
    // and still be the one its id leads to.
    if (!instance->deactivated && InstanceIdMap.Find(instance->id) == instance) walk.Perform(instance);
    EndLayer(id, endScript, shader, type, subtype);
}

} // namespace

void Room_DrawLayers(const int32_t viewRect[4])
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    WalkLayers(room, [viewRect](CLayer* layer) {
        // Set before the begin script, so that the script's drawing lands at the layer's depth as
        // well. A forced depth replaces that of every layer in the pass.
        Graphics_SetDepth(float(Layer_ForceDrawDepth ? Layer_ForcedDepth : layer->depth));
        const int32_t id = layer->id, endScript = layer->endScript, shader = layer->shader;
        BeginLayer(layer, EVENT_DRAW, 0);
        if (layer->id == id)
            WalkElements(layer, [viewRect, layer](CLayerElement* element) {
                return DrawElement(viewRect, layer, element);
            });
        EndLayer(id, endScript, shader, EVENT_DRAW, 0);
    });
    // Submits what the last elements left in the batch before the caller goes on to change state.
    Batch_Flush();
}

void Layer_RunScript(int32_t layerId, int32_t script, int32_t eventType, int32_t eventNumber)
{
    if (script == -1) return;
    // The script needs some instance as self: the global object with the garbage collector on, the
    // layer script instance otherwise. Without either it is not run.
    CInstance* self = GC_Enabled ? Code_Args_ObjectAsSelf(GlobalObject) : LayerScriptInstance;
    if (self == nullptr) return;
    // The context tells the script which layer and event it runs for. It is saved and restored
    // because a layer script can itself run inside another event, whose context must be intact
    // afterwards.
    const SEventContext saved = Event_Context;
    Event_Context = SEventContext{layerId, eventType, eventNumber};
    ScriptValue result;
    Script_Perform(script, self, self, 0, &result, nullptr);
    Event_Context = saved;
}

bool Layer_PerformDrawEvent(CRoom* room, int32_t type, int32_t subtype, bool clear, bool shortcut)
{
    SDrawEventWalk walk{CEventResolver(type, subtype), clear};
    // The shortcut visits a single layer, so it would miss the begin and end scripts of the
    // others. It is therefore tried only while no layer script instance exists.
    if (shortcut && LayerScriptInstance == nullptr) {
        bool none = false;
        CInstance* sole = SoleHandler(type, subtype, &none);
        if (none) return false;
        if (sole != nullptr) {
            SoleWalk(room, sole, walk, type, subtype);
            return walk.cleared;
        }
    }
    // Reached when the shortcut is not allowed, or when several instances may handle the event and
    // the layer order matters.
    FullWalk(room, walk, type, subtype);
    return walk.cleared;
}

// ============================================================ the advance

namespace {

// Takes off or adds one frame count: with 4 frames 4.25 becomes 0.25 and -0.5 becomes 3.5. A
// missing sprite counts as 0 frames, which leaves the index as it was; a skeleton sprite wraps at
// 1.
float WrapImage(float index, CSprite* sprite)
{
    const float frames = sprite == nullptr ? 0.0f : sprite->kind == kSpriteKindSkeleton ? 1.0f : float(sprite->frameCount);
    if (index >= frames) return index - frames;
    return index < 0.0001f ? index + frames : index;
}

void Animate(float* index, float speed, int32_t speedType, int32_t sprite, double fps)
{
    // Type 1 is a speed per step; any other type is per second and divided by the frame rate, so
    // 15 at 60 frames a second adds 0.25. A frame rate of 0 leaves the index alone instead of
    // dividing by it.
    if (speedType == 1)
        *index += speed;
    else if (fps != 0.0)
        *index += float(speed / fps);
    *index = WrapImage(*index, Sprite_Get(sprite));
}

} // namespace

void Room_UpdateLayers(CRoom* room)
{
    if (!Run_NewFormat || room == nullptr) return;
    const double fps = Run_GameTimingSource.GetFrameRate();
    for (CLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) {
        // Invisible layers are moved and animated too, unlike in the drawing pass, so a layer
        // shown again has kept pace.
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        // Walked from the end, as in drawing, so that the break below can rely on deactivated
        // instances standing at the front.
        for (CLayerElement* element = layer->last; element != nullptr; element = element->prev) {
            if (element->kind == kLayerElementBackground) {
                CLayerBackground* b = static_cast<CLayerBackgroundElement*>(element)->background;
                if (b != nullptr) Animate(&b->imageIndex, b->imageSpeed, b->speedType, b->sprite, fps);
            } else if (element->kind == kLayerElementSprite) {
                auto* s = static_cast<CLayerSpriteElement*>(element);
                Animate(&s->imageIndex, s->imageSpeed, s->speedType, s->sprite, fps);
            } else if (element->kind == kLayerElementTilemap) {
                auto* map = static_cast<CLayerTilemapElement*>(element);
                Tilemap_AdvanceClock(map, Background_Get(map->tileset), fps);
            } else if (element->kind == kLayerElementInstance) {
                const CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
                if (instance != nullptr && instance->deactivated) break;
            }
        }
    }
}
