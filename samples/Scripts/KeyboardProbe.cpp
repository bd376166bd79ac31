/*
 * Opens one on-screen keyboard at the first touch, then polls it and logs changes in its state.
 * Update has two phases, told apart by whether m_Keyboard is set; nothing here clears it, so the
 * probe doesn't open a second one.
 */
#include "samples/Scripts/KeyboardProbe.h"

#include <string>

#include "Managed/OrvexEngine/Input.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
QuarnStringLiteral s_InitialText("hi");
QuarnStringLiteral s_Opened("KeyboardProbe: open");

void KeyboardProbe_Update(KeyboardProbe* self)
{
    if (!self->m_Keyboard)
    {
        // Waits for a touch; until then each update ends here.
        if (M::Input_get_touchCount() == 0)
            return;
        self->m_Keyboard = M::TouchScreenKeyboard_Open(s_InitialText.Get(), M::TouchScreenKeyboardType::Default,
                                                       true, false);
        LogFromSampleScript(s_Opened.Get());
        // Polling starts with the next update, not the one that opened the keyboard.
        return;
    }
    const bool done = M::TouchScreenKeyboard_get_done(self->m_Keyboard);
    const bool canceled = M::TouchScreenKeyboard_get_wasCanceled(self->m_Keyboard);
    // Compares with the state last logged, so typing alone logs nothing; the text is read only
    // when done or canceled flips.
    if (done == self->m_Done && canceled == self->m_Canceled)
        return;
    self->m_Done = done;
    self->m_Canceled = canceled;
    char* text = quarn_string_to_utf8(M::TouchScreenKeyboard_get_text(self->m_Keyboard));
    const std::string line = std::string("KeyboardProbe: done ") + (done ? "true" : "false") + " canceled " +
                             (canceled ? "true" : "false") + " text " + (text ? text : "");
    // Freed only after the line has taken its own copy of the text.
    quarn_free(text);
    LogFromSampleScript(line.c_str());
}
} // namespace

void DeclareKeyboardProbe(QuarnImage* image)
{
    s_InitialText.Declare();
    s_Opened.Declare();
    QuarnDeclareClass<KeyboardProbe>(image, "", "KeyboardProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Keyboard", &KeyboardProbe::m_Keyboard, kQuarnFieldPrivate)
        .Field("m_Done", &KeyboardProbe::m_Done, kQuarnFieldPrivate)
        .Field("m_Canceled", &KeyboardProbe::m_Canceled, kQuarnFieldPrivate)
        .Method("Update", &KeyboardProbe_Update, kQuarnMethodPrivate);
}
