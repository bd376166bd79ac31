/*
 * Pairs a probe reference with its float weight in a plain struct, used as a value type without an
 * object header.
 */
#pragma once
// OrvexEngine.Rendering.ReflectionProbeBlendInfo
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Rendering
{
struct ReflectionProbeBlendInfo
{
    OrvexEngine::Object* probe;
    float weight;
};

void DeclareReflectionProbeBlendInfo(QuarnImage* image);
} // namespace OrvexEngine::Rendering
