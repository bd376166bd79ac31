#include "Managed/OrvexEngine/RectOffset.h"

namespace OrvexEngine
{
void DeclareRectOffset(QuarnImage* image)
{
    QuarnDeclareClass<RectOffset>(image, "OrvexEngine", "RectOffset")
        .Field("m_Ptr", &RectOffset::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
