/*
 * Holds width, height and refresh rate as three packed integers.
 */
#pragma once
// OrvexEngine.Resolution
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Resolution
{
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RefreshRate;
};
// Three 4-byte integers with no padding.
static_assert(sizeof(Resolution) == 12, "Resolution layout");

void DeclareResolution(QuarnImage* image);
} // namespace OrvexEngine
