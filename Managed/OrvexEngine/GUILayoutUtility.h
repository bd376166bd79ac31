#pragma once
// OrvexEngine.GUILayoutUtility: the layout caches of behaviours and windows, the current cache
// and the layout pass over its trees.
#include <cstdint>

#include "Managed/OrvexEngine/Rect.h"
#include "Platform/Quarn/QuarnDictionary.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUILayoutCache;
struct GUILayoutStack;
struct GUIStyle;

struct GUILayoutUtility : QuarnObject
{
};

struct GUILayoutUtilityStatics
{
    QuarnDictionary* s_StoredLayouts; ///< instance ID -> GUILayoutCache
    QuarnDictionary* s_StoredWindows; ///< window ID -> GUILayoutCache
    GUILayoutCache* current;          ///< re-pointed at the selected cache, never replaced
    GUIStyle* s_SpaceStyle;
};

GUILayoutUtilityStatics* GUILayoutUtility_Statics();
GUILayoutCache* GUILayoutUtility_get_current();
/// The shared style of spacer items; its stretch-width flag is cleared at every access.
GUIStyle* GUILayoutUtility_get_spaceStyle();
GUILayoutCache* GUILayoutUtility_SelectCache(int32_t instanceID, bool isWindow);
void GUILayoutUtility_BeginLayout(int32_t instanceID);
void GUILayoutUtility_BeginWindowLayout(int32_t windowID, GUIStyle* style, QuarnArray* constraints);
void GUILayoutUtility_LayoutPass();
void GUILayoutUtility_LayoutFullScreen();
void GUILayoutUtility_LayoutFreeStacks(GUILayoutStack* holder);
void GUILayoutUtility_LayoutSingleStack(GUILayoutStack* stack);
Rect GUILayoutUtility_Internal_GetWindowRect(int32_t windowID);
void GUILayoutUtility_Internal_MoveWindow(int32_t windowID, Rect r);

void DeclareGUILayoutUtility(QuarnImage* image);
} // namespace OrvexEngine
