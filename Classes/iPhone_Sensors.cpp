/*
 * Feeds motion, game controller and location data to the engine. Accelerometer samples are pushed
 * on as they arrive, whereas gyroscope and device-motion values are read when
 * OrvexUpdateMotionSensors is called, and controllers when OrvexPollGameControllers is. The
 * content orientation set through PublishSensorContentOrientation is shared by the motion and
 * heading paths, which turn their x and y by it. OrvexStartMotionSensors creates the motion
 * manager and its queue, and OrvexStopMotionSensors destroys both, so a later start begins afresh.
 * The location callbacks also record a status for the two getters at the end.
 */
#include "Classes/iPhone_Sensors.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "Classes/iPhone_Device.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostGameController.h"
#include "Platform/Host/HostMotion.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/MotionStores.h"
#include "Runtime/Player/InputManager.h"

namespace
{
// ---- motion ----
HostOperationQueue* g_Queue = nullptr;
HostMotionManager* g_Motion = nullptr;
// Nothing in this build sets the gyroscope and device-motion interval.
float g_GyroUpdateInterval = 0;
bool g_RemapSensors = true;
// Atomic because the accelerometer handler, which is handed to an operation queue, reads it too.
// Relaxed access is enough: the number stands alone and no other data is published with it.
std::atomic<int> g_ContentOrientation{0};

struct Quat
{
    float x, y, z, w;
};
// By content orientation 1..4.
constexpr Quat kAttitudeRemap[5] = {
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0.70710677f, -0.70710677f}, {0, 0, -0.70710677f, -0.70710677f}};

void OnAccelerometerSample(const HostAccelerometerData* data, const char*)
{
    if (!data)
        return;
    float x = float(data->acceleration.x), y = float(data->acceleration.y);
    const float z = float(data->acceleration.z);
    // The content turns about the z axis, so x and y change and z passes through as it is.
    RemapSensorVector(g_ContentOrientation.load(std::memory_order_relaxed), x, y);
    OrvexQueueAccelerationSample(x, y, z, data->timestamp);
}

void PassVector(void (*set)(float, float, float), const HostVector3& v, int orientation)
{
    float x = float(v.x), y = float(v.y);
    RemapSensorVector(orientation, x, y);
    set(x, y, float(v.z));
}

// ---- game controllers ----
constexpr int kButtonCount = 17; // "joystick button 0" .. "joystick button 16"
constexpr int kPerJoystickButtons = 20;
constexpr int kPausedControllers = 4;
// Rows at or above this limit are still accepted by JoystickButtonKey, which then formats the name
// on each call.
constexpr int kNamedRows = 12; // joysticks 1 to 11 have key names; row 0 stands for none

struct AggregatedButton
{
    int keyCode = 0;
    bool pressed = false;
};

bool g_ControllersInited = false;
bool g_HasControllerKit = false;
// One entry per button number, holding the union over all controllers during a poll. The "joystick
// button N" keys are written from it.
std::array<AggregatedButton, kButtonCount> g_Aggregated;
std::array<uint8_t, kPausedControllers> g_Paused = {};
// The key codes of "joystick R button B" for the rows that have names, formatted and looked up
// once: a poll reads every button of every controller each frame.
std::array<std::array<int, kPerJoystickButtons>, kNamedRows> g_RowKeys;

int FormattedJoystickButtonKey(int row, int button)
{
    char name[48];
    std::snprintf(name, sizeof name, "joystick %d button %d", row, button);
    return OrvexStringToKey(name);
}

int JoystickButtonKey(int row, int button)
{
    // The table holds zeros until InitGameControllers has filled it, so that must have run before
    // a key is asked for here.
    if (row >= 0 && row < kNamedRows && button >= 0 && button < kPerJoystickButtons)
        return g_RowKeys[row][button];
    return FormattedJoystickButtonKey(row, button);
}

void InitGameControllers()
{
    if (g_ControllersInited)
        return;
    // Set once and never reset: the key tables are built, and the presence of the controller kit
    // is asked, on the first poll only.
    g_ControllersInited = true;
    g_HasControllerKit = HostGameControllerKit::IsPresent();
    for (int b = 0; b < kButtonCount; ++b)
    {
        char name[32];
        std::snprintf(name, sizeof name, "joystick button %d", b);
        g_Aggregated[b] = {OrvexStringToKey(name), false};
    }
    for (int row = 0; row < kNamedRows; ++row)
        for (int b = 0; b < kPerJoystickButtons; ++b)
            g_RowKeys[row][b] = FormattedJoystickButtonKey(row, b);
}

