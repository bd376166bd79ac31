#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine
{
namespace
{
void RectTransform_SendReapplyDrivenProperties(RectTransform*) {}
} // namespace

void DeclareRectTransform(QuarnImage* image)
{
    QuarnDeclareClass<RectTransform>(image, "OrvexEngine", "RectTransform")
        .Parent(QuarnClassOf<Transform>)
        .StaticMethod("SendReapplyDrivenProperties", &RectTransform_SendReapplyDrivenProperties);
}
} // namespace OrvexEngine
