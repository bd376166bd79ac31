#pragma once
// The record a present hands to the shell: the player's tick totals of the frame, then the
// device's frame statistics. The shell does not read it; the layout is the shell's
// (nine 64-bit values, two 32-bit, one 64-bit, three 32-bit, one 64-bit, eight 32-bit).
#include <cstddef>
#include <cstdint>

struct PlayerFrameTimings;
class GfxDeviceStats;

struct OrvexFrameStats
{
    uint64_t fixedBehaviourManagerTicks;
    uint64_t physicsTicks;
    uint64_t behaviourManagerTicks;
    uint64_t delayedCallTicks;
    uint64_t skinningTicks;
    uint64_t animationTicks;
    uint64_t renderingTicks;
    uint64_t fixedStepCount; ///< the timings' 32-bit count
    uint64_t dynamicBatchingTicks;
    int32_t batches;
    int32_t drawCalls;
    uint64_t triangles;
    int32_t vertices;
    int32_t dynamicBatches;
    int32_t dynamicBatchedDraws;
    uint64_t dynamicBatchedTriangles;
    int32_t dynamicBatchedVertices;
    int32_t staticBatches;
    int32_t staticBatchedDraws;
    int32_t staticBatchedTriangles;
    int32_t staticBatchedVertices;
    int32_t setPassCalls;
    int32_t renderTargetSwitches;
    int32_t vertexBufferUploads;
};
static_assert(offsetof(OrvexFrameStats, batches) == 72);
static_assert(offsetof(OrvexFrameStats, triangles) == 80);
static_assert(offsetof(OrvexFrameStats, dynamicBatchedTriangles) == 104);
static_assert(sizeof(OrvexFrameStats) == 144);

/// The timings first, in their order, then the device's counters; every present fills it
/// this way, whatever the API.
OrvexFrameStats MakeOrvexFrameStats(const PlayerFrameTimings& timings, const GfxDeviceStats& stats);
