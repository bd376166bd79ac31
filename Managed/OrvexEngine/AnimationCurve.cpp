#include "Managed/OrvexEngine/AnimationCurve.h"

namespace OrvexEngine
{
void DeclareAnimationCurve(QuarnImage* image)
{
    QuarnDeclareClass<AnimationCurve>(image, "OrvexEngine", "AnimationCurve")
        .Field("m_Ptr", &AnimationCurve::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
