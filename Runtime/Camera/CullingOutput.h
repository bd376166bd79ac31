#pragma once
// What one cull produced: the visible indices per renderer type (0 static scene, 1 dynamic
// scene, 2 scene intermediate renderers, 3 camera intermediate renderers, 4 terrain).
#include <cstdint>

struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t reservedSize = 0;
};

struct CullingOutput
{
    static constexpr int kRendererTypeCount = 5;
    IndexList visible[kRendererTypeCount];
    bool useOcclusionCulling = false;
    void* occlusionQuery = nullptr;
};

/// The occlusion jobs may clear the flag while the main thread still schedules the jobs that
/// read it: every access once culling runs goes through these.
inline bool LoadUseOcclusionCulling(const bool& flag)
{
    return __atomic_load_n(&flag, __ATOMIC_ACQUIRE);
}
inline void StoreUseOcclusionCulling(bool& flag, bool value)
{
    __atomic_store_n(&flag, value, __ATOMIC_RELEASE);
}
