#pragma once
// OrvexEngine.GUILayoutScrollStack: a stack that may be narrower or lower than its content and
// then reports that it needs scroll bars.
#include "Managed/OrvexEngine/GUILayoutStack.h"

namespace OrvexEngine
{
struct GUILayoutScrollStack : GUILayoutStack
{
    float calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight;
    float clientWidth, clientHeight;
    bool allowHorizontalScroll;
    bool allowVerticalScroll;
    bool needsHorizontalScrollbar;
    bool needsVerticalScrollbar;
    GUIStyle* horizontalScrollbar;
    GUIStyle* verticalScrollbar;
};

GUILayoutScrollStack* GUILayoutScrollStack_new();

void DeclareGUILayoutScrollStack(QuarnImage* image);
} // namespace OrvexEngine
