#pragma once
// OrvexEngine.Rect
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Rect
{
    float m_XMin;
    float m_YMin;
    float m_Width;
    float m_Height;
};
static_assert(sizeof(Rect) == 16, "Rect layout");

void DeclareRect(QuarnImage* image);
} // namespace OrvexEngine
