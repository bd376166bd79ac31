#pragma once
// How script fields of type GUIStyle are stored: the native style record written and read in
// the style's stored layout, and its texture and font references remapped. Lent to the
// script serializer when the GUI module registers.
#include "Runtime/IMGUI/GUIStyle.h"

struct SerializedGUIStyle;

void StoreGUIStyle(const GUIStyle& style, SerializedGUIStyle& out);
void LoadGUIStyle(const SerializedGUIStyle& stored, GUIStyle& style);
void InstallGUIStyleStorage();
