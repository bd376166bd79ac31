/*
 * Declares a Quarn object that carries three managed strings and a 32-bit integer, plus its
 * registration function.
 */
#pragma once
// OrvexEngine.ProceduralPropertyDescription
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ProceduralPropertyDescription : QuarnObject
{
    QuarnString* name;
    QuarnString* label;
    QuarnString* group;
    int32_t type;
};

void DeclareProceduralPropertyDescription(QuarnImage* image);
} // namespace OrvexEngine
