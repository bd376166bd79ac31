/*
 * Defines an attribute type without data of its own, and declares its registration function.
 */
#pragma once
// OrvexEngine.ImageEffectOpaque
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ImageEffectOpaque : QuarnAttribute
{
};

void DeclareImageEffectOpaque(QuarnImage* image);
} // namespace OrvexEngine
