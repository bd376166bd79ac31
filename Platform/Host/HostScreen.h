#pragma once
// Screens and the device's physical orientation. The main screen takes its size and scale
// from the device profile; further screens can be connected (tests, external displays).
// Orientations use the interface numbering: 1 portrait, 2 portrait upside down, 3 landscape
// with the home button on the right, 4 landscape with the home button on the left; 0 unknown.
#include <vector>

#include "Platform/Host/HostGeometry.h"

/// Posted on the default centre when a screen connects or disconnects; object: the screen.
inline constexpr const char* kHostScreenDidConnectNotification = "HostScreenDidConnectNotification";
inline constexpr const char* kHostScreenDidDisconnectNotification = "HostScreenDidDisconnectNotification";
/// Posted when the device orientation changes while notifications are generated.
inline constexpr const char* kHostDeviceOrientationDidChangeNotification = "HostDeviceOrientationDidChangeNotification";

class HostScreen
{
public:
    HostScreen(HostSize pointSize, double scale) : m_Bounds{{0, 0}, pointSize}, m_Scale(scale) {}
    /// In points, portrait (the screen's natural orientation).
    HostRect GetBounds() const { return m_Bounds; }
    double GetScale() const { return m_Scale; }

    /// The device's screen, built from the device profile on first use.
    static HostScreen* GetMainScreen();
    /// The main screen first, then connected screens in connection order.
    static std::vector<HostScreen*> GetScreens();
    /// Adds an external screen (not owned) and posts the connect notification.
    static void Connect(HostScreen* screen);
    static void Disconnect(HostScreen* screen);
    /// Rebuilds the main screen from the current device profile (after the profile changed).
    static void ResetMainScreen();

private:
    HostRect m_Bounds;
    double m_Scale;
};

/// The mask bit of interface orientation o.
constexpr int HostOrientationMask(int o)
{
    return 1 << o;
}
/// Every orientation: 2 | 4 | 8 | 16.
constexpr int kHostOrientationMaskAll = 30;
/// The rotation that shows content upright in orientation o (1: 0, 2: pi, 3: pi/2, 4: -pi/2).
HostAffineTransform HostRotationForOrientation(int orientation);
/// Size of a portrait size seen in orientation o (landscape swaps the sides).
HostSize HostSizeForOrientation(HostSize portrait, int orientation);

class HostDevice
{
public:
    static int GetOrientation();
    /// Changes the physical orientation; posts the change notification while they are
    /// generated, and rotates the key window's interface when its root controller allows it.
    static void SetOrientation(int orientation);
    static bool IsGeneratingOrientationNotifications();
    static void BeginGeneratingOrientationNotifications();
    static void EndGeneratingOrientationNotifications();
};
