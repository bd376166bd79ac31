#pragma once
// OrvexEngine.SystemInfo: what the graphics device supports, through internal calls.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// A render-texture colour format, 0 to 21; passed to native code as is.
enum class RenderTextureFormat : int32_t
{
    Default = 7,
};

struct SystemInfo : QuarnObject
{
};

bool SystemInfo_get_supportsRenderTextures();
/// A format outside 0 to 21 raises ArgumentException (native).
bool SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat format);

void DeclareSystemInfo(QuarnImage* image);
} // namespace OrvexEngine
