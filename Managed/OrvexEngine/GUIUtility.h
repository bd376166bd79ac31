#pragma once
// OrvexEngine.GUIUtility, OrvexEngine.GUI and the small types around a GUI pass: the entry points
// the native GUI module calls around every OnGUI and window function, and the GUI-wide state.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUISkin;
struct GUIStyle;

struct GUIUtility : QuarnObject
{
};
struct GUIUtilityStatics
{
    int32_t s_SkinMode;
    int32_t s_OwnerID;
};

struct GUI : QuarnObject
{
};
struct GUIStatics
{
    GUISkin* s_Skin;
};

/// GUITargetAttribute: the displays an OnGUI draws on (bit n: display n).
struct GUITargetAttribute : QuarnAttribute
{
    int32_t displayMask;
};

/// GUIWindowFunction(int id).
struct GUIWindowFunction : QuarnDelegate
{
};

/// Thrown by a script to leave a GUI pass early; only the exact type counts.
struct GUIExitException : QuarnException
{
};

/// Looked up by the native module by name; it has no members.
struct SliderState : QuarnObject
{
};

GUIUtilityStatics* GUIUtility_Statics();
GUIStatics* GUI_Statics();

void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
void GUIUtility_EndGUI(int32_t layoutType);
bool GUIUtility_EndGUIFromException(QuarnException* exception);
void GUIUtility_CheckInsideGUIPass();
GUISkin* GUIUtility_GetDefaultSkin();
int32_t GUIUtility_get_hotControl();
int32_t GUIUtility_get_keyboardControl();
float GUIUtility_get_pixelsPerPoint();
QuarnString* GUIUtility_get_systemCopyBuffer();
void GUIUtility_set_systemCopyBuffer(QuarnString* value);
void GUIUtility_Internal_ExitGUI();

GUISkin* GUI_get_skin();
void GUI_set_skin(GUISkin* value);
void GUI_SetSkinNow(GUISkin* skin);
void GUI_set_changed(bool value);
void GUI_CallWindowDelegate(GUIWindowFunction* func, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                            float height, GUIStyle* style);

int32_t GUITargetAttribute_GetGUITargetAttrValue(QuarnObject* type, QuarnString* methodName);

void DeclareGUIUtility(QuarnImage* image);
} // namespace OrvexEngine
