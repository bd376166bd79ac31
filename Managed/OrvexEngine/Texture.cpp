#include "Managed/OrvexEngine/Texture.h"

namespace OrvexEngine
{
void DeclareTexture(QuarnImage* image)
{
    QuarnDeclareClass<Texture>(image, "OrvexEngine", "Texture").Parent(QuarnClassOf<Object>);
}
} // namespace OrvexEngine
