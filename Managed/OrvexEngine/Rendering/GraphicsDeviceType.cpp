/*
 * Registers the enum type under its managed namespace and name, adding no named values.
 */
#include "Managed/OrvexEngine/Rendering/GraphicsDeviceType.h"

namespace OrvexEngine::Rendering
{
void DeclareGraphicsDeviceType(QuarnImage* image)
{
    QuarnDeclareEnum<GraphicsDeviceType>(image, "OrvexEngine.Rendering", "GraphicsDeviceType");
}
} // namespace OrvexEngine::Rendering
