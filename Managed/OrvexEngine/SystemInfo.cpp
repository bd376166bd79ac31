/*
 * Forwards two graphics-capability queries to native internal calls, looked up by full managed
 * signature, and declares the enum and the sealed class through which scripts reach them.
 */
#include "Managed/OrvexEngine/SystemInfo.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
bool SystemInfo_get_supportsRenderTextures()
{
    // The slot is static, so later calls use the function it first resolved.
    static InternalCallSlot<bool (*)()> s_Call;
    return s_Call.Get("OrvexEngine.SystemInfo::get_supportsRenderTextures()")();
}

bool SystemInfo_SupportsRenderTextureFormat(RenderTextureFormat format)
{
    static InternalCallSlot<bool (*)(RenderTextureFormat)> s_Call;
    return s_Call.Get("OrvexEngine.SystemInfo::SupportsRenderTextureFormat(OrvexEngine.RenderTextureFormat)")(format);
}

void DeclareSystemInfo(QuarnImage* image)
{
    // Declared ahead of the class whose second method takes this enum.
    QuarnDeclareEnum<RenderTextureFormat>(image, "OrvexEngine", "RenderTextureFormat");
    QuarnDeclareClass<SystemInfo>(image, "OrvexEngine", "SystemInfo")
        .Flags(kQuarnTypeSealed)
        .StaticMethod("get_supportsRenderTextures", &SystemInfo_get_supportsRenderTextures)
        .StaticMethod("SupportsRenderTextureFormat", &SystemInfo_SupportsRenderTextureFormat);
}
} // namespace OrvexEngine