void OnControllerPaused(HostGameController* controller)
{
    const std::vector<HostGameController*>& list = HostGameControllerKit::GetControllers();
    // The flag is stored by the controller's position in the list, the same index the poll uses.
    // Controllers from the fifth on have no flag, so their pause is ignored.
    for (size_t i = 0; i < list.size() && i < size_t(kPausedControllers); ++i)
        if (list[i] == controller)
            g_Paused[i] ^= 1;
}

/// Where a poll writes its keys and axes: the input manager, looked up once a poll (writes are
/// dropped while there is none).
class PollWrites
{
public:
    PollWrites() : m_Input(GetInputManagerPtr()) {}

    void Key(int code, bool down)
    {
        if (m_Input)
            m_Input->SetKeyState(code, down);
    }
    void Axis(int row, int axis, float value)
    {
        if (m_Input)
            m_Input->SetJoystickAxis(row, axis, value);
    }

private:
    InputManager* m_Input;
};

// Inlined: a poll makes these writes about 185 times a frame.
[[gnu::always_inline]] inline void AggregateJoystickButton(PollWrites& writes, int row, int button, bool pressed)
{
    // The key of this one joystick is written at once. The key for any joystick has to wait until
    // the end of the poll, when all controllers have been seen.
    writes.Key(JoystickButtonKey(row, button), pressed);
    // This check guards the array index below. Buttons 17 to 19 have a place in the row table but
    // none in g_Aggregated.
    if (button < 0 || button >= kButtonCount)
    {
        HostRaiseAssertion("buttonNum < BTN_COUNT", __FILE__, __LINE__);
        return;
    }
    // Or-ed, so that a later controller cannot release what an earlier one holds: with button 14
    // down on joystick 1 and up on joystick 2, "joystick button 14" stays down.
    g_Aggregated[size_t(button)].pressed = g_Aggregated[size_t(button)].pressed || pressed;
}

// Sends a button twice: as a key taken from isPressed, and as an axis with the button's own
// number. The axis is 0 or 1, never in between, so a trigger value of 0.2 is sent as 1.
[[gnu::always_inline]] inline void ReportJoystickButton(PollWrites& writes, int row, int button,
                                                        const HostControllerButton& element)
{
    AggregateJoystickButton(writes, row, button, element.isPressed);
    writes.Axis(row, button, element.value != 0 ? 1.0f : 0.0f);
}

/// The buttons both profiles have, in the poll's order.
template <class Pad>
void ReportCommonButtons(PollWrites& writes, int row, const Pad& pad)
{
    ReportJoystickButton(writes, row, 4, pad.dpad.up);
    ReportJoystickButton(writes, row, 5, pad.dpad.right);
    ReportJoystickButton(writes, row, 6, pad.dpad.down);
    ReportJoystickButton(writes, row, 7, pad.dpad.left);
    ReportJoystickButton(writes, row, 14, pad.buttonA);
    ReportJoystickButton(writes, row, 13, pad.buttonB);
    ReportJoystickButton(writes, row, 12, pad.buttonY);
    ReportJoystickButton(writes, row, 15, pad.buttonX);
    ReportJoystickButton(writes, row, 8, pad.leftShoulder);
    ReportJoystickButton(writes, row, 9, pad.rightShoulder);
}

void PollExtended(PollWrites& writes, int row, const HostExtendedGamepad& pad)
{
    writes.Axis(row, 0, pad.leftThumbstick.xAxis.value);
    // Vertical axes are sent with their sign flipped: a stick value of 0.5 arrives as -0.5.
    writes.Axis(row, 1, -pad.leftThumbstick.yAxis.value);
    writes.Axis(row, 2, pad.rightThumbstick.xAxis.value);
    writes.Axis(row, 3, -pad.rightThumbstick.yAxis.value);
    ReportCommonButtons(writes, row, pad);
    ReportJoystickButton(writes, row, 10, pad.leftTrigger);
    ReportJoystickButton(writes, row, 11, pad.rightTrigger);
}

// With no thumbsticks in this profile, the d-pad drives axes 0 and 1 and is also reported as
// buttons 4 to 7.
void PollGamepad(PollWrites& writes, int row, const HostGamepad& pad)
{
    writes.Axis(row, 0, pad.dpad.xAxis.value);
    writes.Axis(row, 1, -pad.dpad.yAxis.value);
    ReportCommonButtons(writes, row, pad);
}

void PollMotion(PollWrites& writes, int row, const HostControllerMotion& motion)
{
    // The order fixes the axis numbers: gravity goes to 15 to 17, user acceleration to 18 to 20,
    // rotation rate to 21 to 23 and attitude to 24 to 27. Moving an entry would change what an
    // axis means to its readers.
    const double values[] = {motion.gravity.x,          motion.gravity.y,          motion.gravity.z,
                             motion.userAcceleration.x, motion.userAcceleration.y, motion.userAcceleration.z,
                             motion.rotationRate.x,     motion.rotationRate.y,     motion.rotationRate.z,
                             motion.attitude.x,         motion.attitude.y,         motion.attitude.z,
                             motion.attitude.w};
    for (int i = 0; i < 13; ++i)
        writes.Axis(row, 15 + i, float(values[i]));
}

