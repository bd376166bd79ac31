#pragma once
// OrvexEngine.BoxCollider: a box collider, added by scripts that need a collider to measure.
#include "Managed/OrvexEngine/Collider.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct BoxCollider : Collider
{
};

void DeclareBoxCollider(QuarnImage* image);
} // namespace OrvexEngine
