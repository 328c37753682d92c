/*
 * Turns the written skeleton and atlas structs into the texts a Spine runtime reads: JSON for the
 * skeleton, a line-based text for the atlas. A small object builder collects finished JSON
 * fragments, and one function per record kind fills it, so nested objects are built from the
 * inside out and pasted into their parent. Values are not checked against each other, and lists
 * keep the caller's order. The key methods encode their values at once, and the animation writers
 * later paste them in unchanged.
 */
#include "support/SkeletonWriter.h"

#include <algorithm>
#include <cstdio>

namespace {

// Nine significant digits bring a float back exactly: 0.1f gives 0.100000001, while 16 gives plain
// 16. The value must be finite, since JSON has no infinity or NaN.
std::string Number(float value)
{
    char text[32];
    snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Escapes the quote and the backslash only, so a"b becomes "a\"b". Control characters pass through
// as they are, so the text must hold none.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Members of one JSON object, written in the order they are added.
class CObject {
public:
    // Each adder encodes its value, passes it to Raw and returns the object, which allows the
    // calls to be chained.
    CObject& Text(const char* key, const std::string& value) { return Raw(key, Quoted(value)); }
    // An empty value leaves the key out, so the reader falls back to its default; Text would write
    // an empty string instead.
    CObject& TextIf(const char* key, const std::string& value) { return value.empty() ? *this : Text(key, value); }
    CObject& Real(const char* key, float value) { return Raw(key, Number(value)); }
    CObject& Int(const char* key, int value) { return Raw(key, std::to_string(value)); }
    CObject& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
    // The element type picks the matching Item overload, so only float, int and string lists fit.
    // An empty list is written as [].
    template <typename T>
    CObject& List(const char* key, const std::vector<T>& values)
    {
        std::string out = "[";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out += ',';
            out += Item(values[i]);
        }
        return Raw(key, out + "]");
    }
    // Takes JSON that is already complete and pastes it without quoting; only the key is quoted. A
    // key added twice is written twice.
    CObject& Raw(const char* key, const std::string& json)
    {
        // The comma depends on earlier members: Int("a", 1) then Bool("b", true) gives
        // "a":1,"b":true.
        m_text += (m_text.empty() ? "" : ",") + Quoted(key) + ":" + json;
        return *this;
    }
    // The braces are added here and not stored, so an object without members gives {}.
    std::string Json() const { return "{" + m_text + "}"; }

private:
    static std::string Item(float value) { return Number(value); }
    static std::string Item(int value) { return std::to_string(value); }
    static std::string Item(const std::string& value) { return Quoted(value); }

    std::string m_text;
};

// The root bone has no parent and so gets no "parent" key. Bones keep the order of the list, where
// a parent must stand before its children because the runtime looks it up among the bones already
// read.
std::string BoneJson(const SWrittenBone& bone)
{
    CObject object;
    object.Text("name", bone.name).TextIf("parent", bone.parent);
    object.Real("length", bone.length).Real("x", bone.x).Real("y", bone.y).Real("rotation", bone.rotation);
    object.Real("scaleX", bone.scaleX).Real("scaleY", bone.scaleY);
    object.Real("shearX", bone.shearX).Real("shearY", bone.shearY);
    return object.Bool("inheritRotation", bone.inheritRotation).Bool("inheritScale", bone.inheritScale).Json();
}

std::string SlotJson(const SWrittenSlot& slot)
{
    CObject object;
    object.Text("name", slot.name).Text("bone", slot.bone).TextIf("color", slot.color);
    // A slot without an attachment name gets no key and shows nothing in the setup pose.
    return object.TextIf("attachment", slot.attachment).TextIf("blend", slot.blend).Json();
}

void AddMeshKeys(CObject& object, const SWrittenAttachment& a)
{
    object.TextIf("path", a.path).TextIf("color", a.color).Real("width", a.width).Real("height", a.height);
    // A mesh with a parent is a linked mesh: it borrows the parent's geometry, so only the link is
    // written and its own triangles, uvs, vertices and hull are ignored.
    if (!a.parent.empty()) {
        object.Text("parent", a.parent).TextIf("skin", a.skin).Bool("deform", a.deform);
        return;
    }
    object.List("triangles", a.triangles).List("uvs", a.uvs).List("vertices", a.vertices).Int("hull", a.hull);
    if (!a.edges.empty()) object.List("edges", a.edges);
}

// The type text decides which keys are written. Anything other than the three named types, "mesh"
// included, takes the mesh branch. An empty name is left out, and the runtime then uses the
// attachment's key in the skin.
std::string AttachmentJson(const SWrittenAttachment& a)
{
    CObject object;
    object.TextIf("name", a.name).Text("type", a.type);
    if (a.type == "region") {
        object.TextIf("path", a.path).Real("x", a.x).Real("y", a.y).Real("scaleX", a.scaleX);
        object.Real("scaleY", a.scaleY).Real("rotation", a.rotation).Real("width", a.width);
        object.Real("height", a.height).TextIf("color", a.color);
    } else if (a.type == "boundingbox") {
        // The count comes from its own field because it can't be told from the list's length:
        // weighted vertices take more than two numbers each.
        object.Int("vertexCount", a.vertexCount).List("vertices", a.vertices);
    } else if (a.type == "path") {
        object.Bool("closed", a.closed).Bool("constantSpeed", a.constantSpeed);
        object.Int("vertexCount", a.vertexCount).List("vertices", a.vertices).List("lengths", a.lengths);
    } else {
        AddMeshKeys(object, a);
    }
    return object.Json();
}

// Three nested levels: skin name, slot name, attachment key. Each inner object must be complete
// before it is added, because Raw takes its text at that moment.
std::string SkinsJson(const std::vector<SWrittenSkin>& skins)
{
    CObject all;
    for (const SWrittenSkin& skin : skins) {
        CObject slots;
        for (const SWrittenSkinSlot& slot : skin.slots) {
            CObject attachments;
            for (const SWrittenAttachment& a : slot.attachments) attachments.Raw(a.key.c_str(), AttachmentJson(a));
            slots.Raw(slot.slot.c_str(), attachments.Json());
        }
        all.Raw(skin.name.c_str(), slots.Json());
    }
    return all.Json();
}

// Joins the records through the given writer function. An empty list still gives [], so the root's
// arrays are present even when the skeleton has none of that kind.
template <typename T>
std::string ArrayJson(const std::vector<T>& items, std::string (*json)(const T&))
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += json(items[i]);
    }
    return out + "]";
}

