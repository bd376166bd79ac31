#pragma once
#include <string>

#include "Runtime/Graphics/RenderTexturePool.h"

/// The render-texture class registered, the texture statics and the pool made.
void StartRenderTexturesForTest();
void StopRenderTexturesForTest();
std::string RenderTextureName(const RenderTexture* texture);
/// The name of the render texture bound as colour target 0 ("" for the back buffer).
std::string ActiveRenderTextureName();
