#include "Runtime/GfxDevice/opengles/CapsGLES.h"

#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

// The probes arrive with the OpenGL ES capabilities; until then a GLES device keeps the
// record's defaults, and the layer's callers set the flags they rely on.
void ProbeCapsGLES(ApiLayerGLES& api, int& level) {}

void ProbeRenderTextureFormatsGLES(ApiLayerGLES& api) {}
