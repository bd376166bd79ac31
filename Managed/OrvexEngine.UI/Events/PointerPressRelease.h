#pragma once
// The press and release rule the concrete input modules share: what a pointer's press sends
// (down up the hierarchy, potential drag, click counting) and what its release sends (up,
// click or drop, drag end), for touches and mouse buttons alike, and the touch pass.
#include <cstdint>

#include "Managed/OrvexEngine.UI/Events/PointerModule.h"

namespace OrvexEngine::UI
{
/// Presses on the same object within this many seconds count up pressCount.
constexpr float kMultiPressSeconds = 0.3f;

/// The click counting of a touch that has lifted: touch records are removed on release, so
/// the next finger's record starts from this instead of from nothing.
struct TouchPressHistory : QuarnObject
{
    GameObject* lastPressedObject;
    float lastPressTime;
    int32_t pressCount;
};

TouchPressHistory* NewTouchPressHistory();

/// The press steps; the mouse leaves the hover alone (refreshHover false).
void PointerPress(PointerModule* self, PointerEventRecord* record, bool refreshHover);
/// The release steps up to forgetting the drag: up, click or drop, drag end.
void PointerRelease(PointerModule* self, PointerEventRecord* record);
/// A touch's press and release in that order; a release also exits the lifted finger's object.
void ProcessTouchPressRelease(PointerModule* self, PointerEventRecord* record, bool pressed, bool released);
/// Every touch but the indirect ones; true when there were touches, skipped ones included.
bool ProcessTouches(PointerModule* self, TouchPressHistory* history);

void DeclarePointerPressRelease(QuarnImage* image);
} // namespace OrvexEngine::UI
