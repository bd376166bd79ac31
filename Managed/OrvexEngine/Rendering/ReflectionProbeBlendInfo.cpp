/*
 * Registers the blend info as a value type, tying each managed field name to its C++ member so
 * both sides share one layout.
 */
#include "Managed/OrvexEngine/Rendering/ReflectionProbeBlendInfo.h"

namespace OrvexEngine::Rendering
{
void DeclareReflectionProbeBlendInfo(QuarnImage* image)
{
    QuarnDeclareValueType<ReflectionProbeBlendInfo>(image, "OrvexEngine.Rendering",
                                                    "ReflectionProbeBlendInfo")
        .Field("probe", &ReflectionProbeBlendInfo::probe)
        .Field("weight", &ReflectionProbeBlendInfo::weight);
}
} // namespace OrvexEngine::Rendering
