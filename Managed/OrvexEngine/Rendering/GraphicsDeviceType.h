/*
 * Declares a graphics device type as a bare 32-bit integer without named constants.
 */
#pragma once
// OrvexEngine.Rendering.GraphicsDeviceType
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Rendering
{
enum class GraphicsDeviceType : int32_t
{
};

void DeclareGraphicsDeviceType(QuarnImage* image);
} // namespace OrvexEngine::Rendering
