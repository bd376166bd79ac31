#include "Managed/OrvexEngine/Bounds.h"

namespace OrvexEngine
{
void DeclareBounds(QuarnImage* image)
{
    QuarnDeclareValueType<Bounds>(image, "OrvexEngine", "Bounds")
        .Field("m_Center", &Bounds::m_Center)
        .Field("m_Extents", &Bounds::m_Extents);
}
} // namespace OrvexEngine
