// The general 4 x 4 inverse the cameras and the device's culling bounds use.
#pragma once

// Inverts a 4 x 4 float matrix (16 floats, either storage order: the
// inverse of the transpose is the transpose of the inverse) in place by
// cofactors. False, with the matrix unchanged, when the determinant is
// exactly 0 or not a number.
bool Matrix_Invert(float* m);
