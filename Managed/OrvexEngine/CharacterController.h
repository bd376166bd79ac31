#pragma once
// OrvexEngine.CharacterController: a collider moved by explicit displacement.
#include <cstdint>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct CharacterController : Collider
{
};

/// The collision flags of the move: 1 sides, 2 above, 4 below.
int32_t CharacterController_Move(CharacterController* self, Vector3 motion);
Vector3 CharacterController_get_velocity(CharacterController* self);
float CharacterController_get_radius(CharacterController* self);
float CharacterController_get_height(CharacterController* self);
Vector3 CharacterController_get_center(CharacterController* self);
float CharacterController_get_slopeLimit(CharacterController* self);
float CharacterController_get_stepOffset(CharacterController* self);

void DeclareCharacterController(QuarnImage* image);
} // namespace OrvexEngine
