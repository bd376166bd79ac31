/*
 * Registers the line record's three fields by member pointer, so the registered layout follows the
 * struct's own members.
 */
#include "Managed/OrvexEngine/UILineInfo.h"

namespace OrvexEngine
{
void DeclareUILineInfo(QuarnImage* image)
{
    QuarnDeclareValueType<UILineInfo>(image, "OrvexEngine", "UILineInfo")
        .Field("startCharIdx", &UILineInfo::startCharIdx)
        .Field("height", &UILineInfo::height)
        .Field("topY", &UILineInfo::topY);
}
} // namespace OrvexEngine
