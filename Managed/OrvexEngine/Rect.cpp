#include "Managed/OrvexEngine/Rect.h"

namespace OrvexEngine
{
void DeclareRect(QuarnImage* image)
{
    QuarnDeclareValueType<Rect>(image, "OrvexEngine", "Rect")
        .Field("m_XMin", &Rect::m_XMin)
        .Field("m_YMin", &Rect::m_YMin)
        .Field("m_Width", &Rect::m_Width)
        .Field("m_Height", &Rect::m_Height);
}
} // namespace OrvexEngine
