// Debug drawing of a physics world with the engine's 2D primitives, in
// pixels: the library walks the world and calls the world's
// CPhysicsDebugRender (CPhysicsWorld::DrawDebug), and an instance's own
// body and joints are outlined in the current draw colour
// (CPhysicsObject::DebugDraw). Both draw into whatever target and
// transform the drawing code has set.
//
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* owner) : m_world(owner) {}

    // Each sets the draw colour from the library's and draws in pixels.
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    // A fan from vertex 0, from 3 vertices up.
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    // The axis is not drawn.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    // A red x axis and a blue y axis 0.4 world units long.
    void DrawTransform(const b2Transform& transform) override;
    // A filled ellipse `size` pixels across.
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // An outline of the radius around each centre, in the particle's own
    // colour word (red in the low byte, alpha in the top one). The
    // library's walk never asks for it.
    void DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32_t count);

    // Each component x 256, truncated and held to 0-255 (so 0.5 is 128 and
    // 1.0 is 255), red in the low byte.
    static uint32_t MakeColour(const b2Color& colour);
    // The library's draw flags for the flags of physics_world_draw_debug.
    static uint32_t LibraryFlags(uint32_t flags);

private:
    // 1 / the world's scale, in single precision.
    float Inverse() const;

    CPhysicsWorld* m_world;
};
