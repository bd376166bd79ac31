#pragma once

/// Installs (or removes) what the render loops call of the camera being rendered; the camera's
/// class initialisation installs it.
void SetRenderLoopCameraHooks(bool set);
