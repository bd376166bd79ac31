/*
 * Forwards three static property accessors to engine internal calls. One macro table gives each
 * call its slot name, full managed signature and function pointer type, and its expansion yields
 * the accessor functions that the public wrappers use. The registration then exposes those
 * wrappers.
 */
#include "Managed/OrvexEngine/QualitySettings.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_QUALITY_SETTINGS_INTERNAL_CALLS(X)                                                             \
    X(GetPixelLightCount, "OrvexEngine.QualitySettings::get_pixelLightCount()", int32_t (*)())               \
    X(SetPixelLightCount, "OrvexEngine.QualitySettings::set_pixelLightCount(System.Int32)", void (*)(int32_t)) \
    X(GetActiveColorSpace, "OrvexEngine.QualitySettings::get_activeColorSpace()", int32_t (*)())

namespace
{
ORVEX_QUALITY_SETTINGS_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

// The first pair of parentheses fetches the function pointer from the accessor, the second calls
// it; the other two wrappers do the same.
int32_t QualitySettings_get_pixelLightCount() { return GetPixelLightCount()(); }
void QualitySettings_set_pixelLightCount(int32_t value) { SetPixelLightCount()(value); }
int32_t QualitySettings_get_activeColorSpace() { return GetActiveColorSpace()(); }

void DeclareQualitySettings(QuarnImage* image)
{
    QuarnDeclareClass<QualitySettings>(image, "OrvexEngine", "QualitySettings")
        .StaticMethod("get_pixelLightCount", &QualitySettings_get_pixelLightCount)
        .StaticMethod("set_pixelLightCount", &QualitySettings_set_pixelLightCount)
        .StaticMethod("get_activeColorSpace", &QualitySettings_get_activeColorSpace);
}
} // namespace OrvexEngine
