#pragma once

class QALDoaFreqBands;

// Test hook, null in use: called in the middle of every pick-up block, after
// the current frame's spectra are taken and before they are combined, with
// the band list the block was given.
extern void (*qalDoaPickupTestHook)(QALDoaFreqBands& bands);
