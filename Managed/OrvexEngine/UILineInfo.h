#pragma once
// OrvexEngine.UILineInfo: one generated line's first character, height and top.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
};
static_assert(sizeof(UILineInfo) == 12, "the text generator's line record");

void DeclareUILineInfo(QuarnImage* image);
} // namespace OrvexEngine
