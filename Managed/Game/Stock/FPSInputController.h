#pragma once
// FPSInputController: feeds its CharacterMotor from the input axes in the character's own
// frame, for first-person control.
#include "Managed/Game/Stock/CharacterMotor.h"

namespace Game
{
struct FPSInputController : OrvexEngine::MonoBehaviour
{
    CharacterMotor* motor;
};

inline constexpr char kFPSInputControllerMenuPath[] = "Character/FPS Input Controller";

void FPSInputController_Awake(FPSInputController* self);
void FPSInputController_Update(FPSInputController* self);

/// The attribute initialiser that makes a class require a CharacterMotor.
void NeedsCharacterMotor(QuarnObject* attribute);

void DeclareFPSInputController(QuarnImage* image);
} // namespace Game
