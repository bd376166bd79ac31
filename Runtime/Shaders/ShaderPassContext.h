#pragma once
// The state a pass is applied in: the keywords that select program variants and the global
// shader properties read when a material lacks one.
#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct ShaderPassContext
{
    int32_t leading = 0; ///< carried, never read here
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    uint8_t fullStencilState = 0;
};
