#pragma once
// KeyboardProbe: at its first touch opens an on-screen keyboard with the text "hi" and logs
// "KeyboardProbe: open"; then logs "KeyboardProbe: done D canceled C text T" each time done or
// wasCanceled changes.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/TouchScreenKeyboard.h"

struct KeyboardProbe : OrvexEngine::MonoBehaviour
{
    OrvexEngine::TouchScreenKeyboard* m_Keyboard;
    bool m_Done;
    bool m_Canceled;
};

void DeclareKeyboardProbe(QuarnImage* image);
