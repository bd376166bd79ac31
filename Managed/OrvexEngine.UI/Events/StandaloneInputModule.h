#pragma once
// OrvexEngine.UI.StandaloneInputModule: touches, the mouse and keyboard or controller
// navigation at once. Each frame it updates the selection, sends held-direction moves with
// their repeat delay, submit and cancel, then processes the touches, or the mouse buttons
// and scroll when there were none.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/PointerPressRelease.h"

namespace OrvexEngine::UI
{
struct StandaloneInputModule : PointerModule
{
    float lastActionTime;
    Vector2 lastMoveVector;
    int32_t repeatCount;
    Vector2 lastMousePosition;
    Vector2 mousePosition;
    QuarnString* horizontalAxisName;
    QuarnString* verticalAxisName;
    QuarnString* submitButtonName;
    QuarnString* cancelButtonName;
    float actionsPerSecond;
    float repeatDelaySeconds;
    bool forceModuleActive; ///< "m_AllowActivationOnMobileDevice" in older scenes
    TouchPressHistory* touchHistory;
};

void StandaloneInputModule_ctor(StandaloneInputModule* self);
/// Older scripts' name of forceModuleActive.
bool StandaloneInputModule_get_allowActivationOnMobileDevice(StandaloneInputModule* self);
void StandaloneInputModule_set_allowActivationOnMobileDevice(StandaloneInputModule* self, bool value);

/// True when the selection's receivers used the record.
bool StandaloneInputModule_SendSelectedUpdate(StandaloneInputModule* self);
/// The raw axes, pushed to a full step in the frame their key went down.
Vector2 StandaloneInputModule_ReadMoveVector(StandaloneInputModule* self);
/// A move at once, again after the repeat delay, then at actionsPerSecond.
bool StandaloneInputModule_SendMove(StandaloneInputModule* self);
bool StandaloneInputModule_SendSubmitCancel(StandaloneInputModule* self);
bool StandaloneInputModule_ProcessTouches(StandaloneInputModule* self);
void StandaloneInputModule_ProcessMouse(StandaloneInputModule* self, int32_t id = 0);
/// A mouse button's press and release; the release replays the hover it skipped.
void StandaloneInputModule_ProcessMouseButton(StandaloneInputModule* self, MouseButtonFrame* frame);

/// Touch support on the module's platform, which here is always there.
bool PlatformSupportsTouch();
/// Some touch of this frame has begun, moved or stayed.
bool AnyTouchDown();

void DeclareStandaloneInputModule(QuarnImage* image);
} // namespace OrvexEngine::UI
