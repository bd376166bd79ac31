#include "Managed/OrvexEngine/Display.h"

namespace OrvexEngine
{
namespace
{
void Display_FireDisplaysUpdated() {}
void Display_RecreateDisplayList(QuarnArray*) {}
} // namespace

void DeclareDisplay(QuarnImage* image)
{
    QuarnDeclareClass<Display>(image, "OrvexEngine", "Display")
        .Field("nativeDisplay", &Display::nativeDisplay, kQuarnFieldPrivate)
        .StaticMethod("FireDisplaysUpdated", &Display_FireDisplaysUpdated)
        .StaticMethod("RecreateDisplayList", &Display_RecreateDisplayList);
}
} // namespace OrvexEngine
