#pragma once
// The engine's side of the touch-screen keyboard: one object per managed keyboard keeps the
// parameters it was opened with and forwards every query and change to the shell's keyboard
// functions (OrvexShellFunctions). Opening asks for the keyboard at the next repaint rather
// than at once. Main thread only.
#include "Runtime/Core/Containers/EngineString.h"

class TouchScreenKeyboardIOS
{
public:
    TouchScreenKeyboardIOS() = default;
    TouchScreenKeyboardIOS(const TouchScreenKeyboardIOS&) = delete;
    TouchScreenKeyboardIOS& operator=(const TouchScreenKeyboardIOS&) = delete;

    /// text and placeholder may be null; a type outside 0..7 is the default keyboard (0).
    void Open(const char* text, int type, bool autocorrection, bool multiline, bool secure, bool alert,
              const char* placeholder);

    bool IsActive() const;
    bool IsDone() const;
    bool WasCanceled() const;
    void SetInputHidden(bool hidden);
    /// The input's text; the opening text once canceled.
    EngineString GetText() const;
    void SetText(const EngineString& text);
    /// true shows the keyboard at once, false hides it at once.
    void SetActive(bool active);
    /// Hides whatever keyboard is open (a level load does).
    static void Hide();

    int GetType() const { return m_Type; }
    const EngineString& GetPlaceholder() const { return m_Placeholder; }
    bool GetAutocorrection() const { return m_Autocorrection; }
    bool GetMultiline() const { return m_Multiline; }
    bool GetSecure() const { return m_Secure; }
    bool GetAlert() const { return m_Alert; }

private:
    int m_Type = 0;
    EngineString m_Placeholder;
    bool m_Autocorrection = false, m_Multiline = false, m_Secure = false, m_Alert = false;
};
