#pragma once
// OrvexEngine.AttributeHelperEngine
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AttributeHelperEngine : QuarnObject
{
};

void DeclareAttributeHelperEngine(QuarnImage* image);
} // namespace OrvexEngine
