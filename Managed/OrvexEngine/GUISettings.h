#pragma once
// OrvexEngine.GUISettings: a skin's text-editing settings.
#include "Managed/OrvexEngine/Color.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUISettings : QuarnObject
{
    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed; ///< negative: the platform's speed
    Color m_SelectionColor;
};

GUISettings* GUISettings_new();
float GUISettings_get_cursorFlashSpeed(GUISettings* self);

void DeclareGUISettings(QuarnImage* image);
} // namespace OrvexEngine
