/*
 * Forwards a legacy text element's string to the native setter through a function-local static
 * call slot, and registers the class with GUIElement as its parent.
 */
#include "Managed/OrvexEngine/GUIText.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
void GUIText_set_text(GUIText* self, QuarnString* value)
{
    static InternalCallSlot<void (*)(GUIText*, QuarnString*)> s_Call;
    s_Call.Get("OrvexEngine.GUIText::set_text(System.String)")(self, value);
}

void DeclareGUIText(QuarnImage* image)
{
    QuarnDeclareClass<GUIText>(image, "OrvexEngine", "GUIText")
        .Parent(QuarnClassOf<GUIElement>)
        .Method("set_text", &GUIText_set_text);
}
} // namespace OrvexEngine
