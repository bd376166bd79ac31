#pragma once
// OrvexEngine.RectTransform
#include <cstdint>

#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct RectTransform : Transform
{
};

void DeclareRectTransform(QuarnImage* image);
} // namespace OrvexEngine
