/*
 * Inverts a 4 x 4 matrix from twelve 2 x 2 minors: they first give the determinant, then the
 * sixteen cofactors, each scaled by its reciprocal. The input is overwritten only by the last
 * copy.
 */
#include "Graphics_API/Matrix_Invert.h"

#include <cmath>
#include <cstring>

// The cofactors are taken from 2 x 2 minors of the top and bottom row pairs
// (Laplace expansion along rows 0-1 against rows 2-3), so each minor is
// computed once and shared by four cofactors.
bool Matrix_Invert(float* m)
{
    // s0 to s5 take the column pairs 01, 02, 03, 12, 13 and 23 of the first two rows; c0 to c5
    // take the same pairs of the last two.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    // Each product joins complementary column pairs, so the indices add up to 5. For a diagonal of
    // 2, 4, 5, 10, s0 is 8 and c5 is 50, giving 400; inv[0] is then 4 * 50 / 400 = 0.5.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // NaN compares unequal to 0, so it needs its own test.
    if (det == 0.0f || std::isnan(det)) return false;
    const float r = 1.0f / det;
    // Later entries still read the original elements, so the results cannot go straight into m.
    float inv[16];
    inv[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * r;
    inv[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * r;
    inv[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * r;
    inv[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * r;
    inv[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * r;
    inv[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * r;
    inv[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * r;
    inv[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * r;
    inv[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * r;
    inv[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * r;
    inv[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * r;
    inv[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * r;
    inv[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * r;
    inv[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * r;
    inv[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * r;
    inv[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * r;
    std::memcpy(m, inv, sizeof inv);
    return true;
}
