#pragma once
// OrvexEngine.GUILayoutCache: the layout trees of one behaviour or one GUI window, kept between
// the events of a frame.
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct GUILayoutStack;

struct GUILayoutCache : QuarnObject
{
    GUILayoutStack* top;
    QuarnStack* openStacks; ///< Stack<object>: the open stacks, innermost on top
    GUILayoutStack* freeStacks;  ///< holder of the free-floating stacks
};

GUILayoutCache* GUILayoutCache_new();
/// Clears the open stacks and opens top.
void GUILayoutCache_ResetOpenStacks(GUILayoutCache* self, GUILayoutStack* top);

void DeclareGUILayoutCache(QuarnImage* image);
} // namespace OrvexEngine
