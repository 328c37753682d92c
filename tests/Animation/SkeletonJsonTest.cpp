// The skeleton JSON reader: documents using every key, and documents leaving
// keys to their defaults, read into data that must equal Python's reading
// of the same text (oracles/reader_model.py); the format's edges; every
// message of the error table from its own fixture; and every malformed or
// unsafe text refused with a message naming what is wrong.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AnimationOracle.h"
#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/AtlasAttachmentLoader.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJson.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/extension.h"
#include "SkeletonBuild.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"
#include "support/Oracle.h"

namespace {

// Two regions on one page, with names that the fixtures use as attachment paths. "r" is trimmed,
// 16 by 16 out of 20 by 18, and "turned" is packed rotated, so texture coordinates are tested for
// both cases. A path naming anything else is refused with "Region not found". An attachment
// without a path is looked up by its own name, which is why the defaults document can use a bare
// "r":{}.
const char* const kAtlas = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                           "r\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 20, 18\n  offset: 2, 1\n"
                           "  index: -1\nturned\n  rotate: true\n  xy: 16, 0\n  size: 8, 12\n  orig: 8, 12\n"
                           "  offset: 0, 0\n  index: -1\n";

// ------------------------------------------------------------ the dump ---

std::string Word(float value)
{
    // Nine significant digits are enough to tell any two floats apart, so printing loses nothing.
    // The decimal separator follows the current locale, so a dump has to be made under one that
    // uses a point.
    char text[32];
    snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Flags and enum values promote to int and so print through this overload, as 0, 1 or the enum's
// number.
std::string Word(int32_t value) { return std::to_string(value); }
// A null string prints as "-", so a missing name still fills its place and the values after it do
// not shift.
std::string Word(const char* text) { return text != nullptr ? text : "-"; }

// Builds one line of the dump: the kind, then each value with a space before it. Which Word
// overload prints a value is settled by its type at compile time, so a type that none of them
// takes does not compile.
class CLine {
public:
    explicit CLine(const char* kind) : m_text(kind) {}
    template <typename T>
    CLine& operator<<(T value)
    {
        m_text += " " + Word(value);
        return *this;
    }
    template <typename T>
    CLine& Table(const T* values, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) *this << values[i];
        return *this;
    }
    // Returns a reference into the line. Callers that build a temporary CLine in a push_back are
    // fine, because the string is copied before the temporary ends with the full expression.
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// A template, so that any array of pointers to something with a name will do. The names come last
// on a constraint's line because their number varies.
template <typename T>
void BoneNames(CLine& line, T* const* bones, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) line << bones[i]->name;
}

// The order of the lines and of the values within each is shared with reader_model.py, whose
// output is compared with this dump. A field added, moved or dropped here needs the same change in
// the script.
void DumpDefinitions(const SkeletonData* d, std::vector<std::string>* lines)
{
    // The hash is null when the document has no "skeleton" section, and then there is no such line
    // at all.
    if (d->hash != nullptr) lines->push_back((CLine("skeleton") << d->hash << d->version << d->width << d->height).Text());
    for (int32_t i = 0; i < d->bonesCount; ++i) {
        const BoneData* b = d->bones[i];
        // A root has no parent and prints "-" in that place; other bones print the parent's name,
        // so a wrongly resolved parent shows up by name.
        lines->push_back((CLine("bone") << b->name << b->index << (b->parent != nullptr ? b->parent->name : nullptr)
                                        << b->length << b->x << b->y << b->rotation << b->scaleX << b->scaleY << b->shearX
                                        << b->shearY << b->inheritRotation << b->inheritScale)
                             .Text());
    }
    for (int32_t i = 0; i < d->slotsCount; ++i) {
        const SlotData* s = d->slots[i];
        lines->push_back((CLine("slot") << s->name << s->index << s->boneData->name << s->r << s->g << s->b << s->a
                                        << s->attachmentName << s->blendMode)
                             .Text());
    }
    for (int32_t i = 0; i < d->ikConstraintsCount; ++i) {
        const IkConstraintData* c = d->ikConstraints[i];
        CLine line("ik");
        // The target is a bone here and for transform constraints, but a slot for path
        // constraints, although all three print just its name.
        line << c->name << c->target->name << c->bendDirection << c->mix;
        BoneNames(line, c->bones, c->bonesCount);
        lines->push_back(line.Text());
    }
    for (int32_t i = 0; i < d->transformConstraintsCount; ++i) {
        const TransformConstraintData* c = d->transformConstraints[i];
        CLine line("transform");
        line << c->name << c->target->name << c->offsetRotation << c->offsetX << c->offsetY << c->offsetScaleX
             << c->offsetScaleY << c->offsetShearY << c->rotateMix << c->translateMix << c->scaleMix << c->shearMix;
        BoneNames(line, c->bones, c->bonesCount);
        lines->push_back(line.Text());
    }
    for (int32_t i = 0; i < d->pathConstraintsCount; ++i) {
        const PathConstraintData* c = d->pathConstraints[i];
        CLine line("path");
        // The three modes print as enum numbers, so the script has to number them the same way.
        line << c->name << c->target->name << c->positionMode << c->spacingMode << c->rotateMode << c->offsetRotation
             << c->position << c->spacing << c->rotateMix << c->translateMix;
        BoneNames(line, c->bones, c->bonesCount);
        lines->push_back(line.Text());
    }
}

// Shared by boxes, paths and meshes. The three counts come first, so a difference in length shows
// before the values do. Unweighted vertices have a bonesCount of 0, and their bones table is then
// not read.
void VertexTables(CLine& line, const VertexAttachment* v)
{
    line << v->worldVerticesLength << v->bonesCount << v->verticesCount;
    line.Table(v->bones, v->bonesCount).Table(v->vertices, v->verticesCount);
}

// Prints both the key under which the skin holds the attachment and the attachment's own name,
// which may differ: the fixture's "face" is named "faceName". The type decides which cast is
// valid, so it is tested before any field of a derived type is read.
void DumpAttachment(const char* skin, const SkinEntry* e, std::vector<std::string>* lines)
{
    const Attachment* a = e->attachment;
    CLine line("attachment");
    line << skin << e->slotIndex << e->name << a->name << a->type;
    if (a->type == ATTACHMENT_REGION) {
        const RegionAttachment* r = static_cast<const RegionAttachment*>(a);
        line << r->path << r->x << r->y << r->scaleX << r->scaleY << r->rotation << r->width << r->height << r->r << r->g
             << r->b << r->a;
    } else if (a->type == ATTACHMENT_BOUNDING_BOX) {
        VertexTables(line, static_cast<const VertexAttachment*>(a));
    } else if (a->type == ATTACHMENT_PATH) {
        const PathAttachment* p = static_cast<const PathAttachment*>(a);
        line << p->closed << p->constantSpeed;
        VertexTables(line, p);
        line << p->lengthsLength;
        line.Table(p->lengths, p->lengthsLength);
    } else {
        // What remains is a mesh, linked or not. A linked one has a parentMesh, whose name is
        // printed; a plain one prints "-" there.
        const MeshAttachment* m = static_cast<const MeshAttachment*>(a);
        line << m->path << m->r << m->g << m->b << m->a << m->width << m->height << m->hullLength << m->inheritDeform
             << (m->parentMesh != nullptr ? m->parentMesh->name : nullptr);
        VertexTables(line, m);
        line << m->trianglesCount;
        for (int32_t i = 0; i < m->trianglesCount; ++i) line << int32_t(m->triangles[i]);
        // regionUVs holds a u and a v for each vertex, the same number of floats as
        // worldVerticesLength, which VertexTables has already printed.
        line.Table(m->regionUVs, m->worldVerticesLength) << m->edgesCount;
        line.Table(m->edges, m->edgesCount);
    }
    lines->push_back(line.Text());
}

void DumpSkins(const SkeletonData* d, std::vector<std::string>* lines)
{
    for (int32_t i = 0; i < d->skinsCount; ++i) {
        const Skin* skin = d->skins[i];
        // The last value is 1 for the skin that the data holds as its default, so the pointer is
        // checked and not only the skin's name.
        lines->push_back((CLine("skin") << skin->name << int32_t(skin == d->defaultSkin)).Text());
    }
    // Entries in the order added: the list holds the latest first.
    for (int32_t i = 0; i < d->skinsCount; ++i) {
        std::vector<const SkinEntry*> entries;
        // Inserting each entry at the front turns the list round, which gives back the order of
        // the text, the order the script reads in.
        for (const SkinEntry* e = d->skins[i]->entries; e != nullptr; e = e->next) entries.insert(entries.begin(), e);
        for (const SkinEntry* e : entries) DumpAttachment(d->skins[i]->name, e, lines);
    }
    for (int32_t i = 0; i < d->eventsCount; ++i) {
        const EventData* e = d->events[i];
        lines->push_back((CLine("event") << e->name << e->intValue << e->floatValue << e->stringValue).Text());
    }
}

// The timeline's kind, target, frames and curves, then its own tables.
void DumpTimeline(const Animation* animation, int32_t index, std::vector<std::string>* lines)
{
    const Timeline* t = animation->timelines[index];
    CLine line("timeline");
    // Each timeline line starts alike, with the animation, the position in its list and the type.
    // The order in which the reader creates timelines is therefore part of what is compared.
    line << animation->name << index << t->type;
    switch (t->type) {
    case TIMELINE_ATTACHMENT: {
        const AttachmentTimeline* a = static_cast<const AttachmentTimeline*>(t);
        line << a->slotIndex << a->framesCount;
        // A key that clears the slot has a null name, which prints as "-".
        line.Table(a->frames, a->framesCount).Table(a->attachmentNames, a->framesCount);
        break;
    }
    case TIMELINE_EVENT: {
        const EventTimeline* e = static_cast<const EventTimeline*>(t);
        // Events belong to no bone or slot, so a 0 stands where other kinds print their target.
        // Draw order does the same.
        line << 0 << e->framesCount;
        line.Table(e->frames, e->framesCount);
        // The values printed are those of the key and not of the event's data, so both inherited
        // and overridden values are checked.
        for (int32_t i = 0; i < e->framesCount; ++i)
            line << e->events[i]->data->name << e->events[i]->intValue << e->events[i]->floatValue
                 << e->events[i]->stringValue;
        break;
    }
    case TIMELINE_DRAW_ORDER: {
        const DrawOrderTimeline* o = static_cast<const DrawOrderTimeline*>(t);
        line << 0 << o->framesCount;
        line.Table(o->frames, o->framesCount) << o->slotsCount;
        for (int32_t i = 0; i < o->framesCount; ++i) {
            // A null order means that the frame has no offsets, and prints as "-". The loop
            // condition tests for null again, so the missing table is never indexed. Otherwise the
            // slots are joined by commas into a single word.
            std::string order = o->drawOrders[i] == nullptr ? "-" : "";
            for (int32_t s = 0; o->drawOrders[i] != nullptr && s < o->slotsCount; ++s)
                order += std::to_string(o->drawOrders[i][s]) + ",";
            line << order.c_str();
        }
        break;
    }
    case TIMELINE_DEFORM: {
        const DeformTimeline* f = static_cast<const DeformTimeline*>(t);
        line << f->slotIndex << f->framesCount;
        // Curves lie between frames, so there is one block of kCurveEntries fewer than there are
        // frames, and a single frame has none.
        line.Table(f->frames, f->framesCount).Table(f->curves, (f->framesCount - 1) * kCurveEntries);
        line << f->attachment->name << f->frameVerticesCount;
        // Each frame has a full table of frameVerticesCount floats, even where the text gave only
        // a few numbers from an offset.
        for (int32_t i = 0; i < f->framesCount; ++i) line.Table(f->frameVertices[i], f->frameVerticesCount);
        break;
    }
    // For these kinds framesCount counts floats, not keys, so it is divided by the floats that
    // each key takes. Two translate keys of time, x and y are 6 floats: 6 / 3 - 1 = 1 curve. The
    // table is indexed by the timeline type, so a new or reordered kind has to change it too, or
    // too many or too few curves are read.
    default: {
        // Entries a frame, by kind.
        static const int32_t kEntries[] = {3, 2, 3, 3, 5, 1, 1, 1, 1, 3, 5, 2, 2, 3};
        const BaseTimeline* b = static_cast<const BaseTimeline*>(t);
        line << b->boneIndex << b->framesCount;
        line.Table(b->frames, b->framesCount).Table(b->curves, (b->framesCount / kEntries[t->type] - 1) * kCurveEntries);
        break;
    }
    }
    lines->push_back(line.Text());
}

// An animation's own line comes just before its timelines, so one without any still appears, with
// its duration and a count of 0.
std::vector<std::string> Dump(const SkeletonData* d)
{
    std::vector<std::string> lines;
    DumpDefinitions(d, &lines);
    DumpSkins(d, &lines);
    for (int32_t i = 0; i < d->animationsCount; ++i) {
        const Animation* a = d->animations[i];
        lines.push_back((CLine("animation") << a->name << a->duration << a->timelinesCount).Text());
        for (int32_t t = 0; t < a->timelinesCount; ++t) DumpTimeline(a, t, &lines);
    }
    return lines;
}

// Gives the script the same text and returns the lines it prints. A script that fails to run gives
// an empty list, which the caller refuses, so a broken oracle cannot pass as agreement.
std::vector<std::string> PythonReading(const std::string& json)
{
    std::string output;
    std::vector<std::string> lines;
    if (!RunAnimationOracle("reader_model.py", json, &output)) return lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The reader over the text with the test atlas; the error when it refuses.
struct SRead {
    // Not freed by the struct: a test that gets data has to dispose of it.
    SkeletonData* data = nullptr;
    std::string error;
};

// Reads with a new atlas and reader each time, so no case sees the error of another. Both are
// disposed of before returning, so a test must not follow anything in the returned data that
// points into the atlas.
SRead Read(const std::string& json)
{
    Atlas* atlas = Atlas_Create(kAtlas, int32_t(strlen(kAtlas)), "", nullptr);
    SkeletonJson* reader = SkeletonJson_Create(atlas);
    SRead read;
    read.data = SkeletonJson_ReadSkeletonData(reader, json.c_str());
    // Copied into a string here because the message belongs to the reader, which is disposed of
    // next. No error becomes an empty string.
    read.error = reader->error != nullptr ? reader->error : "";
    SkeletonJson_Dispose(reader);
    Atlas_Dispose(atlas);
    return read;
}

// The assertions return from this helper only, not from the test that calls it. The label tells
// which document failed. Numbers may differ by the tolerance of 1e-6.
void ExpectReadingMatchesPython(const std::string& label, const std::string& json)
{
    SRead read = Read(json);
    ASSERT_NE(read.data, nullptr) << label << ": " << read.error;
    const std::vector<std::string> expected = PythonReading(json);
    ASSERT_FALSE(expected.empty()) << label;
    ExpectSameLines(label, Dump(read.data), expected, 1e-6);
    SkeletonData_Dispose(read.data);
}

}  // namespace

namespace {

// Leaves everything but the key and type as the struct has it, so a fixture sets just the members
// it is about.
SWrittenAttachment Attachment(const std::string& key, const std::string& type)
{
    SWrittenAttachment a;
    a.key = key;
    a.type = type;
    return a;
}

// Eight uv numbers make four vertices. A vertices list of the same length is plain x, y pairs; one
// of another length is read as weighted, so the caller chooses the kind by what it passes.
SWrittenAttachment MeshOf(const std::string& key, std::vector<float> vertices)
{
    SWrittenAttachment a = Attachment(key, "mesh");
    a.path = "r";
    a.uvs = {0, 0, 1, 0, 0.5f, 1, 0.25f, 0.75f};
    a.triangles = {0, 1, 2, 2, 3, 0};
    a.vertices = std::move(vertices);
    return a;
}

// Every key of every table, away from its default where it has one.
SWrittenSkeleton EveryKeySkeleton()
{
    SWrittenSkeleton w;
    w.hash = "Zm9v", w.version = "3.4.02", w.width = 120.5f, w.height = 300.25f;
    // Listed with parents first, as the reader needs, giving the indices root 0, arm 1, hand 2 and
    // leg 3. The weighted vertices further down name bones by these numbers.
    SWrittenBone root{"root"}, arm{"arm", "root"}, hand{"hand", "arm"}, leg{"leg", "root"};
    arm.length = 40, arm.x = 3.5f, arm.y = -2, arm.rotation = 33, arm.scaleX = 1.5f, arm.scaleY = 0.75f;
    arm.shearX = 4, arm.shearY = -6, arm.inheritRotation = false;
    hand.inheritScale = false, hand.length = 12;
    w.bones = {root, arm, hand, leg};
    // The indices are body 0, arm 1, hand 2, leg 3 and rail 4, which the draw order offsets count
    // on. "glow" is no blend mode of the format: the document must still load, with the same mode
    // as in Python's reading.
    w.slots = {{"body", "root", "ff804020", "face", "additive"}, {"arm", "arm", "", "", "multiply"},
               {"hand", "hand", "00ff00ff", "", "screen"}, {"leg", "leg", "", "", "glow"}, {"rail", "root"}};
    // The first sets the bend and the mix, and the second leaves both to their defaults.
    w.ik = {{"reach", {"arm", "hand"}, "leg", false, 0.5f}, {"point", {"leg"}, "hand"}};
    // The numbers all differ, so two members read into each other's place would not go unnoticed.
    SWrittenTransform t{"follow", {"hand", "leg"}, "arm"};
    t.rotation = 10, t.x = 1, t.y = 2, t.scaleX = 0.5f, t.scaleY = -0.5f, t.shearY = 7;
    t.rotateMix = 0.1f, t.translateMix = 0.2f, t.scaleMix = 0.3f, t.shearMix = 0.4f;
    w.transform = {t};
    // The targets are slots. The third constraint uses a word for each mode that the format does
    // not have; such words are not refused, and the result has to agree with Python's.
    w.path = {{"along", {"arm", "hand"}, "rail", "fixed", "fixed", "chain", 15, 3, 4, 0.6f, 0.7f},
              {"fraction", {"leg"}, "rail", "percent", "percent", "chainScale", 0, 0.25f, 0.1f, 1, 1},
              {"odd", {"leg"}, "rail", "sideways", "nowhere", "spin", 0, 1, 2, 1, 1}};
    SWrittenAttachment face = Attachment("face", "region");
    // The key, the name and the path are three different strings, so using one in place of another
    // shows in the dump or fails to find its region.
    face.name = "faceName", face.path = "turned", face.x = 2, face.y = -3, face.scaleX = 1.5f, face.scaleY = 0.5f;
    face.rotation = 45, face.width = 40, face.height = 24, face.color = "10203040";
    SWrittenAttachment box = Attachment("box", "boundingbox");
    box.vertexCount = 3, box.vertices = {0, 0, 10, 0, 5, 8};
    SWrittenAttachment weightedBox = Attachment("weightedBox", "boundingbox");
    // For each vertex a bone count, then bone, x, y and weight for each of those bones. The first
    // vertex is 1 bone: bone 0 at 1, 2 with weight 1. The second is 2 bones: bone 1 at 3, 4 and
    // bone 2 at 5, 6, each with weight 0.5. That makes 5 + 9 = 14 numbers where a plain box of two
    // vertices would have 4.
    weightedBox.vertexCount = 2, weightedBox.vertices = {1, 0, 1, 2, 1, 2, 1, 3, 4, 0.5f, 2, 5, 6, 0.5f};
    // Eight numbers for four vertices, so this one is unweighted. The linked mesh below names it
    // as its parent.
    SWrittenAttachment plainMesh = MeshOf("plainMesh", {0, 0, 8, 0, 8, 8, 0, 8});
    plainMesh.hull = 4, plainMesh.edges = {0, 2, 2, 4}, plainMesh.color = "ffffff80";
    SWrittenAttachment weightedMesh =
        MeshOf("weightedMesh", {1, 1, 0, 0, 1, 1, 2, 5, 0, 1, 2, 1, 3, 3, 0.25f, 2, 1, 1, 0.75f, 1, 3, 0, 9, 1});
    SWrittenAttachment linked = Attachment("linked", "linkedmesh");
    // The width of 999 must not be kept, since a linked mesh takes its parent's size; FormatEdges
    // checks this as well. Its path is the rotated region, while its parent uses "r".
    linked.path = "turned", linked.parent = "plainMesh", linked.deform = false, linked.width = 999, linked.color = "00000000";
    // Three vertices of 5 numbers each, every one tied to bone 1 with weight 1. One length goes
    // with three vertices, and so the open path of six below has two.
    SWrittenAttachment closedPath = Attachment("loop", "path");
    closedPath.closed = true, closedPath.constantSpeed = false, closedPath.vertexCount = 3;
    closedPath.vertices = {1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1};
    closedPath.lengths = {42};
    SWrittenAttachment openPath = Attachment("open", "path");
    openPath.vertexCount = 6, openPath.vertices = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, openPath.lengths = {7, 9};
    // The type is "mesh", but having a parent makes it a linked one. The parent is in another
    // skin, so the skin has to be named.
    SWrittenAttachment altLinked = Attachment("altLinked", "mesh");
    altLinked.parent = "weightedMesh", altLinked.skin = "default", altLinked.path = "r";
    w.skins = {{"default",
                {{"body", {face, box, weightedBox}},
                 {"arm", {plainMesh, weightedMesh, linked}},
                 {"rail", {closedPath, openPath}}}},
               {"alt", {{"arm", {Attachment("altRegion", "region"), altLinked}}}}};
    // The atlas has no region called "altRegion", so without a path this attachment would be
    // refused.
    w.skins[1].slots[0].attachments[0].path = "r";
    w.events = {{"hit", 3, 1.5f, "bang"}, {"quiet", 0, 0, ""}};
    return w;
}

// Names bones, slots, constraints, attachments and events of EveryKeySkeleton, so it can only be
// written together with that skeleton.
SWrittenAnimation EveryTimeline()
{
    SWrittenAnimation a{"all"};
    // The first colour key has a curve with four numbers and the last has none, as nothing follows
    // it. The JSON null in the attachment timeline clears the slot, unlike a missing name, which
    // is refused.
    a.slots = {{"body",
                {{"color", {SWrittenKey{0}.Text("color", "ff000000").Bezier(0.1f, 0.2f, 0.3f, 0.9f),
                            SWrittenKey{0.5f}.Text("color", "00ff00ff")}},
                 {"attachment", {SWrittenKey{0}.Text("name", "box"), SWrittenKey{0.25f}.Raw("name", "null")}}}}};
    // Covers two keys with a stepped curve between them, two keys with no curve given, and a
    // timeline of a single key.
    a.bones = {{"arm",
                {{"rotate", {SWrittenKey{0}.Real("angle", 10).Stepped(), SWrittenKey{1}.Real("angle", 20)}},
                 {"translate", {SWrittenKey{0}.Real("x", 1).Real("y", 2), SWrittenKey{2}.Real("x", 3).Real("y", 4)}}}},
               {"hand",
                {{"scale", {SWrittenKey{0.5f}.Real("x", 2).Real("y", 0.5f)}},
                 {"shear", {SWrittenKey{0}.Real("x", 5).Real("y", 6), SWrittenKey{0.75f}.Real("x", 7).Real("y", 8)}}}}};
    // The second key gives neither member, so both take their defaults. "nameless" matches no ik
    // constraint: an unknown path constraint is refused, but this one has to load and agree with
    // Python's reading.
    a.ik = {{"point", {SWrittenKey{0}.Real("mix", 0.5f).Raw("bendPositive", "false"), SWrittenKey{1}}},
            {"nameless", {SWrittenKey{0}}}};
    a.transform = {{"follow", {SWrittenKey{0}.Real("rotateMix", 0.1f).Real("translateMix", 0.2f).Real("scaleMix", 0.3f).Real("shearMix", 0.4f)}}};
    // "wobble" is no kind of path timeline. Slots and bones refuse an unknown kind with a message,
    // whereas here the document must still load.
    a.paths = {{"along",
                {{"position", {SWrittenKey{0}.Real("position", 5)}},
                 {"spacing", {SWrittenKey{0}.Real("spacing", 2), SWrittenKey{3}.Real("spacing", 4)}},
                 {"mix", {SWrittenKey{0}.Real("rotateMix", 0.3f).Real("translateMix", 0.6f)}},
                 {"wobble", {SWrittenKey{9}}}}}};
    // Three numbers at offset 3 land in entries 3, 4 and 5 of the mesh's 8. The key after it has
    // no vertices at all. The other two timelines deform weighted attachments, one from the start
    // and one from an offset.
    a.deform = {{"default", "arm", "plainMesh", {SWrittenKey{0}.Int("offset", 3).Raw("vertices", "[1,2,3]"), SWrittenKey{1}}},
                {"default", "arm", "weightedMesh", {SWrittenKey{0}.Raw("vertices", "[1,2,3,4,5,6,7,8]")}},
                {"default", "body", "weightedBox", {SWrittenKey{0.5f}.Int("offset", 2).Raw("vertices", "[9]")}}};
    // Arm moves from 1 to 3 and leg from 3 to 0; the slots not named fill the free places in their
    // old order, which gives 3, 0, 2, 1, 4. Entries have to follow the slots' setup order, so arm
    // comes before leg. The second key has no offsets and so stores no table.
    a.drawOrder = {SWrittenKey{0}.Raw("offsets", "[{\"slot\":\"arm\",\"offset\":2},{\"slot\":\"leg\",\"offset\":-3}]"),
                   SWrittenKey{1.5f}};
    // The first key gives only the name and so takes the event's own values; the second overrides
    // all three.
    a.events = {SWrittenKey{0.1f}.Text("name", "hit"), SWrittenKey{0.2f}.Text("name", "hit").Int("int", 9).Real("float", 2.5f).Text("string", "pow"),
                SWrittenKey{2.5f}.Text("name", "quiet")};
    return a;
}

}  // namespace

TEST(SkeletonJsonReader, EveryKeyReadsAsPythonReadsIt)
{
    SWrittenSkeleton written = EveryKeySkeleton();
    // An animation without timelines is still kept, and shows as a line of its own in the dump.
    written.animations = {EveryTimeline(), SWrittenAnimation{"empty"}};
    ExpectReadingMatchesPython("every key", SkeletonJsonText(written));
}

// Keys left out take their defaults: width 32, white, mixes 1, percent
// position, length spacing, tangent rotation, frames at time 0; a skin's
// slot key that names no slot keeps its attachments under slot -1.
TEST(SkeletonJsonReader, DefaultsReadAsPythonReadsThem)
{
    // Beyond missing keys, this covers a colour of only three characters and an empty "scale"
    // list, on both of which the two readers have to agree. The region "r" has no path and is
    // found by its key.
    const std::string json = R"({"bones":[{"name":"root"},{"name":"b","parent":"root"}],
        "slots":[{"name":"s","bone":"b"},{"name":"t","bone":"root","color":"abc"}],
        "ik":[{"name":"i","bones":["b"],"target":"root"}],
        "transform":[{"name":"t","bones":["b"],"target":"root"}],
        "path":[{"name":"p","bones":["b"],"target":"s"}],
        "skins":{"default":{"s":{"r":{},"box":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,1,0,0,1]},
            "m":{"type":"mesh","path":"r","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],"vertices":[0,0,1,0,0,1]},
            "p":{"type":"path","vertexCount":6,"vertices":[0,0,1,1,2,2,3,3,4,4,5,5],"lengths":[5]}},
            "nowhere":{"x":{"path":"r"}}}},
        "events":{"e":{}},
        "animations":{"a":{"bones":{"b":{"rotate":[{}],"translate":[{"time":1}],"scale":[]}},
            "slots":{"s":{"color":[{"color":"ffffffff"}]}},"ik":{"i":[{}]},"transform":{"t":[{}]},
            "paths":{"p":{"position":[{}],"spacing":[{}],"mix":[{}]}},"deform":{"default":{"s":{"m":[{}]}}},
            "drawOrder":[{}],"events":[{"name":"e"}]}}})";
    ExpectReadingMatchesPython("defaults", json);
}

