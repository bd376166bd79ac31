#pragma once
// OrvexEngine.SceneManagement.Scene: a value naming one scene of the scene manager by its
// handle.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine::SceneManagement
{
struct Scene
{
    int32_t m_Handle;
};
static_assert(sizeof(Scene) == 4, "Scene layout");

/// Null when no scene has the handle.
QuarnString* Scene_get_name(Scene* self);
int32_t Scene_get_handle(Scene* self);
int32_t Scene_GetHashCode(Scene* self);
/// Only a boxed Scene of the same handle is equal.
bool Scene_Equals(Scene* self, QuarnObject* other);

void DeclareScene(QuarnImage* image);
} // namespace OrvexEngine::SceneManagement
