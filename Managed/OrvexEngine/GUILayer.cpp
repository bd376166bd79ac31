/*
 * Finds the GUI element at a screen position by asking the engine. The public method takes the
 * position by value, and the private static one passes its address on to the internal call, whose
 * signature wants a reference. DeclareGUILayer registers both methods.
 */
#include "Managed/OrvexEngine/GUILayer.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_GUILAYER_INTERNAL_CALLS(X)                                                                     \
    X(InternalCallHitTest,                                                                                   \
      "OrvexEngine.GUILayer::INTERNAL_CALL_HitTest(OrvexEngine.GUILayer,OrvexEngine.Vector3&)",              \
      GUIElement* (*)(GUILayer*, Vector3*))

namespace
{
ORVEX_GUILAYER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

GUIElement* INTERNAL_CALL_HitTest(GUILayer* self, Vector3* screenPosition)
{
    return InternalCallHitTest()(self, screenPosition);
}
} // namespace

GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition)
{
    // The address is that of this call's own copy, so it is valid only until the call returns and
    // the caller's vector cannot change.
    return INTERNAL_CALL_HitTest(self, &screenPosition);
}

void DeclareGUILayer(QuarnImage* image)
{
    QuarnDeclareClass<GUIElement>(image, "OrvexEngine", "GUIElement").Parent(QuarnClassOf<Behaviour>);
    QuarnDeclareClass<GUILayer>(image, "OrvexEngine", "GUILayer")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("HitTest", &GUILayer_HitTest)
        .StaticMethod("INTERNAL_CALL_HitTest", &INTERNAL_CALL_HitTest, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
