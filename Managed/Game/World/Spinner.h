#pragma once
// Spinner: turns its object at a constant rate (degrees per second) about its own axes.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct Spinner : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Vector3 spinRate;
};

void Spinner_Update(Spinner* self);
void DeclareSpinner(QuarnImage* image);
} // namespace Game
