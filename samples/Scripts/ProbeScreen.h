#pragma once
// What the run probes share: whether a referenced object still lives, and where a camera
// draws a point.
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Vector3.h"

/// The reference names an object whose native side still exists.
bool ProbeAlive(OrvexEngine::Object* object);
/// The point as the camera draws it, in pixels from the bottom left.
OrvexEngine::Vector3 ProbeScreenPoint(OrvexEngine::Camera* camera, OrvexEngine::Vector3 world);
