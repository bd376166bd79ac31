/*
 * Declares a managed object type that adds no fields to Object.
 */
#pragma once
// OrvexEngine.TextAsset
#include <cstdint>

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct TextAsset : Object
{
};

void DeclareTextAsset(QuarnImage* image);
} // namespace OrvexEngine
