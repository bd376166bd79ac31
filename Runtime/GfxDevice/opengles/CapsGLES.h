#pragma once
// The OpenGL ES capability probe and the render-texture format probe that
// ApiLayerGLES::Init runs; they write GraphicsCaps and its CapsGLES part.
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"

class ApiLayerGLES;
struct CapsGLES;

/// Fills the capabilities from the current context; writes the level back (unchanged at ES levels).
void ProbeCapsGLES(ApiLayerGLES& api, int& level);
/// Tries each render-texture format on the current context; runs after the enum tables are filled.
void ProbeRenderTextureFormatsGLES(ApiLayerGLES& api);

/// Prints a space-separated extension list in console lines of at most 1023 characters,
/// broken between names (a name longer than a line gets a line of its own).
void PrintExtensionListGLES(const char* list);

/// The record of the device that probed last; null before a GLES device probes.
CapsGLES* GetPublishedCapsGLES();
