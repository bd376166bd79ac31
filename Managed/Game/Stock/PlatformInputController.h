#pragma once
// PlatformInputController: feeds its CharacterMotor from the input axes relative to the main
// camera's view, so that screen-up moves away from the camera in the character's ground
// plane, and can turn the character towards where it moves.
#include "Managed/Game/Stock/CharacterMotor.h"

namespace Game
{
struct PlatformInputController : OrvexEngine::MonoBehaviour
{
    bool autoRotate;
    float maxTurnSpeed; ///< degrees per second
    CharacterMotor* motor;
};

inline constexpr char kPlatformInputControllerMenuPath[] = "Character/Platform Input Controller";
/// Shorter moves (squared length) do not turn the character.
inline constexpr float kPlatformTurnMinSqr = 0.01f;

void PlatformInputController_Awake(PlatformInputController* self);
void PlatformInputController_Update(PlatformInputController* self);
OrvexEngine::Vector3 PlatformInputController_ProjectOntoPlane(PlatformInputController* self, OrvexEngine::Vector3 v,
                                                              OrvexEngine::Vector3 normal);
OrvexEngine::Vector3 PlatformInputController_TurnTowards(PlatformInputController* self, OrvexEngine::Vector3 from,
                                                         OrvexEngine::Vector3 to, float maxDegrees);

void DeclarePlatformInputController(QuarnImage* image);
} // namespace Game