std::string IkJson(const SWrittenIk& ik)
{
    CObject object;
    object.Text("name", ik.name).List("bones", ik.bones).Text("target", ik.target);
    return object.Bool("bendPositive", ik.bendPositive).Real("mix", ik.mix).Json();
}

std::string TransformJson(const SWrittenTransform& t)
{
    CObject object;
    object.Text("name", t.name).List("bones", t.bones).Text("target", t.target).Real("rotation", t.rotation);
    object.Real("x", t.x).Real("y", t.y).Real("scaleX", t.scaleX).Real("scaleY", t.scaleY);
    object.Real("shearY", t.shearY).Real("rotateMix", t.rotateMix).Real("translateMix", t.translateMix);
    return object.Real("scaleMix", t.scaleMix).Real("shearMix", t.shearMix).Json();
}

// The three modes are written as given, without a check against the names a runtime knows.
std::string PathJson(const SWrittenPath& p)
{
    CObject object;
    object.Text("name", p.name).List("bones", p.bones).Text("target", p.target);
    object.Text("positionMode", p.positionMode).Text("spacingMode", p.spacingMode).Text("rotateMode", p.rotateMode);
    object.Real("rotation", p.rotation).Real("position", p.position).Real("spacing", p.spacing);
    return object.Real("rotateMix", p.rotateMix).Real("translateMix", p.translateMix).Json();
}

// The name is the key rather than a member: the test event gives
// "step":{"int":7,"float":2.5,"string":"left"}.
std::string EventsJson(const std::vector<SWrittenEvent>& events)
{
    CObject all;
    for (const SWrittenEvent& event : events) {
        CObject object;
        object.Int("int", event.intValue).Real("float", event.floatValue).TextIf("string", event.stringValue);
        all.Raw(event.name.c_str(), object.Json());
    }
    return all.Json();
}

