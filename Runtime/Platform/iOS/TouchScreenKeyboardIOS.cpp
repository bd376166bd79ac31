/*
 * Forwards keyboard requests through the shell's table of function pointers. Each pointer is
 * tested before its call, so an empty entry gives false, empty text or no action. Queries read the
 * shell's state and not this object's, so two keyboard objects report the same text and flags.
 */
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"

#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
const OrvexShellFunctions& Shell()
{
    return GetOrvexShellFunctions();
}
} // namespace

void TouchScreenKeyboardIOS::Open(const char* text, int type, bool autocorrection, bool multiline, bool secure,
                                  bool alert, const char* placeholder)
{
    // Both -1 and 8 become 0, while 7 is kept, so the shell is given only types 0 to 7.
    m_Type = type >= 0 && type <= 7 ? type : 0;
    m_Placeholder = placeholder ? placeholder : "";
    m_Autocorrection = autocorrection;
    m_Multiline = multiline;
    m_Secure = secure;
    m_Alert = alert;
    if (Shell().keyboardSetParams)
        Shell().keyboardSetParams(m_Type, m_Autocorrection, m_Multiline, m_Secure, m_Alert, text,
                                  m_Placeholder.c_str());
    // The request comes after the parameters, so the shell already has them when the keyboard is
    // shown; it is made even if the shell takes no parameters.
    OrvexSetKeyboardShowPending();
}

bool TouchScreenKeyboardIOS::IsActive() const
{
    return Shell().keyboardIsActive && Shell().keyboardIsActive();
}

bool TouchScreenKeyboardIOS::IsDone() const
{
    return Shell().keyboardIsDone && Shell().keyboardIsDone();
}

bool TouchScreenKeyboardIOS::WasCanceled() const
{
    return Shell().keyboardWasCanceled && Shell().keyboardWasCanceled();
}

void TouchScreenKeyboardIOS::SetInputHidden(bool hidden)
{
    if (Shell().keyboardSetInputHidden)
        Shell().keyboardSetInputHidden(hidden);
}

EngineString TouchScreenKeyboardIOS::GetText() const
{
    // A missing function and a null answer both end as an empty string.
    const char* text = Shell().keyboardGetText ? Shell().keyboardGetText() : nullptr;
    return text ? EngineString(text) : EngineString();
}

void TouchScreenKeyboardIOS::SetText(const EngineString& text)
{
    if (Shell().keyboardSetText)
        Shell().keyboardSetText(text.c_str());
}

void TouchScreenKeyboardIOS::SetActive(bool active)
{
    void (*call)() = active ? Shell().keyboardShow : Shell().keyboardHide;
    if (call)
        call();
}

void TouchScreenKeyboardIOS::Hide()
{
    if (Shell().keyboardHide)
        Shell().keyboardHide();
}