// ---- location ----
int g_LocationStatus = 0;
int g_HeadingStatus = 0;
} // namespace

void PublishSensorContentOrientation(int orientation)
{
    g_ContentOrientation.store(orientation, std::memory_order_relaxed);
}

void RemapSensorVector(int orientation, float& x, float& y)
{
    if (!g_RemapSensors)
        return;
    // Both inputs are saved first, since the second assignment needs the x that the first has
    // overwritten. Orientation 3 turns (1, 0) into (0, 1), and orientation 4 turns it into (0,
    // -1). Any value outside 2 to 4 leaves the vector alone.
    const float ox = x, oy = y;
    switch (orientation)
    {
    case 2:
        x = -ox;
        y = -oy;
        break;
    case 3:
        x = -oy;
        y = ox;
        break;
    case 4:
        x = oy;
        y = -ox;
        break;
    default:
        break;
    }
}

float AdjustCompassHeading(int orientation, float heading)
{
    if (!g_RemapSensors)
        return heading;
    const float d = orientation == 2 ? -180.0f : orientation == 3 ? -270.0f : orientation == 4 ? -90.0f : 0.0f;
    // fmod keeps the sign of its argument, so 360 is added to keep the sum from going negative for
    // headings from 0 up. For orientation 3, a heading of 90 gives 90 + 360 - 270 = 180; for
    // orientation 4, 300 gives 570, which wraps to 210.
    return std::fmod(heading + 360.0f + d, 360.0f);
}

void ReportAggregatedJoystickButton(int row, int button, bool pressed)
{
    PollWrites writes;
    AggregateJoystickButton(writes, row, button, pressed);
}

bool IsAccelerometerRunning()
{
    return g_Motion && g_Motion->IsAccelerometerActive();
}

// Gives 0 while there is no motion manager, that is, before a start or after a stop.
double GetAccelerometerInterval()
{
    return g_Motion ? g_Motion->GetAccelerometerUpdateInterval() : 0;
}

