#pragma once
// OrvexEngine.UI.TransitionColors and TransitionTriggers: the colour set of a colour
// transition and the animator trigger names of an animation transition, held by every
// selectable control. Accessors only read and store.
#include "Managed/OrvexEngine/Color.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
struct TransitionColors
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier; ///< declared range 1 to 5; stored unchecked
    float m_FadeDuration;
};
static_assert(sizeof(TransitionColors) == 72, "four colours and two floats");

struct TransitionTriggers : QuarnObject
{
    QuarnString* m_NormalTrigger;
    QuarnString* m_HighlightedTrigger;
    QuarnString* m_PressedTrigger;
    QuarnString* m_DisabledTrigger;
};

/// A fresh record of the default colours, multiplier 1 and fade 0.1 s.
TransitionColors TransitionColors_get_defaultColorBlock();
/// new TransitionTriggers(): "Normal", "Highlighted", "Pressed", "Disabled".
TransitionTriggers* NewTransitionTriggers();

void DeclareTransitionSettings(QuarnImage* image);
} // namespace OrvexEngine::UI
