#pragma once
// OrvexEngine.Skybox: a camera's own sky material.
#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Material;

struct Skybox : Behaviour
{
};

Material* Skybox_get_material(Skybox* self);
/// Null, or a material that is gone, clears the sky material.
void Skybox_set_material(Skybox* self, Material* value);

void DeclareSkybox(QuarnImage* image);
} // namespace OrvexEngine
