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