TEST(SkeletonJsonReader, FormatEdges)
{
    // No sections but the bones: empty tables and no default skin.
    SRead read = Read(R"({"bones":[]})");
    ASSERT_NE(read.data, nullptr) << read.error;
    // No count can be negative, so a sum of 0 means that each one is 0.
    EXPECT_EQ(read.data->bonesCount + read.data->slotsCount + read.data->skinsCount + read.data->eventsCount +
                  read.data->animationsCount + read.data->ikConstraintsCount +
                  read.data->transformConstraintsCount + read.data->pathConstraintsCount,
              0);
    EXPECT_EQ(read.data->defaultSkin, nullptr);
    EXPECT_EQ(read.data->hash, nullptr);
    SkeletonData_Dispose(read.data);

    // "Stepped" in another case is no curve; the key "CURVE" is found in any.
    read = Read(R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"rotate":[
        {"time":0,"CURVE":"stepped"},{"time":1,"curve":"Stepped"},{"time":2,"curve":[0.5]},{"time":3}]}}}}})");
    // A curve list of one number is refused and takes the whole document with it; no data comes
    // back for the keys that were valid.
    EXPECT_EQ(read.data, nullptr);
    EXPECT_EQ(read.error, "Invalid member: curve");
    // The same keys without the short curve, which shows that "CURVE" and "Stepped" were not what
    // was refused above.
    read = Read(R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"rotate":[
        {"time":0,"CURVE":"stepped"},{"time":1,"curve":"Stepped"},{"time":2}]}}}}})");
    ASSERT_NE(read.data, nullptr) << read.error;
    const CurveTimeline* rotate = static_cast<const CurveTimeline*>(read.data->animations[0]->timelines[0]);
    EXPECT_EQ(rotate->curves[0], float(CURVE_STEPPED));
    // The second key's curve starts kCurveEntries after the first one's. A text other than
    // "stepped" leaves it linear.
    EXPECT_EQ(rotate->curves[kCurveEntries], float(CURVE_LINEAR));
    SkeletonData_Dispose(read.data);

    // A linked mesh takes its parent's size; a draw-order frame moving slot
    // 3 back by 2 of 5 gives 0, 3, 1, 2, 4.
    SWrittenSkeleton written = EveryKeySkeleton();
    SWrittenAnimation order{"order"};
    // Goes in after rail, at index 5. The comparison below covers entries 0 to 4 of the order.
    written.slots.push_back({"fifth", "root"});
    order.drawOrder = {SWrittenKey{0}.Raw("offsets", "[{\"slot\":\"leg\",\"offset\":-2}]")};
    written.animations = {order};
    read = Read(SkeletonJsonText(written));
    ASSERT_NE(read.data, nullptr) << read.error;
    // Slot 1 is arm. The cast relies on the key belonging to a mesh, and the null check comes
    // before any member is read.
    const MeshAttachment* linked = static_cast<const MeshAttachment*>(Skin_GetAttachment(read.data->defaultSkin, 1, "linked"));
    ASSERT_NE(linked, nullptr);
    // The linked mesh itself was written with 999. Its parent has no width in the text, so the
    // value taken over is the default of 32.
    EXPECT_EQ(linked->width, 32);
    EXPECT_EQ(linked->parentMesh, Skin_GetAttachment(read.data->defaultSkin, 1, "plainMesh"));
    const DrawOrderTimeline* drawOrder = static_cast<const DrawOrderTimeline*>(read.data->animations[0]->timelines[0]);
    EXPECT_EQ(std::vector<int32_t>(drawOrder->drawOrders[0], drawOrder->drawOrders[0] + 5),
              (std::vector<int32_t>{0, 3, 1, 2, 4}));
    SkeletonData_Dispose(read.data);
}

