/*
 * Defines an attribute type that adds no fields to its base, and declares its registration
 * function.
 */
#pragma once
// OrvexEngine.ImageEffectTransformsToLDR
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ImageEffectTransformsToLDR : QuarnAttribute
{
};

void DeclareImageEffectTransformsToLDR(QuarnImage* image);
} // namespace OrvexEngine
