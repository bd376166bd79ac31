#include "Managed/OrvexEngine/GUILayer.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
GUIElement* INTERNAL_CALL_HitTest(GUILayer* self, Vector3* screenPosition)
{
    static InternalCallSlot<GUIElement* (*)(GUILayer*, Vector3*)> s_Call;
    return s_Call.Get("OrvexEngine.GUILayer::INTERNAL_CALL_HitTest(OrvexEngine.GUILayer,OrvexEngine.Vector3&)")(
        self, screenPosition);
}
} // namespace

GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition)
{
    return INTERNAL_CALL_HitTest(self, &screenPosition);
}

void DeclareGUILayer(QuarnImage* image)
{
    QuarnDeclareClass<GUILayer>(image, "OrvexEngine", "GUILayer")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("HitTest", &GUILayer_HitTest)
        .StaticMethod("INTERNAL_CALL_HitTest", &INTERNAL_CALL_HitTest, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
