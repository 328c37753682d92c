// Writer of the two texts a skeleton sprite is made from, for tests: the
// skeleton JSON (every key of its format's tables written out, defaults
// included, so a reader needs none of its own) and the atlas text, line by
// line as its grammar reads it.
//
// Reals are written with nine significant digits, which a reader of 32-bit
// floats turns back into exactly the values given.
#pragma once

#include <string>
#include <utility>
#include <vector>

// ------------------------------------------------------- skeleton JSON ---

struct SWrittenBone {
    std::string name{};
    std::string parent{};  // empty: a root bone, no "parent" key
    float length = 0, x = 0, y = 0, rotation = 0;
    float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    bool inheritRotation = true, inheritScale = true;
};

struct SWrittenSlot {
    std::string name{}, bone{};
    std::string color{};  // eight hexadecimal digits; empty: no "color"
    std::string attachment{};  // empty: no setup attachment
    std::string blend{};  // empty: no "blend"
};

// The keys written follow "type": region, boundingbox, mesh, linkedmesh or
// path; a mesh with a parent is written with the linked mesh's keys
// ("parent", "skin", "deform") in place of its own tables.
struct SWrittenAttachment {
    std::string key{};  // the name the skin keeps it under
    std::string name{};  // empty: no "name" (the key stands for it)
    std::string path{};  // empty: no "path"
    std::string type = "region";
    std::string color{};
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 32, height = 32;
    int vertexCount = 0;  // bounding boxes and paths
    std::vector<float> vertices{};  // plain pairs, or weighted runs
    std::vector<float> uvs{};  // meshes
    std::vector<int> triangles{};  // meshes
    std::vector<int> edges{};  // meshes; empty: no "edges"
    int hull = 0;
    std::vector<float> lengths{};  // paths
    bool closed = false, constantSpeed = true;
    std::string parent{}, skin{};  // linked meshes
    bool deform = true;
};

struct SWrittenSkinSlot {
    std::string slot{};
    std::vector<SWrittenAttachment> attachments{};
};

struct SWrittenSkin {
    std::string name{};
    std::vector<SWrittenSkinSlot> slots{};
};

struct SWrittenIk {
    std::string name{};
    std::vector<std::string> bones{};
    std::string target{};
    bool bendPositive = true;
    float mix = 1;
};

struct SWrittenTransform {
    std::string name{};
    std::vector<std::string> bones{};
    std::string target{};
    float rotation = 0, x = 0, y = 0, scaleX = 0, scaleY = 0, shearY = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
};

struct SWrittenPath {
    std::string name{};
    std::vector<std::string> bones{};
    std::string target{};  // a slot
    std::string positionMode = "percent", spacingMode = "length", rotateMode = "tangent";
    float rotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct SWrittenEvent {
    std::string name{};
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue{};  // empty: no "string"
};

// One key of a timeline: its time, its other members in the order given
// (each as JSON text) and its "curve" (JSON text; empty: none).
struct SWrittenKey {
    float time = 0;
    std::vector<std::pair<std::string, std::string>> members{};
    std::string curve{};

    SWrittenKey& Real(const std::string& key, float value);
    SWrittenKey& Int(const std::string& key, int value);
    SWrittenKey& Text(const std::string& key, const std::string& value);
    SWrittenKey& Raw(const std::string& key, const std::string& json);
    SWrittenKey& Stepped();
    SWrittenKey& Bezier(float cx1, float cy1, float cx2, float cy2);
};

// A timeline under its name ("rotate", "color", ...; for IK and transform
// timelines the constraint's name).
struct SWrittenTimeline {
    std::string name{};
    std::vector<SWrittenKey> keys{};
};

// The timelines of one slot, bone or path constraint.
struct SWrittenTarget {
    std::string name{};
    std::vector<SWrittenTimeline> timelines{};
};

struct SWrittenDeform {
    std::string skin{}, slot{}, attachment{};
    std::vector<SWrittenKey> keys{};
};

struct SWrittenAnimation {
    std::string name{};
    std::vector<SWrittenTarget> slots{}, bones{}, paths{};
    std::vector<SWrittenTimeline> ik{}, transform{};
    std::vector<SWrittenDeform> deform{};
    std::vector<SWrittenKey> drawOrder{}, events{};  // empty: no member
};

struct SWrittenSkeleton {
    std::string hash = "h", version = "3.4";
    float width = 0, height = 0;
    std::vector<SWrittenBone> bones{};
    std::vector<SWrittenSlot> slots{};
    std::vector<SWrittenIk> ik{};
    std::vector<SWrittenTransform> transform{};
    std::vector<SWrittenPath> path{};
    std::vector<SWrittenSkin> skins{};
    std::vector<SWrittenEvent> events{};
    std::vector<SWrittenAnimation> animations{};
};

std::string SkeletonJsonText(const SWrittenSkeleton& skeleton);

// ---------------------------------------------------------- atlas text ---

struct SWrittenAtlasRegion {
    std::string name{};
    bool rotate = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<int> split{}, pad{};  // four values each; empty: no line
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;
    int index = -1;
};

struct SWrittenAtlasPage {
    std::string name{};
    int width = 0, height = 0;  // 0 x 0: no size line
    std::string format = "RGBA8888";
    std::vector<std::string> filter = {"Linear", "Linear"};
    std::string repeat = "none";
    std::vector<SWrittenAtlasRegion> regions{};
};

struct SWrittenAtlas {
    std::vector<SWrittenAtlasPage> pages{};
    std::string lineEnd = "\n";
};

// Pages one after another, each after an empty line; region lines indented
// by two spaces as the export tool writes them.
std::string AtlasText(const SWrittenAtlas& atlas);
