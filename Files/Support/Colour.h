// Colour words and their hue/saturation/value form.
//
// Colour word (u32):   bits 0-7 red, 8-15 green, 16-23 blue; bits 24-31 are
//                      not part of the colour and are ignored on input.
// Packed HSV (u32):    bits 0-7 hue, 8-15 saturation, 16-23 value, each
//                      0 to 255; a hue of 255 stands for 360 degrees.
// RGB word (u32):      bits 16-23 red, 8-15 green, 0-7 blue (the order the
//                      HSV conversion builds; a colour word with red and
//                      blue exchanged).
#pragma once

#include <cstdint>

// Packed HSV of a colour word, computed in single precision.
uint32_t Colour_ToHSV(uint32_t colour);

// An RGB word (red high) from hue, saturation and value bytes.
uint32_t Colour_HSVToRGB(uint8_t h, uint8_t s, uint8_t v);

// The same colour as Colour_HSVToRGB, as a colour word (red low).
uint32_t Colour_HSVToColour(uint8_t h, uint8_t s, uint8_t v);

// a | b << 8 | c << 16 with a and b cut to a byte; c is not cut, so its
// higher bits reach the top byte.
uint32_t Colour_PackLowFirst(int32_t a, int32_t b, int32_t c);

// a << 16 | b << 8 | c with b and c cut to a byte; a is not cut.
uint32_t Colour_PackHighFirst(int32_t a, int32_t b, int32_t c);

// p[0] << 16 | p[1] << 8 | p[2].
uint32_t Colour_FromByteTriple(const uint8_t* p);

// Per channel c2 * amount + c1 * (1 - amount) in single precision, rounded
// to the nearest integer with halves to even and cut to a byte. A channel
// whose sum is not finite or lies outside the 32-bit integers gives 0.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount);
