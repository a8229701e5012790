#pragma once

#include <cstdint>

struct StCamCfg;

inline constexpr int kQALDoaMaxMapSide = 2048;

// Bytes the beamformers of one kernel hold for a configuration: V3's
// quantised steering and build state, the extra map's steering and V4's
// per-bin grids (a program switch may build either).
uint64_t qalDoaSteeringBytes(const StCamCfg& cfg);
uint64_t qalDoaDistanceTableBytes(const StCamCfg& cfg);
// Half the physical memory: what one kernel may ask for.
uint64_t qalDoaMemoryBudget();
