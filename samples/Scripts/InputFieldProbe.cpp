/*
 * Reports an input field's state at each update and its change and end-of-edit events as they
 * come. Start hooks two of the probe's own registered methods to the field's events through
 * delegates, while Update polls focus, touches and label text. Without an InputField beside it the
 * probe logs nothing.
 */
#include "samples/Scripts/InputFieldProbe.h"

#include <string>

#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Input.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace
{
namespace M = OrvexEngine;
namespace UI = OrvexEngine::UI;
using samples::InputFieldProbe;
using TextAction = M::Events::EventAction<M::Events::EventObject>;

// Copies the converted text into a std::string before freeing the buffer; a null string gives an
// empty one.
std::string Utf8(QuarnString* s)
{
    char* text = s ? quarn_string_to_utf8(s) : nullptr;
    std::string out = text ? text : "";
    quarn_free(text);
    return out;
}

// Finds the method by name and a parameter count of 1, so the name passed must match one
// registered in DeclareInputFieldProbe, and that method must take a single argument.
TextAction* Listener(InputFieldProbe* self, const char* method)
{
    return static_cast<TextAction*>(quarn_delegate_new(QuarnClassOf<TextAction>, self,
                                                       quarn_class_method_from_name(QuarnClassOf<InputFieldProbe>, method, 1)));
}

void ProbeStart(InputFieldProbe* self)
{
    auto* field = M::Component_GetComponent<UI::InputField>(self);
    if (!field)
        return;
    M::Events::SerializableEvent_AddListener<M::Events::EventObject>(field->m_OnValueChanged, Listener(self, "Changed"));
    M::Events::SerializableEvent_AddListener<M::Events::EventObject>(field->m_OnEndEdit, Listener(self, "Ended"));
}

void ProbeUpdate(InputFieldProbe* self)
{
    auto* field = M::Component_GetComponent<UI::InputField>(self);
    if (!field)
        return;
    // A field with no text component is logged with an empty label.
    const std::string label = field->m_TextComponent ? Utf8(UI::Text_get_text(field->m_TextComponent)) : "";
    // The frame number rises only when a line is logged, so updates without a field aren't
    // counted.
    const std::string line = "InputFieldProbe: " + std::to_string(self->frame++) + " touches " +
                             std::to_string(M::Input_get_touchCount()) + (field->m_HasFocus ? " focused " : " unfocused ") +
                             label;
    LogFromSampleScript(line.c_str());
}

// The listener is typed for a general event object, so the text arrives as QuarnObject* and is
// cast back to the string it is.
void ProbeChanged(InputFieldProbe*, QuarnObject* text)
{
    LogFromSampleScript(("InputFieldProbe: changed " + Utf8(reinterpret_cast<QuarnString*>(text))).c_str());
}

void ProbeEnded(InputFieldProbe*, QuarnObject* text)
{
    LogFromSampleScript(("InputFieldProbe: ended " + Utf8(reinterpret_cast<QuarnString*>(text))).c_str());
}
} // namespace

void DeclareInputFieldProbe(QuarnImage* image)
{
    QuarnDeclareClass<InputFieldProbe>(image, "", "InputFieldProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("frame", &InputFieldProbe::frame, kQuarnFieldPrivate)
        .Method("Start", &ProbeStart, kQuarnMethodPrivate)
        .Method("Update", &ProbeUpdate, kQuarnMethodPrivate)
        .Method("Changed", &ProbeChanged, kQuarnMethodPrivate)
        .Method("Ended", &ProbeEnded, kQuarnMethodPrivate);
}
