#pragma once
// SliderSpringPart: a rod and a slider that, at run start, becomes a body of its own on a
// configurable joint sprung along z; the rod stretches to the slider every frame.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct SliderSpringPart : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Transform* rod;
    OrvexEngine::Vector3 rodScale;
    OrvexEngine::Transform* slider;
};

/// The spring's settings: travel limit along z (metres), spring and damper.
inline constexpr float kSliderLimit = 0.2f;
inline constexpr float kSliderSpring = 200.0f;
inline constexpr float kSliderDamper = 1.0f;

void DeclareSliderSpringPart(QuarnImage* image);
} // namespace Game
