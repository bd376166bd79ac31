/*
 * Lays out one detail level as two floats followed by a pointer to a managed array.
 */
#pragma once
// OrvexEngine.LOD
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct LOD
{
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    QuarnArray* renderers;
};

void DeclareLOD(QuarnImage* image);
} // namespace OrvexEngine
