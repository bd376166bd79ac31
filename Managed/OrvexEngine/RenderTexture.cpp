#include "Managed/OrvexEngine/RenderTexture.h"

namespace OrvexEngine
{
void DeclareRenderTexture(QuarnImage* image)
{
    QuarnDeclareClass<RenderTexture>(image, "OrvexEngine", "RenderTexture").Parent(QuarnClassOf<Texture>);
}
} // namespace OrvexEngine