// Under a locale whose decimal separator is a comma "1.5" still reads as
// 1.5, and the thread's locale is the same afterwards.
TEST(SkeletonJsonReader, ReadsNumbersTheSameUnderACommaLocale)
{
    // Copied because setlocale returns a pointer to storage that its next call may overwrite.
    const std::string previous = setlocale(LC_ALL, nullptr);
    // A machine without this locale fails the test instead of skipping it, so a missing locale
    // cannot hide a reader that depends on it.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
    SRead read = Read(R"({"bones":[{"name":"b","x":1.5,"length":-2.25e1}]})");
    EXPECT_EQ(std::string(localeconv()->decimal_point), ",");
    EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), "de_DE.UTF-8");
    // Put back before the assertion on the data, which would return early on a failed read and
    // leave the comma locale to the tests after it.
    setlocale(LC_ALL, previous.c_str());
    ASSERT_NE(read.data, nullptr) << read.error;
    EXPECT_EQ(read.data->bones[0]->x, 1.5f);
    // The exponent form has to survive as well: -2.25e1 is -22.5, which a float holds exactly, so
    // plain equality will do.
    EXPECT_EQ(read.data->bones[0]->length, -22.5f);
    SkeletonData_Dispose(read.data);
}

namespace {

// Holds bare pointers. Cases built with c_str() of a temporary string work because such
// temporaries live until the full expression ends, and that includes the ExpectRefused call.
// Storing such a list in a variable first would leave the pointers dangling.
struct SRefusal {
    const char* json;
    const char* message;
};

// A refusal has three signs, and each case must show all of them: no data, the exact message in
// the reader, and the same message on the debug console after "Skeleton Error:", with no space
// between and a newline at the end.
void ExpectRefused(const std::vector<SRefusal>& cases)
{
    for (const SRefusal& c : cases) {
        // A guard and a console for each case, so that the text compared holds the output of this
        // one read.
        CConsoleStateGuard guard;
        CRecordingConsole console;
        DebugConsole = &console;
        SRead read = Read(c.json);
        EXPECT_EQ(read.data, nullptr) << c.json;
        EXPECT_EQ(read.error, c.message) << c.json;
        EXPECT_EQ(console.text, std::string("Skeleton Error:") + c.message + "\n") << c.json;
        SkeletonData_Dispose(read.data);
    }
}

// Written in binary so that the bytes are those of the text on every platform. The stream closes
// on return, before the reader opens the file.
bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// A macro and not a constant, so that the compiler can join it to the literals around it. It has
// no outer braces: each fixture puts "{" before it and goes on with a comma and the section under
// test. It gives bones root 0 and b 1, and one slot s on b.
#define SKELETON_BONES R"("bones":[{"name":"root"},{"name":"b","parent":"root"}],"slots":[{"name":"s","bone":"b"}])"

}  // namespace

