/*
 * Turns physics geometry into line, triangle and ellipse calls by two separate routes. For a whole
 * world, CPhysicsWorld::DrawDebug translates the caller's flags, and the library's own walk then
 * calls back into CPhysicsDebugRender, where positions are multiplied by the inverse of the
 * world's scale. For one instance, CPhysicsObject walks its body's fixture and joint lists itself
 * and takes that inverse as an argument. The callbacks change the shared draw colour and leave it
 * changed, while the instance route draws with whatever colour is already set.
 */
#include "Physics/PhysicsDebugRender.h"

#include <cmath>

#include "Base/Instance.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Physics/PhysicsWorld.h"

namespace {

// physics_world_draw_debug's flags and the library's: centres of mass,
// boxes and pairs sit on other bits there, and the oriented boxes and core
// shapes have none.
struct SDebugFlag {
    // The two bit sets differ in order, so flags go through this table and are not passed on as
    // they are. A library value of 0 marks a flag that switches nothing on.
    uint32_t ours;
    uint32_t library;
};
constexpr SDebugFlag kDebugFlags[] = {
    {1, b2Draw::e_shapeBit},  {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit}, {8, b2Draw::e_aabbBit},
    {16, 0},                  {32, 0},                 {64, b2Draw::e_pairBit},
};

// In world units, so the drawn axes grow and shrink with the world's scale, unlike the revolute
// cross, which keeps its size in pixels.
constexpr float kTransformAxisLength = 0.4f;
constexpr uint32_t kTransformXColour = 0x0000FF;
constexpr uint32_t kTransformYColour = 0xFF0000;
// Half the arms of the cross that marks a revolute joint, in pixels.
constexpr float kRevoluteCross = 2.0f;

uint32_t ComponentByte(float component)
{
    // Scaling by 256 spreads the values evenly over the bytes but takes 1.0 to 256, so the result
    // is held at 255.
    const float scaled = component * 256.0f;
    // The negated test also sends a NaN to 0, which keeps it away from the integer conversion,
    // where it would be undefined.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

void Line(b2Vec2 a, b2Vec2 b)
{
    Graphics_DrawLine(a.x, a.y, b.x, b.y);
}

} // namespace

// ============================================================= renderer ===

uint32_t CPhysicsDebugRender::MakeColour(const b2Color& colour)
{
    return Graphics_MakeColour(int32_t(ComponentByte(colour.r)), int32_t(ComponentByte(colour.g)),
                               int32_t(ComponentByte(colour.b)));
}

uint32_t CPhysicsDebugRender::LibraryFlags(uint32_t flags)
{
    uint32_t library = 0;
    // Flags of 12, for example, pick the rows for 4 and 8 and give the library's centre of mass
    // and box bits. Bits with no row are dropped.
    for (const SDebugFlag& flag : kDebugFlags)
        if ((flags & flag.ours) != 0) library |= flag.library;
    return library;
}

float CPhysicsDebugRender::Inverse() const
{
    // The world keeps metres per pixel, so at a scale of 0.1 this gives 10 pixels to the metre. It
    // is read again on each call and so follows a changed scale.
    return 1.0f / m_world->pixelToMetres;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    Graphics_SetDrawColour(MakeColour(colour));
    const float inverse = Inverse();
    // The remainder closes the outline: with 4 vertices the last pass joins vertex 3 to vertex 0.
    for (int32 i = 0; i < count; ++i) Line(inverse * vertices[i], inverse * vertices[(i + 1) % count]);
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour)
{
    Graphics_SetDrawColour(MakeColour(colour));
    const float inverse = Inverse();
    // Five vertices give the triangles 0-1-2, 0-2-3 and 0-3-4. The fan covers the shape exactly
    // because the library's polygons are convex.
    for (int32 i = 1; i + 1 < count; ++i) {
        const b2Vec2 a = inverse * vertices[0], b = inverse * vertices[i], c = inverse * vertices[i + 1];
        Graphics_DrawTriangle(false, a.x, a.y, b.x, b.y, c.x, c.y);
    }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour)
{
    Graphics_SetDrawColour(MakeColour(colour));
    const float inverse = Inverse();
    Graphics_DrawEllipse(true, (centre.x - radius) * inverse, (centre.y - radius) * inverse,
                         (centre.x + radius) * inverse, (centre.y + radius) * inverse);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour)
{
    Graphics_SetDrawColour(MakeColour(colour));
    const float inverse = Inverse();
    Graphics_DrawEllipse(false, (centre.x - radius) * inverse, (centre.y - radius) * inverse,
                         (centre.x + radius) * inverse, (centre.y + radius) * inverse);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    Graphics_SetDrawColour(MakeColour(colour));
    const float inverse = Inverse();
    Line(inverse * p1, inverse * p2);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& transform)
{
    const float inverse = Inverse();
    const b2Vec2 origin = inverse * transform.p;
    Graphics_SetDrawColour(kTransformXColour);
    // The axis is lengthened in world units before the conversion, so both ends of the line go
    // through the same scale.
    Line(origin, inverse * (transform.p + kTransformAxisLength * transform.q.GetXAxis()));
    Graphics_SetDrawColour(kTransformYColour);
    Line(origin, inverse * (transform.p + kTransformAxisLength * transform.q.GetYAxis()));
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour)
{
    Graphics_SetDrawColour(MakeColour(colour));
    const b2Vec2 centre = Inverse() * p;
    // The size is in pixels already, so only the centre is converted and a point looks the same at
    // every world scale.
    const float half = 0.5f * size;
    Graphics_DrawEllipse(false, centre.x - half, centre.y - half, centre.x + half, centre.y + half);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32_t count)
{
    const float inverse = Inverse();
    for (int32_t i = 0; i < count; ++i) {
        Graphics_SetDrawColour(colours[i] & 0xFFFFFFu);
        // The top byte becomes an alpha from 0 to 1, so 0x80 gives 128 / 255, about 0.5. It is set
        // apart from the colour, which is masked to its low 24 bits above.
        Graphics_SetDrawAlpha(float(colours[i] >> 24) / 255.0f);
        Graphics_DrawEllipse(true, (centres[i].x - radius) * inverse, (centres[i].y - radius) * inverse,
                             (centres[i].x + radius) * inverse, (centres[i].y + radius) * inverse);
    }
}

void CPhysicsWorld::DrawDebug(uint32_t flags)
{
    // The flags must be set before the walk, because the library tests them to decide what to
    // draw. They are cleared afterwards, so the renderer asks for nothing between calls.
    debugRender->SetFlags(CPhysicsDebugRender::LibraryFlags(flags));
    world->DebugDraw();
    debugRender->SetFlags(0);
}

// ======================================================== one instance ===

void CPhysicsObject::DebugDraw(float inverse)
{
    if (body == nullptr) return;
    DebugDrawFixtures(inverse);
    DebugDrawJoints(inverse);
}

void CPhysicsObject::DebugDrawFixtures(float inverse)
{
    // Fixture vertices are relative to the body, so its position and angle are read once here and
    // applied to each of them.
    const b2Vec2 p = body->GetPosition();
    const float angle = body->GetAngle();
    const float c = std::cos(angle), s = std::sin(angle);
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // The circle is centred on the body's position, which fits SetCircleShape, where only
            // the radius is set. A circle looks the same at any angle, so no rotation is needed.
            const float r = shape->m_radius;
            Graphics_DrawEllipse(true, (p.x - r) * inverse, (p.y - r) * inverse, (p.x + r) * inverse,
                                 (p.y + r) * inverse);
            continue;
        }
        // Edges, and so the segments of a chain, have no outline here.
        if (shape->GetType() != b2Shape::e_polygon) continue;
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        const int32_t count = polygon->m_count;
        // Rotates, then moves, then scales. At a quarter turn (c = 0, s = 1) the vertex (1, 0)
        // lands at p + (0, 1).
        auto place = [&](const b2Vec2& v) {
            return inverse * b2Vec2(v.x * c - v.y * s + p.x, v.x * s + v.y * c + p.y);
        };
        for (int32_t i = 1; i <= count; ++i) Line(place(polygon->m_vertices[i - 1]), place(polygon->m_vertices[i % count]));
    }
}

