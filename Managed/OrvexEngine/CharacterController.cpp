/*
 * Moves a character controller by a given displacement and reads back its velocity and shape, with
 * the work done by the native engine. Floats come back directly from the native call, while
 * vectors travel by address, so private INTERNAL functions turn those pointer calls into ordinary
 * return values. DeclareCharacterController registers both layers with the runtime.
 */
#include "Managed/OrvexEngine/CharacterController.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_CHARACTER_CONTROLLER_INTERNAL_CALLS(X)                                                         \
    X(CallMove, "OrvexEngine.CharacterController::INTERNAL_CALL_Move(OrvexEngine.CharacterController,OrvexEngine.Vector3&)", \
      int32_t (*)(CharacterController*, Vector3*))                                                           \
    X(GetVelocity, "OrvexEngine.CharacterController::INTERNAL_get_velocity(OrvexEngine.Vector3&)",           \
      void (*)(CharacterController*, Vector3*))                                                              \
    X(GetRadius, "OrvexEngine.CharacterController::get_radius()", float (*)(CharacterController*))           \
    X(GetHeight, "OrvexEngine.CharacterController::get_height()", float (*)(CharacterController*))           \
    X(GetCenter, "OrvexEngine.CharacterController::INTERNAL_get_center(OrvexEngine.Vector3&)",               \
      void (*)(CharacterController*, Vector3*))                                                              \
    X(GetSlopeLimit, "OrvexEngine.CharacterController::get_slopeLimit()", float (*)(CharacterController*))   \
    X(GetStepOffset, "OrvexEngine.CharacterController::get_stepOffset()", float (*)(CharacterController*))

namespace
{
// Creates the accessors used below. Rows whose signature ends in Vector3& take a pointer, and
// CallMove is the one that also returns a number.
ORVEX_CHARACTER_CONTROLLER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

int32_t INTERNAL_CALL_Move(CharacterController* self, Vector3* motion)
{
    return CallMove()(self, motion);
}
Vector3 INTERNAL_get_velocity(CharacterController* self)
{
    // Zeroed before the native side fills it in, so the result is a defined vector even if nothing
    // is written.
    Vector3 value{};
    GetVelocity()(self, &value);
    return value;
}
Vector3 INTERNAL_get_center(CharacterController* self)
{
    // Follows the same pattern as the velocity: a zeroed local, filled by address and returned by
    // value.
    Vector3 value{};
    GetCenter()(self, &value);
    return value;
}
} // namespace

// The result is a set of bits that can occur together. A move that touches a side and the ground
// gives 1 + 4 = 5, so test single bits with & and don't compare the whole number.
int32_t CharacterController_Move(CharacterController* self, Vector3 motion)
{
    // Passes the address of this function's own copy, so the caller's vector stays as it was.
    return INTERNAL_CALL_Move(self, &motion);
}
Vector3 CharacterController_get_velocity(CharacterController* self)
{
    return INTERNAL_get_velocity(self);
}
float CharacterController_get_radius(CharacterController* self)
{
    // The size and limit getters return the native number as it is, with no scaling applied here.
    return GetRadius()(self);
}
float CharacterController_get_height(CharacterController* self)
{
    return GetHeight()(self);
}
Vector3 CharacterController_get_center(CharacterController* self)
{
    return INTERNAL_get_center(self);
}
float CharacterController_get_slopeLimit(CharacterController* self)
{
    return GetSlopeLimit()(self);
}
float CharacterController_get_stepOffset(CharacterController* self)
{
    return GetStepOffset()(self);
}

void DeclareCharacterController(QuarnImage* image)
{
    // The class derives from Collider, so the collider methods are available on it too. The shape
    // and limit properties are registered with getters alone.
    QuarnDeclareClass<CharacterController>(image, "OrvexEngine", "CharacterController")
        .Parent(QuarnClassOf<Collider>)
        .Method("Move", &CharacterController_Move)
        .Method("get_velocity", &CharacterController_get_velocity)
        .Method("get_radius", &CharacterController_get_radius)
        .Method("get_height", &CharacterController_get_height)
        .Method("get_center", &CharacterController_get_center)
        .Method("get_slopeLimit", &CharacterController_get_slopeLimit)
        .Method("get_stepOffset", &CharacterController_get_stepOffset)
        .StaticMethod("INTERNAL_CALL_Move", &INTERNAL_CALL_Move, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_velocity", &INTERNAL_get_velocity, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_get_center", &INTERNAL_get_center, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
