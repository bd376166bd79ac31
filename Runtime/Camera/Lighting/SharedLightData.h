#pragma once
// The values of a light that culling and the render loops read off the main thread. The
// light component owns one and hands out references; the fields here are what culling reads.
#include <cstdint>

#include "Runtime/Core/Threads/ThreadSharedObject.h"

class SharedLightData : public ThreadSharedObject
{
public:
    int32_t type = 2;       ///< 0 spot, 1 directional, 2 point, 3 baked only
    int32_t shadowType = 0; ///< m_Shadows.m_Type: 0 none
};