// ----------------------------------------------------------- animations ---

std::string KeysJson(const std::vector<SWrittenKey>& keys)
{
    // Keys are neither sorted nor merged, so the caller must list them in rising time.
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        CObject key;
        key.Real("time", keys[i].time);
        // The members were encoded when they were added to the key, hence Raw: a rotate key at 1 s
        // reads {"time":1,"angle":90}.
        for (const auto& [name, json] : keys[i].members) key.Raw(name.c_str(), json);
        // No curve means linear interpolation to the next key.
        if (!keys[i].curve.empty()) key.Raw("curve", keys[i].curve);
        if (i > 0) out += ',';
        out += key.Json();
    }
    return out + "]";
}

// Maps each timeline's name to its array of keys. It serves both as the inner level of TargetsJson
// and directly for ik and transform, where the name is the constraint's.
std::string TimelinesJson(const std::vector<SWrittenTimeline>& timelines)
{
    CObject object;
    for (const SWrittenTimeline& t : timelines) object.Raw(t.name.c_str(), KeysJson(t.keys));
    return object.Json();
}

// One level more than TimelinesJson, for targets with several timelines: a turning arm gives
// {"arm":{"rotate":[...]}}.
std::string TargetsJson(const std::vector<SWrittenTarget>& targets)
{
    CObject object;
    for (const SWrittenTarget& t : targets) object.Raw(t.name.c_str(), TimelinesJson(t.timelines));
    return object.Json();
}

// Skin, then slot, then attachment key, in the order first met.
std::string DeformJson(const std::vector<SWrittenDeform>& deform)
{
    // The input is a flat list, but a skin or slot may appear as a key only once, so the distinct
    // skins are gathered first. Entries (default, arm), (alt, body), (default, body) thus become
    // default with arm and body, then alt with body.
    std::vector<std::string> skins;
    for (const SWrittenDeform& d : deform)
        if (std::find(skins.begin(), skins.end(), d.skin) == skins.end()) skins.push_back(d.skin);
    CObject all;
    for (const std::string& skin : skins) {
        std::vector<std::string> slots;
        // Slots are collected for each skin separately, since the same slot may be deformed in
        // several skins.
        for (const SWrittenDeform& d : deform)
            if (d.skin == skin && std::find(slots.begin(), slots.end(), d.slot) == slots.end()) slots.push_back(d.slot);
        CObject skinObject;
        for (const std::string& slot : slots) {
            CObject slotObject;
            // Two entries that agree in skin, slot and attachment would repeat the key, so the
            // caller should put their keys into one entry.
            for (const SWrittenDeform& d : deform)
                if (d.skin == skin && d.slot == slot) slotObject.Raw(d.attachment.c_str(), KeysJson(d.keys));
            skinObject.Raw(slot.c_str(), slotObject.Json());
        }
        all.Raw(skin.c_str(), skinObject.Json());
    }
    return all.Json();
}

std::string AnimationJson(const SWrittenAnimation& a)
{
    CObject object;
    // These six groups are written even when empty, as {}.
    object.Raw("slots", TargetsJson(a.slots)).Raw("bones", TargetsJson(a.bones));
    object.Raw("ik", TimelinesJson(a.ik)).Raw("transform", TimelinesJson(a.transform));
    object.Raw("paths", TargetsJson(a.paths)).Raw("deform", DeformJson(a.deform));
    // Draw order and events are plain key arrays with no target name above them, and are left out
    // when they have no keys.
    if (!a.drawOrder.empty()) object.Raw("drawOrder", KeysJson(a.drawOrder));
    if (!a.events.empty()) object.Raw("events", KeysJson(a.events));
    return object.Json();
}

// ---------------------------------------------------------------- atlas ---

std::string Values(const std::vector<int>& values)
{
    // Joins with a comma and a space: {16, 16} gives "16, 16".
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i > 0 ? ", " : "") + std::to_string(values[i]);
    return out;
}

// Joins with a bare comma, so two filters read "Nearest,Nearest".
std::string Words(const std::vector<std::string>& words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i > 0 ? "," : "") + words[i];
    return out;
}

