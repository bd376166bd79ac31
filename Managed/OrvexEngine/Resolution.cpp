/*
 * Registers Resolution as a value type whose three integer fields map by name to the C++ members.
 */
#include "Managed/OrvexEngine/Resolution.h"

namespace OrvexEngine
{
void DeclareResolution(QuarnImage* image)
{
    QuarnDeclareValueType<Resolution>(image, "OrvexEngine", "Resolution")
        .Field("m_Width", &Resolution::m_Width)
        .Field("m_Height", &Resolution::m_Height)
        .Field("m_RefreshRate", &Resolution::m_RefreshRate);
}
} // namespace OrvexEngine
