#pragma once
// Bytes of an object that live in another file: where (path), at which offset, how many.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    EngineString path;
};
