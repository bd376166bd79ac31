/*
 * Declares an attribute type that adds no data to QuarnAttribute, and its registration function.
 */
#pragma once
// OrvexEngine.SerializeField
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SerializeField : QuarnAttribute
{
};

void DeclareSerializeField(QuarnImage* image);
} // namespace OrvexEngine
