/*
 * Listens to UI controls and logs the values they raise. Start builds a delegate for each assigned
 * control from a method name, and the control's event then calls that method with the new value.
 * The toggle handlers differ only in which toggle they name.
 */
#include "samples/Scripts/ControlsProbe.h"

#include <cstdio>
#include <string>

#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/Controls/Toggle.h"
#include "Managed/OrvexEngine/Events/ListenerCall.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
namespace M = OrvexEngine;
namespace UI = OrvexEngine::UI;
using samples::ControlsProbe;

// Looks the method up by name and a parameter count of 1, so the string must match a name
// registered in DeclareControlsProbe and T must match that method's parameter type.
template <class T> M::Events::EventAction<T>* Listener(ControlsProbe* self, const char* method)
{
    return static_cast<M::Events::EventAction<T>*>(quarn_delegate_new(
        M::Events::EventActionClass<T>(), self, quarn_class_method_from_name(QuarnClassOf<ControlsProbe>, method, 1)));
}

void ProbeStart(ControlsProbe* self)
{
    // Controls left unassigned are skipped, so the probe also works with only some of the three
    // set.
    if (self->toggleA)
        M::Events::SerializableEvent_AddListener<bool>(self->toggleA->onValueChanged, Listener<bool>(self, "ToggledA"));
    if (self->toggleB)
        M::Events::SerializableEvent_AddListener<bool>(self->toggleB->onValueChanged, Listener<bool>(self, "ToggledB"));
    if (self->slider)
        M::Events::SerializableEvent_AddListener<float>(UI::Slider_get_onValueChanged(self->slider),
                                                        Listener<float>(self, "Slid"));
}

void Toggled(UI::Toggle* toggle, bool on)
{
    LogFromSampleScript(("ControlsProbe: " + GameObjectNameOf(toggle) + (on ? " on" : " off")).c_str());
}
// The event passes only the bool, not its sender, so each toggle needs its own handler to know
// whose name to log.
void ProbeToggledA(ControlsProbe* self, bool on)
{
    Toggled(self->toggleA, on);
}
void ProbeToggledB(ControlsProbe* self, bool on)
{
    Toggled(self->toggleB, on);
}
void ProbeSlid(ControlsProbe*, float value)
{
    // A float printed with %g takes at most 12 characters, such as -1.17549e-38, so with the
    // 22-character prefix the line fits.
    char line[48];
    std::snprintf(line, sizeof line, "ControlsProbe: slider %g", double(value));
    LogFromSampleScript(line);
}
} // namespace

void DeclareControlsProbe(QuarnImage* image)
{
    QuarnDeclareClass<ControlsProbe>(image, "", "ControlsProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("toggleA", &ControlsProbe::toggleA)
        .Field("toggleB", &ControlsProbe::toggleB)
        .Field("slider", &ControlsProbe::slider)
        .Method("Start", &ProbeStart, kQuarnMethodPrivate)
        .Method("ToggledA", &ProbeToggledA, kQuarnMethodPrivate)
        .Method("ToggledB", &ProbeToggledB, kQuarnMethodPrivate)
        .Method("Slid", &ProbeSlid, kQuarnMethodPrivate);
}