// Every message of the format's table, each from a fixture of its own, on
// the debug console as the runtime reports it.
TEST(SkeletonJsonReader, EveryFormatErrorHasItsMessage)
{
    // Apart from the first, each fixture parses as JSON and has one name that cannot be resolved
    // or is not known, and the message ends with that name. The syntax error instead quotes the
    // text from where parsing stopped. The second case does have a bone "b", but listed after its
    // child: a parent has to come first. In the mesh case "nomesh" is looked for in the default
    // skin, as no skin is named.
    ExpectRefused({
        {R"({"bones":[}])", "Invalid skeleton JSON: }]"},
        {R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})", "Parent bone not found: b"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"x"}]})", "Slot bone not found: x"},
        {"{" SKELETON_BONES R"(,"ik":[{"name":"i","bones":["b","q"],"target":"root"}]})", "IK bone not found: q"},
        {"{" SKELETON_BONES R"(,"transform":[{"name":"t","bones":["q"],"target":"root"}]})", "Transform bone not found: q"},
        {"{" SKELETON_BONES R"(,"path":[{"name":"p","bones":["q"],"target":"s"}]})", "Path bone not found: q"},
        {"{" SKELETON_BONES R"(,"ik":[{"name":"i","bones":["b"],"target":"q"}]})", "Target bone not found: q"},
        {"{" SKELETON_BONES R"(,"transform":[{"name":"t","bones":["b"],"target":"q"}]})", "Target bone not found: q"},
        {"{" SKELETON_BONES R"(,"path":[{"name":"p","bones":["b"],"target":"q"}]})", "Target slot not found: q"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"type":"sprite"}}}}})", "Unknown attachment type: sprite"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"path":"nothere"}}}}})", "Region not found: nothere"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"type":"linkedmesh","path":"r","parent":"m","skin":"ghost"}}}}})",
         "Skin not found: ghost"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"type":"mesh","path":"r","parent":"nomesh"}}}}})",
         "Parent mesh not found: nomesh"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"slots":{"x":{}}}}})", "Slot not found: x"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"drawOrder":[{"offsets":[{"slot":"y"}]}]}}})", "Slot not found: y"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"slots":{"s":{"wobble":[]}}}}})", "Invalid timeline type for a slot: wobble"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"bones":{"x":{}}}}})", "Bone not found: x"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"bones":{"b":{"flip":[]}}}}})", "Invalid timeline type for a bone: flip"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"paths":{"x":{}}}}})", "Path constraint not found: x"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{}},"animations":{"a":{"deform":{"default":{"s":{"x":[]}}}}}})",
         "Attachment not found: x"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"events":[{"name":"x"}]}}})", "Event not found: x"},
    });
}

