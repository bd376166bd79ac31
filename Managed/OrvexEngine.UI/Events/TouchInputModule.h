#pragma once
// OrvexEngine.UI.TouchInputModule: touches only, superseded by the standalone module but
// still found in scenes. On a device without touch the left mouse button stands in for one
// finger; this platform always has touch.
#include "Managed/OrvexEngine.UI/Events/PointerPressRelease.h"

namespace OrvexEngine::UI
{
struct TouchInputModule : PointerModule
{
    Vector2 lastMousePosition;
    Vector2 mousePosition;
    bool forceModuleActive; ///< "m_AllowActivationOnStandalone" in older scenes
    TouchPressHistory* touchHistory;
};

void TouchInputModule_ctor(TouchInputModule* self);
/// Older scripts' name of forceModuleActive.
bool TouchInputModule_get_allowActivationOnStandalone(TouchInputModule* self);
void TouchInputModule_set_allowActivationOnStandalone(TouchInputModule* self, bool value);
/// The platform has no touch: never here.
bool TouchInputModule_EmulatesTouch(TouchInputModule* self);
/// The left mouse button as one finger.
void TouchInputModule_ProcessEmulatedTouch(TouchInputModule* self);
bool TouchInputModule_ProcessTouches(TouchInputModule* self);
/// First line emulated or real touch, then the pointers it keeps.
QuarnString* TouchInputModule_ToString(TouchInputModule* self);

void DeclareTouchInputModule(QuarnImage* image);
} // namespace OrvexEngine::UI
