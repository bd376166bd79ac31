/*
 * Tracks the connected screens and the device's orientation, and announces changes through the
 * default notification centre. The main screen is owned here and built on demand, while external
 * screens are only pointed to. State is updated before a notification goes out, so observers that
 * query it see the new value. An orientation change also asks the view controllers to rotate,
 * whether or not notifications are on.
 */
#include "Platform/Host/HostScreen.h"

#include <algorithm>
#include <memory>

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostWindow.h"

namespace
{
std::unique_ptr<HostScreen> g_MainScreen;
std::vector<HostScreen*> g_External;
int g_DeviceOrientation = 1;
bool g_GeneratingOrientation = false;
} // namespace

HostScreen* HostScreen::GetMainScreen()
{
    if (!g_MainScreen)
    {
        const HostDeviceProfile& p = GetHostDeviceProfile();
        g_MainScreen = std::make_unique<HostScreen>(HostSize{double(p.screenWidth), double(p.screenHeight)}, p.screenScale);
    }
    return g_MainScreen.get();
}

std::vector<HostScreen*> HostScreen::GetScreens()
{
    std::vector<HostScreen*> screens{GetMainScreen()};
    screens.insert(screens.end(), g_External.begin(), g_External.end());
    return screens;
}

void HostScreen::Connect(HostScreen* screen)
{
    // Null and already connected screens are ignored, so no second notification is posted. The
    // caller must keep the screen alive until it disconnects it.
    if (!screen || std::find(g_External.begin(), g_External.end(), screen) != g_External.end())
        return;
    g_External.push_back(screen);
    GetHostNotificationCenter().Post(kHostScreenDidConnectNotification, screen);
}

void HostScreen::Disconnect(HostScreen* screen)
{
    auto it = std::find(g_External.begin(), g_External.end(), screen);
    if (it == g_External.end())
        return;
    g_External.erase(it);
    GetHostNotificationCenter().Post(kHostScreenDidDisconnectNotification, screen);
}

void HostScreen::ResetMainScreen()
{
    // Destroys the object, so pointers from GetMainScreen must not be used afterwards; the next
    // call there builds a new screen.
    g_MainScreen.reset();
}

HostAffineTransform HostRotationForOrientation(int orientation)
{
    constexpr double kPi = 3.14159265358979323846;
    switch (orientation)
    {
    case 2:
        return HostAffineTransform::Rotation(kPi);
    case 3:
        return HostAffineTransform::Rotation(kPi / 2);
    case 4:
        return HostAffineTransform::Rotation(-kPi / 2);
    // Portrait and unknown values need no turn.
    default:
        return HostAffineTransform::Identity();
    }
}

HostSize HostSizeForOrientation(HostSize portrait, int orientation)
{
    if (orientation == 3 || orientation == 4)
        return {portrait.height, portrait.width};
    return portrait;
}

int HostDevice::GetOrientation()
{
    return g_DeviceOrientation;
}

void HostDevice::SetOrientation(int orientation)
{
    // Unknown (0) is refused too, so the stored value stays within 1 to 4.
    if (orientation < 1 || orientation > 4 || orientation == g_DeviceOrientation)
        return;
    g_DeviceOrientation = orientation;
    if (g_GeneratingOrientation)
        GetHostNotificationCenter().Post(kHostDeviceOrientationDidChangeNotification);
    HostViewController::AttemptRotationToDeviceOrientation();
}

bool HostDevice::IsGeneratingOrientationNotifications()
{
    return g_GeneratingOrientation;
}

void HostDevice::BeginGeneratingOrientationNotifications()
{
    g_GeneratingOrientation = true;
}

void HostDevice::EndGeneratingOrientationNotifications()
{
    // A plain flag and not a count: one call here ends the notifications, however often they were
    // begun.
    g_GeneratingOrientation = false;
}
