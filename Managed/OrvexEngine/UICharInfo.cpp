/*
 * Registers the character record's two fields by member pointer, tying their script-side names to
 * this struct's layout.
 */
#include "Managed/OrvexEngine/UICharInfo.h"

namespace OrvexEngine
{
void DeclareUICharInfo(QuarnImage* image)
{
    QuarnDeclareValueType<UICharInfo>(image, "OrvexEngine", "UICharInfo")
        .Field("cursorPos", &UICharInfo::cursorPos)
        .Field("charWidth", &UICharInfo::charWidth);
}
} // namespace OrvexEngine
