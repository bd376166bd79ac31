#pragma once
// OrvexEngine.Display: the list of the device's displays, which the native side recreates and
// announces by name.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Display : QuarnObject
{
    QuarnIntPtr nativeDisplay;
};

struct DisplaysUpdatedTag;
/// Display.DisplaysUpdatedDelegate: no arguments.
using DisplaysUpdatedDelegate = EngineCallback<DisplaysUpdatedTag>;

struct DisplayStatics
{
    QuarnArray* displays; ///< of Display
    Display* _mainDisplay;
    DisplaysUpdatedDelegate* onDisplaysUpdated;
};
/// After the static constructor: one display on a zero pointer, which is the main one.
DisplayStatics* Display_Statics();

/// A new display of each native pointer; the first becomes the main display. An empty list
/// replaces the array and then raises the index exception.
void Display_RecreateDisplayList(QuarnArray* nativeDisplay);
/// Invokes the displays-updated callback when one is set.
void Display_FireDisplaysUpdated();

void DeclareDisplay(QuarnImage* image);
} // namespace OrvexEngine