// A message longer than 255 characters is cut there; the file variant
// names a file it cannot read.
TEST(SkeletonJsonReader, MessagesAreCutAndUnreadableFilesNamed)
{
    // The fixed part of the message is 23 characters, so the whole would be 423; the cut at 255
    // keeps 232 of the letters.
    const std::string name(400, 'q');
    SRead read = Read(R"({"bones":[{"name":"a","parent":")" + name + "\"}]}");
    EXPECT_EQ(read.data, nullptr);
    EXPECT_EQ(read.error, ("Parent bone not found: " + name).substr(0, 255));

    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    // Needs no atlas, since the one file that loads below has no attachments and so looks up no
    // region.
    SkeletonJson* reader = SkeletonJson_Create(nullptr);
    EXPECT_EQ(SkeletonJson_ReadSkeletonDataFile(reader, "/nonexistent/skeleton.json"), nullptr);
    EXPECT_STREQ(reader->error, "Unable to read skeleton file: /nonexistent/skeleton.json");
    CTempDir dir;
    // An empty file gives the same message as one that does not exist.
    ASSERT_TRUE(WriteFile(dir.File("empty.json"), ""));
    EXPECT_EQ(SkeletonJson_ReadSkeletonDataFile(reader, dir.File("empty.json").c_str()), nullptr);
    EXPECT_EQ(std::string(reader->error), "Unable to read skeleton file: " + dir.File("empty.json"));
    ASSERT_TRUE(WriteFile(dir.File("bones.json"), R"({"bones":[{"name":"only"}]})"));
    // The same reader as in the two failures before: a successful read has to leave its error null
    // and not the old message.
    SkeletonData* data = SkeletonJson_ReadSkeletonDataFile(reader, dir.File("bones.json").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reader->error, nullptr);
    EXPECT_STREQ(data->bones[0]->name, "only");
    SkeletonData_Dispose(data);
    SkeletonJson_Dispose(reader);
    // The console has been recording since before the first failure, so this looks for one message
    // in the text instead of comparing all of it.
    EXPECT_TRUE(console.Holds("Skeleton Error:Unable to read skeleton file: /nonexistent/skeleton.json\n"));
}

