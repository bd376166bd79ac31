#pragma once
// What the shell tells the engine about its rendering surfaces: the main surface was
// rebuilt, a frame starts on a display's buffers, the frame's Metal work is committed,
// rendering must finish before an orientation switch. The engine keeps the buffers for the
// graphics device, which takes them when it exists.

extern "C" {
void OrvexRecreateGLESSurfaceDone(void* colorBuffer, void* depthBuffer);
void OrvexStartFrameRendering(void* surface);
void OrvexCommitFrameMTL();
void OrvexFinishRendering();
/// Only the main display (index 0) is rendered by the player.
bool OrvexShouldRenderDisplay(int display);
}

/// The buffers of the last rebuild and the number of frames started (for the device and tests).
void* GetMainSurfaceColorBuffer();
void* GetMainSurfaceDepthBuffer();
unsigned GetStartedFrameCount();
