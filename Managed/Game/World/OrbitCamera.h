#pragma once
// OrbitCamera: the editor's camera rig. The rig follows its target and turns by pitch, yaw and
// roll; its camera child sits at (childX, childY, zoom) in the rig's space. One finger drags
// the turn, two fingers pinch the zoom (the right mouse button and the wheel in the editor);
// the pitch lifts while the camera moves toward a floor.
#include <cstdint>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct OrbitCamera : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* orbitTarget;
    OrvexEngine::Transform* cameraChild;
    float followFactor; ///< toward the target each frame, clamped to [0, 1]
    float lastPitchInput;
    bool canPitch; ///< cleared while the camera approaches a floor
    float childX;
    float childY;
    float zoom; ///< the child's local z
    float minZoom;
    float maxZoom;
    float pitch;
    float yaw;
    float roll;
    float maxPitch;
    float minPitch;
    float turnSpeed; ///< degrees per unit of input
    float lastPinch; ///< finger distance of the previous two-finger frame
    float zoomSpeed; ///< zoom per second of pinching
    bool inputEnabled;
    OrvexEngine::GameObject* pressFlagObject;
    OrvexEngine::Vector3 childVelocity;
    OrvexEngine::Vector3 lastChildPosition;
    int32_t holdCount;
    OrvexEngine::RaycastHit floorHit;
    // The PressFlag of pressFlagObject as last looked up, and the object it was looked up on:
    // the rig reads the flag every frame.
    OrvexEngine::MonoBehaviour* m_PressFlag;
    OrvexEngine::GameObject* m_PressFlagOwner;
};

/// How far ahead of the moving camera the floor probe looks.
inline constexpr float kOrbitFloorProbeDistance = 3.0f;
/// Surfaces whose normal's y is at most this are walls, not floors.
inline constexpr float kOrbitFloorNormalY = 0.1f;

void OrbitCamera_ResetTarget(OrbitCamera* self);
void OrbitCamera_SetTarget(OrbitCamera* self, OrvexEngine::Transform* target);
void OrbitCamera_SetHold(OrbitCamera* self, bool hold);
void OrbitCamera_Update(OrbitCamera* self);

void DeclareOrbitCamera(QuarnImage* image);
} // namespace Game
