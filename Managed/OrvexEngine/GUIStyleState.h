#pragma once
// OrvexEngine.GUIStyleState: one visual state of a style. A state made from a style points into
// the style's native record and holds the style, which keeps it alive; only a state without an
// owner frees its record.
#include "Managed/OrvexEngine/Color.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUIStyle;
struct Texture2D;

struct GUIStyleState : QuarnObject
{
    QuarnIntPtr m_Ptr;
    GUIStyle* m_SourceStyle; ///< null when the state owns its record
    Texture2D* m_Background;
};

GUIStyleState* GUIStyleState_new();
/// The state at record inside owner's style, background read with "GetBackgroundInternal".
GUIStyleState* GUIStyleState_FromStyle(GUIStyle* owner, QuarnIntPtr record);
/// The same with the read that is safe while objects load.
GUIStyleState* GUIStyleState_FromDeserialization(GUIStyle* owner, QuarnIntPtr record);
void GUIStyleState_set_textColor(GUIStyleState* self, Color value);
void GUIStyleState_Finalize(GUIStyleState* self);

void DeclareGUIStyleState(QuarnImage* image);
} // namespace OrvexEngine
