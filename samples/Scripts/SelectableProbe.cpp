/*
 * Logs what a neighbouring Selectable has stored when an event arrives. Start and the six event
 * receivers differ only in the word they hand to NoteState, which looks the selectable up again,
 * turns its state into text through StateName and writes one line. The probe keeps no state of its
 * own.
 */
#include "samples/Scripts/SelectableProbe.h"

#include <string>

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
namespace UI = OrvexEngine::UI;
using samples::SelectableProbe;

const char* StateName(UI::SelectionState state)
{
    switch (state)
    {
    case UI::SelectionState::Normal:
        return "Normal";
    case UI::SelectionState::Highlighted:
        return "Highlighted";
    case UI::SelectionState::Pressed:
        return "Pressed";
    case UI::SelectionState::Disabled:
        return "Disabled";
    }
    // Reached for a value outside the four cases. NoteState appends the result to a std::string,
    // so this must be text and not null.
    return "?";
}

void NoteState(SelectableProbe* self, const char* event)
{
    // An object without a Selectable is still logged, with "none" as its state, so a missing
    // component shows up in the log.
    auto* selectable = OrvexEngine::Component_GetComponent<UI::Selectable>(self);
    const char* state = selectable ? StateName(UI::Selectable_get_currentSelectionState(selectable)) : "none";
    LogFromSampleScript(("SelectableProbe: " + std::string(event) + " " + state).c_str());
}
void ProbeStart(SelectableProbe* self)
{
    NoteState(self, "start");
}
void ProbeEntered(SelectableProbe* self, UI::PointerEventRecord*)
{
    NoteState(self, "enter");
}
void ProbeExited(SelectableProbe* self, UI::PointerEventRecord*)
{
    NoteState(self, "exit");
}
void ProbePressed(SelectableProbe* self, UI::PointerEventRecord*)
{
    NoteState(self, "down");
}
void ProbeReleased(SelectableProbe* self, UI::PointerEventRecord*)
{
    NoteState(self, "up");
}
void ProbeSelected(SelectableProbe* self, UI::SystemEventRecord*)
{
    NoteState(self, "select");
}
void ProbeDeselected(SelectableProbe* self, UI::SystemEventRecord*)
{
    NoteState(self, "deselect");
}
} // namespace

void DeclareSelectableProbe(QuarnImage* image)
{
    // The six Virtual entries are the bodies for the six receiver interfaces, in the same order; a
    // new event needs an entry in both lists.
    QuarnDeclareClass<SelectableProbe>(image, "", "SelectableProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Interface(QuarnClassOf<UI::IPointerEnterReceiver>)
        .Interface(QuarnClassOf<UI::IPointerExitReceiver>)
        .Interface(QuarnClassOf<UI::IPointerDownReceiver>)
        .Interface(QuarnClassOf<UI::IPointerUpReceiver>)
        .Interface(QuarnClassOf<UI::ISelectReceiver>)
        .Interface(QuarnClassOf<UI::IDeselectReceiver>)
        .Method("Start", &ProbeStart, kQuarnMethodPrivate)
        .Virtual("OnPointerEntered", &ProbeEntered)
        .Virtual("OnPointerExited", &ProbeExited)
        .Virtual("OnPointerPressed", &ProbePressed)
        .Virtual("OnPointerReleased", &ProbeReleased)
        .Virtual("OnSelected", &ProbeSelected)
        .Virtual("OnDeselected", &ProbeDeselected);
}
