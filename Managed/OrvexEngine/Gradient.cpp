#include "Managed/OrvexEngine/Gradient.h"

namespace OrvexEngine
{
void DeclareGradient(QuarnImage* image)
{
    QuarnDeclareClass<Gradient>(image, "OrvexEngine", "Gradient")
        .Field("m_Ptr", &Gradient::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
