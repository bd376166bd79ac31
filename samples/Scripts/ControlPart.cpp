/*
 * Logs each OnControl message together with the flag it carried. The bool parameter receives the
 * sender's pressed state, printed as "true" or "false" after the game object's name.
 */
#include "samples/Scripts/ControlPart.h"

#include <string>

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
void ControlPart_OnControl(ControlPart* self, bool pressed)
{
    const std::string text =
        "ControlPart: " + GameObjectNameOf(self) + " OnControl(" + (pressed ? "true" : "false") + ")";
    LogFromSampleScript(text.c_str());
}
} // namespace

void DeclareControlPart(QuarnImage* image)
{
    QuarnDeclareClass<ControlPart>(image, "", "ControlPart")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("OnControl", &ControlPart_OnControl, kQuarnMethodPrivate);
}
