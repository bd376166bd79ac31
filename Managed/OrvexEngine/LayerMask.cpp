#include "Managed/OrvexEngine/LayerMask.h"

namespace OrvexEngine
{
void DeclareLayerMask(QuarnImage* image)
{
    QuarnDeclareValueType<LayerMask>(image, "OrvexEngine", "LayerMask").Field("m_Mask", &LayerMask::m_Mask);
}
} // namespace OrvexEngine
