#pragma once
// Game controllers as the shell sees them: the kit's list of connected controllers, each with
// an extended or a plain gamepad profile (elements with a value and a pressed state), optional
// motion and a slot for the pause handler. Linux has no controller hardware here: the input
// script connects controllers and moves their elements (HostInputScript.h). The kit is there
// unless the device profile says gameControllers=0. Main thread.
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Host/HostMotion.h"

struct HostControllerButton
{
    float value = 0;
    bool isPressed = false;
};

struct HostControllerAxis
{
    float value = 0;
};

/// A direction pad or thumbstick: two axes from −1 to 1 and the four directions as buttons.
struct HostControllerDirectionPad
{
    HostControllerAxis xAxis, yAxis;
    HostControllerButton up, down, left, right;
    /// Sets both axes (clamped to −1..1) and the direction buttons that follow from them.
    void SetValue(float x, float y);
};

struct HostGamepad
{
    HostControllerDirectionPad dpad;
    HostControllerButton buttonA, buttonB, buttonX, buttonY, leftShoulder, rightShoulder;
};

struct HostExtendedGamepad
{
    HostControllerDirectionPad dpad, leftThumbstick, rightThumbstick;
    HostControllerButton buttonA, buttonB, buttonX, buttonY, leftShoulder, rightShoulder, leftTrigger, rightTrigger;
};

struct HostControllerMotion
{
    HostVector3 gravity, userAcceleration, rotationRate;
    HostQuaternion attitude;
};

class HostGameController
{
public:
    HostGameController(bool extended, bool motion);

    /// Null unless the controller has that profile.
    HostExtendedGamepad* GetExtendedGamepad() { return m_Extended.get(); }
    HostGamepad* GetGamepad() { return m_Gamepad.get(); }
    HostControllerMotion* GetMotion() { return m_Motion.get(); }

    std::function<void(HostGameController*)> controllerPausedHandler;
    /// The pause button was pressed: the handler runs when one is set.
    void PressPause();

private:
    std::unique_ptr<HostExtendedGamepad> m_Extended;
    std::unique_ptr<HostGamepad> m_Gamepad;
    std::unique_ptr<HostControllerMotion> m_Motion;
};

namespace HostGameControllerKit
{
/// Whether the kit exists on this device.
bool IsPresent();
/// The connected controllers in the order they connected.
const std::vector<HostGameController*>& GetControllers();
/// Connects a controller under the script's id (one already under it is replaced).
HostGameController* Connect(int id, bool extended, bool motion);
HostGameController* Find(int id);
void Disconnect(int id);
void DisconnectAll();
} // namespace HostGameControllerKit
