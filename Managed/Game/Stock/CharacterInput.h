#pragma once
// The quadratic response both character input controllers give a stick deflection.
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
/// Normalised, with its length clamped to 1 and squared: half deflection gives a quarter speed.
OrvexEngine::Vector3 ShapeMoveInput(OrvexEngine::Vector3 deflection);
} // namespace Game
