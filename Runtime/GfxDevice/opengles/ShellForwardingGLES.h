#pragma once
// The device's calls into the shell's OpenGL ES glue (context, display surfaces, present),
// gathered in one place. Until the shell's display surfaces exist these stand in for them:
// the current context is taken (or one is made), the main display is a colour and a
// depth-stencil renderbuffer in a framebuffer of its own, and present reads the colour
// buffer back into the display's CPU frame. Each becomes a call of the shell's glue.
#include <cstdint>
#include <vector>

class ApiLayerGLES;
class GfxDeviceGLES;

/// Takes the current GL context, or makes one of the rendering API (2 or 3) current;
/// false when there is no GL.
bool ForwardInitMainGLESContext(int renderingAPI);
/// Gives the device its back buffer: the main display's surfaces, made on first call.
void ForwardAttachMainDisplayGLES(GfxDeviceGLES& device);
/// A frame starts: the main display is made anew when the screen's rendering size changed.
void ForwardBeginFrameGLES(GfxDeviceGLES& device);
/// The shell's present of the frame the device finished.
void ForwardPresentFrameGLES(GfxDeviceGLES& device);
void ForwardAcquireGLESContext();
void ForwardReleaseGLESContext();
/// Whether the context is usable; recreate says whether device objects must be made anew.
bool ForwardCheckGLESContextState(bool& recreate);
bool ForwardIsGLESContextValid();
/// Destroys the present path's blit program and the main display's GL objects.
void ForwardDestroyGLESDisplay(ApiLayerGLES& api);

/// The main display's size in pixels: the screen manager's, else 640 x 480.
void GetMainDisplaySizeGLES(int& width, int& height);
/// What the last present showed: RGBA8, bottom row first; empty before the first present.
const std::vector<uint8_t>& GetPresentedFrameGLES(int& width, int& height);
uint64_t GetPresentCountGLES();