// What the format leaves open, and every text that would make posing or
// drawing read outside a table, is refused with a message naming the
// member or the attachment.
TEST(SkeletonJsonReader, MalformedAndUnsafeTextsAreRefused)
{
    // Some limits behind these cases: the box has 6 numbers to deform, so 3 values from offset 4
    // would end at 7. Six path vertices have room for two lengths, not three. In the draw orders,
    // a lone slot cannot move by 1; s1 may not be listed before s0; and s0 moved by 2 takes place
    // 2, which s2 with offset 0 also claims. A curve list needs more than three numbers. Where a
    // message names an attachment, it is the one holding the bad member.
    ExpectRefused({
        {R"({"slots":[]})", "Missing member: bones"},
        {R"({"bones":[{"x":1}]})", "Missing member: name"},
        {R"({"bones":[{"name":3}]})", "Missing member: name"},
        {R"({"skeleton":{"version":"3"},"bones":[]})", "Missing member: hash"},
        {R"({"skeleton":{"hash":"h"},"bones":[]})", "Missing member: version"},
        {"{" SKELETON_BONES R"(,"ik":[{"bones":["b"],"target":"root"}]})", "Missing member: name"},
        {"{" SKELETON_BONES R"(,"path":[{"name":"p","bones":["b"]}]})", "Missing member: target in p"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s","bone":"b","blend":1}]})", "Invalid member: blend in s"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s","bone":"b","attachment":["x"]}]})",
         "Invalid member: attachment in s"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"type":"boundingbox","vertexCount":3}}}}})",
         "Missing member: vertices in a"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"type":"path","vertexCount":6,"vertices":[0,0,1,1,2,2,3,3,4,4,5,5]}}}}})",
         "Missing member: lengths in a"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":{"type":"path","vertexCount":6,"vertices":[0,0,1,1,2,2,3,3,4,4,5,5],"lengths":[1,2,3]}}}}})",
         "Invalid member: lengths in a"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"m":{"type":"mesh","path":"r","uvs":[0,0,1,0,0,1],"vertices":[0,0,1,0,0,1]}}}}})",
         "Missing member: triangles in m"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"m":{"type":"mesh","path":"r","triangles":[],"vertices":[]}}}}})",
         "Missing member: uvs in m"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"m":{"type":"mesh","path":"r","uvs":[0,0,1],"triangles":[],"vertices":[0,0,1]}}}}})",
         "Invalid member: uvs in m"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"b":{"type":"boundingbox","vertexCount":-2,"vertices":[]}}}}})",
         "Invalid member: vertexCount in b"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"slots":{"s":{"color":[{"time":0}]}}}}})", "Missing member: color"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"slots":{"s":{"attachment":[{"time":0}]}}}}})", "Missing member: name"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"slots":{"s":{"attachment":[{"name":5}]}}}}})", "Invalid member: name"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"events":[{"time":0}]}}})", "Missing member: name"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"deform":{"ghost":{}}}}})", "Skin not found: ghost"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"box":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,1,0,0,1]}}}},)"
         R"("animations":{"a":{"deform":{"default":{"s":{"box":[{"offset":4,"vertices":[1,2,3]}]}}}}}})",
         "Invalid member: vertices"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"box":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,1,0,0,1]}}}},)"
         R"("animations":{"a":{"deform":{"default":{"s":{"box":[{"offset":-1,"vertices":[1]}]}}}}}})",
         "Invalid member: vertices"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"r":{"path":"r"}}}},)"
         R"("animations":{"a":{"deform":{"default":{"s":{"r":[{}]}}}}}})",
         "Attachment has no vertices to deform: r"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"drawOrder":[{"offsets":[{"slot":"s","offset":1}]}]}}})",
         "Invalid draw order offset for slot: s"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s0","bone":"b"},{"name":"s1","bone":"b"},{"name":"s2","bone":"b"}],)"
         R"("animations":{"a":{"drawOrder":[{"offsets":[{"slot":"s1","offset":1},{"slot":"s0","offset":1}]}]}}})",
         "Invalid draw order offset for slot: s0"},
        {R"({"bones":[{"name":"b"}],"slots":[{"name":"s0","bone":"b"},{"name":"s1","bone":"b"},{"name":"s2","bone":"b"}],)"
         R"("animations":{"a":{"drawOrder":[{"offsets":[{"slot":"s0","offset":2},{"slot":"s2","offset":0}]}]}}})",
         "Invalid draw order offset for slot: s2"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"drawOrder":[{"offsets":[{"slot":"s","offset":2147483647}]}]}}})",
         "Invalid draw order offset for slot: s"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"bones":{"b":{"rotate":[{"curve":[1,2,3]},{}]}}}}})", "Invalid member: curve"},
        {"{" SKELETON_BONES R"(,"skins":["s"]})", "Invalid member: skins"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"bones":{"b":[1]}}}})", "Invalid member: b"},
        {"{" SKELETON_BONES R"(,"animations":{"a":{"ik":[[{"time":0}]]}}})", "Invalid member: ik"},
        {"{" SKELETON_BONES R"(,"events":["e"]})", "Invalid member: events"},
        {"{" SKELETON_BONES R"(,"skins":{"default":{"s":{"r":{"path":"r"},"b":{"type":"mesh","path":"r","parent":"r"}}}}})",
         "Parent mesh not found: r"},
    });
}

