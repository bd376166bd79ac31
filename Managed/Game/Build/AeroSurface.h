#pragma once
// AeroSurface: a wing or a propeller blade pushing the body it is mounted on. A wing lifts
// along its up axis by its angle of attack, its speed and a control factor that Command1 and
// Command2 set while they tilt its flap; a propeller pushes along its up axis by the angular
// speed of the rotor it sits on, less the steering commands' reduction.
//   steering: Command3 (z+), Command4 (z-), Command5 (x-), Command6 (x+)
//   control:  Command1, Command2
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct AeroSurface : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Rigidbody* mountBody;
    OrvexEngine::Vector3 velocity;
    OrvexEngine::Vector3 lastPoint;
    float liftFactor;
    OrvexEngine::Vector3 upAxis;
    OrvexEngine::Vector3 leftAxis;
    float attackAngle;
    OrvexEngine::Transform* forcePoint;
    OrvexEngine::Vector3 pointOffset;
    OrvexEngine::Vector3 lift;
    float controlFactor;
    float controlGain;
    bool reversed;
    OrvexEngine::Transform* flap;
    bool propellerMode;
    float propellerFactor;
    float steeringFactor;
    OrvexEngine::Vector3 steerInput;
};

/// The flap's tilt while a control command is held, in degrees.
inline constexpr float kFlapAngle = 12.0f;

void DeclareAeroSurface(QuarnImage* image);
} // namespace Game
