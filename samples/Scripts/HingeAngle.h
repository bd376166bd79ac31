#pragma once
// The angle of a body turning about world z alone, from its rotation's z and w.
#include <cmath>

#include "Managed/OrvexEngine/Quaternion.h"

inline double DegreesAboutZ(const OrvexEngine::Quaternion& rotation)
{
    return 2 * std::atan2(double(rotation.z), double(rotation.w)) * 180 / 3.14159265358979;
}