// Indices read from the text are checked against the tables they index:
// weighted vertices naming bones the skeleton lacks or running past their
// array or short of the vertex count, triangles naming missing vertices, and
// paths too short to hold a curve.
TEST(SkeletonJsonReader, IndicesOutsideTheirTablesAreRefused)
{
    // The head opens four objects, which the tail closes. The mesh part opens the attachment's own
    // object, and each case closes that after its triangles and vertices.
    const std::string head = "{" SKELETON_BONES R"(,"skins":{"default":{"s":{"a":)";
    const std::string tail = "}}}}";
    const std::string mesh = R"({"type":"mesh","path":"r","uvs":[0,0,1,0,0,1],)";
    // The skeleton has only bones 0 and 1, so the first two cases fail on their first vertex, with
    // bone 2 and bone -1. The fourth has 9 numbers, so its second vertex lacks its weight. With
    // three vertices, a triangle can name 0 to 2 but neither 3 nor -1. The box's vertex claims two
    // bones and needs 9 numbers where there are 8. An open path of 5 vertices and a closed one of
    // 2 are too short, while the fixture's 6 and 3 load.
    ExpectRefused({
        {(head + mesh + R"("triangles":[0,1,2],"vertices":[1,2,0,0,1,1,0,0,1,1,0,0,1]})" + tail).c_str(),
         "Invalid weighted vertices in attachment: a"},
        {(head + mesh + R"("triangles":[0,1,2],"vertices":[1,-1,0,0,1,1,0,0,1,1,0,0,1]})" + tail).c_str(),
         "Invalid weighted vertices in attachment: a"},
        {(head + mesh + R"("triangles":[0,1,2],"vertices":[1,0,0,0,1,1,0,0,1,3,0,0,1]})" + tail).c_str(),
         "Invalid weighted vertices in attachment: a"},
        {(head + mesh + R"("triangles":[0,1,2],"vertices":[1,0,0,0,1,1,0,0,1]})" + tail).c_str(),
         "Invalid weighted vertices in attachment: a"},
        {(head + mesh + R"("triangles":[0,1,2],"vertices":[1,0,0,0,1,1,0,0,1,1,0,0,1,1,0,0,1]})" + tail).c_str(),
         "Invalid weighted vertices in attachment: a"},
        {(head + mesh + R"("triangles":[0,1,3],"vertices":[0,0,1,0,0,1]})" + tail).c_str(),
         "Invalid triangles in attachment: a"},
        {(head + mesh + R"("triangles":[0,-1,2],"vertices":[0,0,1,0,0,1]})" + tail).c_str(),
         "Invalid triangles in attachment: a"},
        {(head + R"({"type":"boundingbox","vertexCount":1,"vertices":[2,0,0,0,1,1,0,0]})" + tail).c_str(),
         "Invalid weighted vertices in attachment: a"},
        {(head + R"({"type":"path","vertexCount":5,"vertices":[0,0,1,1,2,2,3,3,4,4],"lengths":[1]})" + tail).c_str(),
         "Too few path vertices in attachment: a"},
        {(head + R"({"type":"path","closed":true,"vertexCount":2,"vertices":[0,0,1,1],"lengths":[]})" + tail).c_str(),
         "Too few path vertices in attachment: a"},
    });
}
