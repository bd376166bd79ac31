#pragma once
// OrvexEngine.Bounds
#include <cstdint>

#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Bounds
{
    Vector3 m_Center;
    Vector3 m_Extents; ///< half the size
};
static_assert(sizeof(Bounds) == 24, "Bounds layout");

void DeclareBounds(QuarnImage* image);
} // namespace OrvexEngine