// The name stands unindented and its properties are indented by two spaces. The order of the lines
// matters, since atlas readers take them by position.
void AddRegion(std::string* out, const SWrittenAtlasRegion& r, const std::string& end)
{
    *out += r.name + end;
    *out += "  rotate: " + std::string(r.rotate ? "true" : "false") + end;
    *out += "  xy: " + Values({r.x, r.y}) + end;
    *out += "  size: " + Values({r.width, r.height}) + end;
    // Both lines are optional and come between size and orig; a region without them goes straight
    // on to orig.
    if (!r.split.empty()) *out += "  split: " + Values(r.split) + end;
    if (!r.pad.empty()) *out += "  pad: " + Values(r.pad) + end;
    *out += "  orig: " + Values({r.originalWidth, r.originalHeight}) + end;
    *out += "  offset: " + Values({r.offsetX, r.offsetY}) + end;
    *out += "  index: " + std::to_string(r.index) + end;
}

}  // namespace

// Bones come first and animations last, so names are defined before the sections that refer to
// them.
std::string SkeletonJsonText(const SWrittenSkeleton& skeleton)
{
    CObject header;
    header.Text("hash", skeleton.hash).Text("version", skeleton.version);
    header.Real("width", skeleton.width).Real("height", skeleton.height);
    CObject root;
    root.Raw("skeleton", header.Json());
    root.Raw("bones", ArrayJson(skeleton.bones, BoneJson));
    root.Raw("slots", ArrayJson(skeleton.slots, SlotJson));
    root.Raw("ik", ArrayJson(skeleton.ik, IkJson));
    root.Raw("transform", ArrayJson(skeleton.transform, TransformJson));
    // The key is singular here, while the animations call their group "paths".
    root.Raw("path", ArrayJson(skeleton.path, PathJson));
    root.Raw("skins", SkinsJson(skeleton.skins));
    root.Raw("events", EventsJson(skeleton.events));
    CObject animations;
    for (const SWrittenAnimation& a : skeleton.animations) animations.Raw(a.name.c_str(), AnimationJson(a));
    root.Raw("animations", animations.Json());
    return root.Json();
}

// These return a reference to the key itself. On a temporary, as in SWrittenKey{0.5f}.Text(...),
// it is valid only until the end of the full expression, so the result must be copied and not kept
// as a reference.
SWrittenKey& SWrittenKey::Real(const std::string& key, float value) { return Raw(key, Number(value)); }
SWrittenKey& SWrittenKey::Int(const std::string& key, int value) { return Raw(key, std::to_string(value)); }
SWrittenKey& SWrittenKey::Text(const std::string& key, const std::string& value) { return Raw(key, Quoted(value)); }

// Time and curve have fields of their own that KeysJson writes, so adding them here as well would
// repeat the key.
SWrittenKey& SWrittenKey::Raw(const std::string& key, const std::string& json)
{
    members.emplace_back(key, json);
    return *this;
}

SWrittenKey& SWrittenKey::Stepped()
{
    // The inner quotes are needed because the curve is pasted as finished JSON. Stepped and Bezier
    // set the same field, so the later call wins.
    curve = "\"stepped\"";
    return *this;
}

SWrittenKey& SWrittenKey::Bezier(float cx1, float cy1, float cx2, float cy2)
{
    // Two control points as a flat array of four numbers: Bezier(0.25, 0, 0.75, 1) gives
    // [0.25,0,0.75,1].
    curve = "[" + Number(cx1) + "," + Number(cy1) + "," + Number(cx2) + "," + Number(cy2) + "]";
    return *this;
}

std::string AtlasText(const SWrittenAtlas& atlas)
{
    const std::string& end = atlas.lineEnd;
    std::string out;
    for (const SWrittenAtlasPage& page : atlas.pages) {
        // The leading line end makes the blank line that separates pages, so the text also starts
        // with one.
        out += end + page.name + end;
        // The size line is dropped only when both sides are 0; one side alone is enough to keep
        // it.
        if (page.width != 0 || page.height != 0) out += "size: " + Values({page.width, page.height}) + end;
        out += "format: " + page.format + end;
        out += "filter: " + Words(page.filter) + end;
        out += "repeat: " + page.repeat + end;
        for (const SWrittenAtlasRegion& region : page.regions) AddRegion(&out, region, end);
    }
    return out;
}
