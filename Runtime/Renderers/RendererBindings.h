#pragma once
// The internal calls of OrvexEngine.Renderer: enabled state, the first material (the
// renderer's own copy or the shared one) and sorting. Each resolves the renderer it is
// called on. Main thread only.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

bool Renderer_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Renderer_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value);
/// The renderer's own copy of the material of slot 0, made on first use.
ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self);
/// The material of slot 0 as it is; null without slots. Nothing is copied.
ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self);
int32_t Renderer_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self);
int32_t Renderer_Get_Custom_PropSortingOrder(ScriptingObjectPtr self);
