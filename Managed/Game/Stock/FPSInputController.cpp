/*
 * Turns the input axes into a world-space move for the CharacterMotor on the same object. Awake
 * looks the motor up once, and Update writes moveInput and jumpInput into it; the moving itself is
 * left to the motor.
 */
#include "Managed/Game/Stock/FPSInputController.h"

#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Stock/CharacterInput.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/ScriptAttributes.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

} // namespace

// Passes the CharacterMotor type to the attribute's constructor. PlatformInputController registers
// the same initialiser, so a change here affects both controllers.
void NeedsCharacterMotor(QuarnObject* attribute)
{
    M::NeedsComponentsAttribute_ctor(static_cast<M::NeedsComponentsAttribute*>(attribute),
                                     static_cast<QuarnReflectionType*>(M::Object_TypeOf(QuarnClassOf<CharacterMotor>)));
}

void FPSInputController_Awake(FPSInputController* self)
{
    self->motor = M::Component_GetComponent<CharacterMotor>(self);
}

void FPSInputController_Update(FPSInputController* self)
{
    const M::Vector3 d =
        ShapeMoveInput(M::Vector3{M::Input_GetAxis(StockHorizontalAxis()), 0, M::Input_GetAxis(StockVerticalAxis())});
    if (!self->motor)
        quarn_throw_null_reference();
    // The character's own rotation turns the local move into world space: at a yaw of 90 degrees,
    // forward input (0, 0, 1) becomes (1, 0, 0).
    self->motor->moveInput = M::Transform_get_rotation(M::Component_get_transform(self)) * d;
    // The held state is passed on, not just the press, because the motor lets a held button raise
    // the jump.
    self->motor->jumpInput = M::Input_GetButton(StockJumpButton());
}

void DeclareFPSInputController(QuarnImage* image)
{
    QuarnDeclareClass<FPSInputController>(image, "", "FPSInputController")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Attribute(QuarnClassOf<M::AddComponentMenu>, &M::ComponentMenuAt<kFPSInputControllerMenuPath>)
        .Attribute(QuarnClassOf<M::NeedsComponentsAttribute>, &NeedsCharacterMotor)
        .Field("motor", &FPSInputController::motor)
        .Method("Awake", &FPSInputController_Awake, kQuarnMethodPrivate)
        .Method("Update", &FPSInputController_Update, kQuarnMethodPrivate);
}
} // namespace Game
