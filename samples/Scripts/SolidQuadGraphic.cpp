#include "samples/Scripts/SolidQuadGraphic.h"

namespace UI = OrvexEngine::UI;

namespace
{
void SolidQuadGraphic_ctor(samples::SolidQuadGraphic* self)
{
    UI::MaskAwareGraphic_ctor(self);
    // The base's mesh is the rect filled in the graphic's colour, built through the helper.
    self->m_UseLegacyMeshGeneration = false;
}
} // namespace

void DeclareSolidQuadGraphic(QuarnImage* image)
{
    QuarnDeclareClass<samples::SolidQuadGraphic>(image, "", "SolidQuadGraphic")
        .Parent(QuarnClassOf<UI::MaskAwareGraphic>)
        .Method(".ctor", &SolidQuadGraphic_ctor,
                kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName);
}