extern "C" {
void OrvexStartMotionSensors()
{
    if (!g_Queue)
        g_Queue = new HostOperationQueue();
    // Remembered because a repeated start sets up the gyroscope and device motion again but must
    // leave the accelerometer as it is.
    const bool created = !g_Motion;
    if (created)
        g_Motion = new HostMotionManager();
    if (OrvexIsDeviceMotionSupportEnabled())
    {
        if (g_Motion->IsGyroAvailable())
        {
            g_Motion->StartGyroUpdates();
            g_Motion->SetGyroUpdateInterval(g_GyroUpdateInterval);
        }
        if (g_Motion->IsDeviceMotionAvailable())
        {
            g_Motion->StartDeviceMotionUpdates();
            g_Motion->SetDeviceMotionUpdateInterval(g_GyroUpdateInterval);
        }
    }
    if (!created)
        return;
    const int frequency = OrvexGetAccelerometerFrequency();
    // A frequency below 1 leaves the accelerometer off, which also keeps zero out of the division.
    // A frequency of 50 gives an interval of 0.02 seconds. A changed frequency is picked up here
    // only after a stop and a new start.
    if (g_Motion->IsAccelerometerAvailable() && frequency >= 1)
    {
        g_Motion->StartAccelerometerUpdates(g_Queue, &OnAccelerometerSample);
        g_Motion->SetAccelerometerUpdateInterval(1.0f / float(frequency));
    }
}

void OrvexStopMotionSensors()
{
    if (g_Motion)
    {
        // Updates are stopped before the manager is deleted, and the queue goes last because the
        // accelerometer was started with it. Clearing both pointers lets the next start create
        // them again.
        g_Motion->StopGyroUpdates();
        g_Motion->StopDeviceMotionUpdates();
        g_Motion->StopAccelerometerUpdates();
        delete g_Motion;
        g_Motion = nullptr;
    }
    delete g_Queue;
    g_Queue = nullptr;
}

void OrvexUpdateMotionSensors()
{
    // Read once, so that all vectors and the attitude of this update are turned by the same
    // orientation even if a new one is published meanwhile.
    const int o = g_ContentOrientation.load(std::memory_order_relaxed);
    HostVector3 rate, unbiased, user, gravity;
    HostQuaternion attitude;
    if (g_Motion)
    {
        // Either source may have no data. Its values then stay as default-constructed and are
        // still sent below.
        if (const HostGyroData* gyro = g_Motion->GetGyroData())
            rate = gyro->rotationRate;
        if (const HostDeviceMotion* motion = g_Motion->GetDeviceMotion())
        {
            attitude = motion->attitude;
            unbiased = motion->rotationRate;
            user = motion->userAcceleration;
            gravity = motion->gravity;
        }
    }
    PassVector(&OrvexSetGyroRotationRate, rate, o);
    PassVector(&OrvexSetGyroRotationRateUnbiased, unbiased, o);
    PassVector(&OrvexSetUserAcceleration, user, o);
    PassVector(&OrvexSetGravity, gravity, o);
    float x = float(attitude.x), y = float(attitude.y), z = float(attitude.z), w = float(attitude.w);
    if (g_RemapSensors && o >= 2 && o <= 4)
    {
        const Quat& r = kAttitudeRemap[o];
        // Quaternion product with the attitude on the left and the remap on the right. Each part
        // needs all four old values, hence the temporaries. For orientation 2, the identity (0, 0,
        // 0, 1) becomes (0, 0, 1, 0).
        const float nx = w * r.x + x * r.w + y * r.z - z * r.y;
        const float ny = w * r.y - x * r.z + y * r.w + z * r.x;
        const float nz = w * r.z + x * r.y - y * r.x + z * r.w;
        const float nw = w * r.w - x * r.x - y * r.y - z * r.z;
        x = nx, y = ny, z = nz, w = nw;
    }
    OrvexSetAttitude(x, y, z, w);
}

void OrvexPollGameControllers()
{
    InitGameControllers();
    // The union is rebuilt on each poll, so a button that no controller holds any more is released
    // by the last loop.
    for (AggregatedButton& b : g_Aggregated)
        b.pressed = false;
    PollWrites writes;
    if (g_HasControllerKit)
    {
        const std::vector<HostGameController*>& list = HostGameControllerKit::GetControllers();
        for (size_t i = 0; i < list.size(); ++i)
        {
            HostGameController& c = *list[i];
            // Rows start at 1 because row 0 stands for no joystick.
            const int row = int(i) + 1;
            if (!c.controllerPausedHandler)
                c.controllerPausedHandler = &OnControllerPaused;
            // The extended profile wins when a controller offers both, so the shared buttons are
            // not written twice.
            if (const HostExtendedGamepad* extended = c.GetExtendedGamepad())
                PollExtended(writes, row, *extended);
            else if (const HostGamepad* gamepad = c.GetGamepad())
                PollGamepad(writes, row, *gamepad);
            if (const HostControllerMotion* motion = c.GetMotion())
                PollMotion(writes, row, *motion);
            const bool paused = i < size_t(kPausedControllers) && g_Paused[i] != 0;
            // A pause shows as button 0. Clearing the flag after the report makes it last one
            // poll, and the next one releases it unless pause was pressed again.
            AggregateJoystickButton(writes, row, 0, paused);
            if (i < size_t(kPausedControllers))
                g_Paused[i] = 0;
        }
    }
    // Runs after all controllers, and also without a controller kit, in which case every key is
    // written as up.
    for (const AggregatedButton& b : g_Aggregated)
        writes.Key(b.keyCode, b.pressed);
}

}

// ---- location ----
void LocationServiceDelegate::DidUpdateLocations(HostLocationManager*, const std::vector<HostLocation>& locations)
{
    // The status changes even for an empty list, but the position does not: back() on an empty
    // vector would be undefined.
    g_LocationStatus = 2;
    if (locations.empty())
        return;
    const HostLocation& l = locations.back();
    OrvexSetLastLocation(l.timestamp, float(l.coordinate.latitude), float(l.coordinate.longitude), float(l.altitude),
                         float(l.horizontalAccuracy), float(l.verticalAccuracy));
}

void LocationServiceDelegate::DidUpdateHeading(HostLocationManager*, const HostHeading& heading)
{
    g_HeadingStatus = 2;
    // One reading of the orientation serves the field vector and both headings, which keeps them
    // consistent with each other.
    const int o = g_ContentOrientation.load(std::memory_order_relaxed);
    float x = float(heading.x), y = float(heading.y);
    RemapSensorVector(o, x, y);
    OrvexSetLastHeading(AdjustCompassHeading(o, float(heading.magneticHeading)),
                        AdjustCompassHeading(o, float(heading.trueHeading)), x, y, float(heading.z),
                        heading.timestamp);
}

bool LocationServiceDelegate::ShouldDisplayHeadingCalibration(HostLocationManager*)
{
    return false;
}

void LocationServiceDelegate::DidFailWithError(HostLocationManager*, int)
{
    // One failure marks both location and heading, whatever the error code. The next successful
    // update of either kind sets its own status back to 2.
    g_LocationStatus = 3;
    g_HeadingStatus = 3;
}

int GetLocationStatus()
{
    return g_LocationStatus;
}

int GetHeadingStatus()
{
    return g_HeadingStatus;
}
