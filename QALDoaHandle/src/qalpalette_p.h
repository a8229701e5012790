#pragma once

#include <cstdint>

// The three colour ramps (blue, green, red per entry) and the row colouring
// shared by the palette routines and the renderer.
namespace qalpalette {

struct Palette {
    const uint8_t (*bgr)[3];
    int last; // index of the last entry
};

const Palette& rainbow();
const Palette& iron();
const Palette& grey();

// Colours n values into 3-byte (or, with alpha, 4-byte) pixels: at or below low
// (or not a number) black, above high the last entry, else the entry nearest
// to (v - low) x last / (high - low), halves away from zero. A window whose
// ends are not numbers leaves everything black. The pixels must be zero
// already where the row stays black.
void colourRow(const float* v, int n, float low, float high, const Palette& palette, uint8_t* out);
void colourRowAlpha(const float* v, int n, float low, float high, const Palette& palette, uint8_t alpha,
                    uint8_t* out);

} // namespace qalpalette