void CPhysicsObject::DebugDrawJoints(float inverse)
{
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
        // The list holds the joints attached to this body, whichever end it is, so a joint between
        // two instances is drawn by both when both are drawn.
        b2Joint* joint = edge->joint;
        const b2Vec2 a = inverse * joint->GetAnchorA();
        switch (joint->GetType()) {
        case e_revoluteJoint:
            Graphics_DrawLine(a.x - kRevoluteCross, a.y - kRevoluteCross, a.x + kRevoluteCross, a.y + kRevoluteCross);
            Graphics_DrawLine(a.x - kRevoluteCross, a.y + kRevoluteCross, a.x + kRevoluteCross, a.y - kRevoluteCross);
            break;
        case e_prismaticJoint: Line(a, inverse * body->GetPosition()); break;
        case e_distanceJoint: Line(a, inverse * joint->GetAnchorB()); break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 groundA = inverse * pulley->GetGroundAnchorA();
            const b2Vec2 groundB = inverse * pulley->GetGroundAnchorB();
            // Each instance draws the rope on its own side only, while the line between the ground
            // anchors is drawn from either side.
            if (joint->GetBodyA() == body)
                Line(a, groundA);
            else
                Line(inverse * joint->GetAnchorB(), groundB);
            Line(groundA, groundB);
            break;
        }
        default: break;
        }
    }
}
