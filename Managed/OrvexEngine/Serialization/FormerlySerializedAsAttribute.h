/*
 * Gives the native layout of an attribute that carries one managed string, with the function that
 * registers it.
 */
#pragma once
// OrvexEngine.Serialization.FormerlySerializedAsAttribute
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Serialization
{
struct FormerlySerializedAsAttribute : QuarnAttribute
{
    QuarnString* m_oldName;
};

void DeclareFormerlySerializedAsAttribute(QuarnImage* image);
} // namespace OrvexEngine::Serialization
