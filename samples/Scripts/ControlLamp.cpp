/*
 * Logs one line per OnControl message. The handler is registered without a parameter, so its line
 * cannot say whether the control was pressed or released.
 */
#include "samples/Scripts/ControlLamp.h"

#include <string>

#include "samples/Scripts/SampleScriptLog.h"

namespace
{
void ControlLamp_OnControl(ControlLamp* self)
{
    LogFromSampleScript(("ControlLamp: " + GameObjectNameOf(self) + " OnControl()").c_str());
}
} // namespace

void DeclareControlLamp(QuarnImage* image)
{
    QuarnDeclareClass<ControlLamp>(image, "", "ControlLamp")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Method("OnControl", &ControlLamp_OnControl, kQuarnMethodPrivate);
}
