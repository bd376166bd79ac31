/*
 * Registers a value type of 27 floats, naming each field to match its C++ member. The fields form
 * three runs of nine, shr, shg and shb, each numbered 0 to 8. The registration follows the
 * struct's declaration order, so a field added, moved or renamed there needs the same change here.
 */
#include "Managed/OrvexEngine/Rendering/SphericalHarmonicsL2.h"

namespace OrvexEngine::Rendering
{
void DeclareSphericalHarmonicsL2(QuarnImage* image)
{
    // A value type has no object header, so shr0 sits at offset 0. With four-byte floats, shg0
    // follows nine fields at offset 36 and shb0 follows eighteen at 72.
    QuarnDeclareValueType<SphericalHarmonicsL2>(image, "OrvexEngine.Rendering", "SphericalHarmonicsL2")
        .Field("shr0", &SphericalHarmonicsL2::shr0)
        .Field("shr1", &SphericalHarmonicsL2::shr1)
        .Field("shr2", &SphericalHarmonicsL2::shr2)
        .Field("shr3", &SphericalHarmonicsL2::shr3)
        .Field("shr4", &SphericalHarmonicsL2::shr4)
        .Field("shr5", &SphericalHarmonicsL2::shr5)
        .Field("shr6", &SphericalHarmonicsL2::shr6)
        .Field("shr7", &SphericalHarmonicsL2::shr7)
        .Field("shr8", &SphericalHarmonicsL2::shr8)
        .Field("shg0", &SphericalHarmonicsL2::shg0)
        .Field("shg1", &SphericalHarmonicsL2::shg1)
        .Field("shg2", &SphericalHarmonicsL2::shg2)
        .Field("shg3", &SphericalHarmonicsL2::shg3)
        .Field("shg4", &SphericalHarmonicsL2::shg4)
        .Field("shg5", &SphericalHarmonicsL2::shg5)
        .Field("shg6", &SphericalHarmonicsL2::shg6)
        .Field("shg7", &SphericalHarmonicsL2::shg7)
        .Field("shg8", &SphericalHarmonicsL2::shg8)
        .Field("shb0", &SphericalHarmonicsL2::shb0)
        .Field("shb1", &SphericalHarmonicsL2::shb1)
        .Field("shb2", &SphericalHarmonicsL2::shb2)
        .Field("shb3", &SphericalHarmonicsL2::shb3)
        .Field("shb4", &SphericalHarmonicsL2::shb4)
        .Field("shb5", &SphericalHarmonicsL2::shb5)
        .Field("shb6", &SphericalHarmonicsL2::shb6)
        .Field("shb7", &SphericalHarmonicsL2::shb7)
        .Field("shb8", &SphericalHarmonicsL2::shb8);
}
} // namespace OrvexEngine::Rendering
