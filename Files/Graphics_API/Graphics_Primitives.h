// The 2D primitives: points, lines, triangles, rectangles, circles and
// ellipses, rounded rectangles, arrows, buttons, health bars and the
// game's own primitives built vertex by vertex.
//
// Every primitive reserves its vertices in the vertex batch with the white
// texture; coordinates are in the current view's space and z is the
// current drawing depth. Colour arguments are 24-bit colours (red in the
// low byte); the draw alpha is added to each. Points and lines are nudged
// by 0.01 so they land inside pixels; filled rectangles reach one past
// their larger corner so both edge pixels are covered. Main thread only.
#pragma once

#include <cstdint>

// The vertices a game primitive holds; further vertices are dropped.
constexpr int32_t kUserPrimitiveMaxVertices = 1001;

void Graphics_DrawPoint(float x, float y);
void Graphics_DrawPointColour(uint32_t colour, float x, float y);
void Graphics_DrawLine(float x1, float y1, float x2, float y2);
void Graphics_DrawLineColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2);
// A quad of width w around the segment; nothing for a segment of length 0.
void Graphics_DrawLineWidth(float x1, float y1, float x2, float y2, float width);
void Graphics_DrawLineWidthColour(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width);
// A line with a triangular head of `size` (at most the line's length) at
// (x2, y2); nothing for a segment of length 0.
void Graphics_DrawArrow(float x1, float y1, float x2, float y2, float size);

void Graphics_DrawTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
void Graphics_DrawTriangleColour(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2,
                                 float y2, float x3, float y3);
// Corners in any order; both are covered.
void Graphics_DrawRectangle(bool outline, float x1, float y1, float x2, float y2);
// Corner colours clockwise from (x1, y1).
void Graphics_DrawRectangleColour(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline, float x1,
                                  float y1, float x2, float y2);

// Circle-precision segments around the centre; the colour forms take the
// centre colour c1 and the edge colour c2.
void Graphics_DrawEllipse(bool outline, float x1, float y1, float x2, float y2);
void Graphics_DrawEllipseColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2);
void Graphics_DrawCircle(bool outline, float x, float y, float radius);
void Graphics_DrawCircleColour(uint32_t c1, uint32_t c2, bool outline, float x, float y, float radius);
// Corner radii rx, ry (at most the width and height).
void Graphics_DrawRoundRect(bool outline, float x1, float y1, float x2, float y2, float rx, float ry);
void Graphics_DrawRoundRectColour(uint32_t c1, uint32_t c2, bool outline, float x1, float y1, float x2, float y2,
                                  float rx, float ry);

// White upper-left and grey lower-right bevels (swapped when not up) and a
// face in the draw colour inset by 2.
void Graphics_DrawButton(bool up, float x1, float y1, float x2, float y2);
// A bar filled to amount percent (clamped to 0-100) in direction 0 left to
// right, 1 right to left, 2 top down, 3 bottom up, its colour blended from
// minColour through midColour to maxColour; optionally a back and a black
// border.
void Graphics_DrawHealthBar(uint32_t backColour, uint32_t minColour, uint32_t midColour, uint32_t maxColour,
                            int32_t direction, bool showBack, float x1, float y1, float x2, float y2, float amount,
                            bool showBorder);

// ---- the game's own primitives

// Starts a primitive of a kind (pr_*) with a texture handle (-1 none, a
// texture id, or a page entry's handle, whose u, v then map into the
// entry's part of its page). Any other handle is a fatal runtime error
// "Illegal texture supplied." and the primitive has no texture.
void Graphics_PrimitiveBegin(int32_t kind, int64_t texture);
void Graphics_DrawVertex(float x, float y);
void Graphics_DrawVertexColour(uint32_t colour, float x, float y, float alpha);
void Graphics_DrawVertexTexture(float x, float y, float u, float v);
void Graphics_DrawVertexTextureColour(uint32_t colour, float x, float y, float u, float v, float alpha);
// Draws the stored vertices when they make at least one primitive of the
// kind; they stay until the next begin.
void Graphics_PrimitiveEnd();
// The vertices stored since the last begin.
int32_t Graphics_PrimitiveVertexCount();

// No primitive begun (tests).
void Graphics_ResetPrimitives();
