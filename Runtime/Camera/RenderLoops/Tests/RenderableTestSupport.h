#pragma once
// Renderables that log "Renderable(<name>)" when drawn, in the render manager (made for the
// test when there is none); kept apart from the renderer fixture, whose object headers do
// not mix with the render manager's.
#include <string>
#include <vector>

class Camera;

namespace renderlooptest
{
/// The render manager for a test, and the camera it renders now.
void CreateRenderManagerForTest();
void DestroyRenderManagerForTest();
void RenderOffscreenCamerasForTest();
void SetCurrentCameraForTest(Camera* camera);

void AddLoggingRenderable(int queuePosition, const char* name, std::vector<std::string>& log);
/// Removes them and the render manager made for them.
void RemoveLoggingRenderables();
} // namespace renderlooptest
