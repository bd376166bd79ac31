// The shell's sensors over the real input manager and controller kit: the orientation remap,
// the attitude and heading, the controller poll driven by script lines, and the location
// delegate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/iPhone_Sensors.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostGameController.h"
#include "Platform/Host/HostInputScript.h"
#include "Platform/Host/HostMotion.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Platform/iOS/MotionStores.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Testing/ProducedObjectsTest.h"

namespace
{
// Runs the controller poll against a real input manager. Tests connect and move controllers with
// script lines, call Poll(), then read the resulting keys and axes. The controller kit, the
// content orientation and the manager slot are process-wide, so both set-up and teardown reset
// them.
class SensorsTest : public ProducedObjectsTest
{
protected:
    void SetUp() override
    {
        InitializeObjectStatics();
        // Class registration outlasts a single test, so it is done only when the class is still
        // unknown, and the derivation table is rebuilt to take it in.
        if (!Object::GetClassRTTI(ClassID(InputManager)))
        {
            RegisterClass_InputManager();
            Object::BuildDerivationTable();
        }
        input = &Make<InputManager>();
        SetManagerByIndex(ManagerContext::kInputManager, input);
        HostGameControllerKit::DisconnectAll();
        // Orientation 1 leaves sensor vectors unturned.
        PublishSensorContentOrientation(1);
    }
    void TearDown() override
    {
        // This poll needs the input manager, so it comes before the slot is emptied.
        Poll(); // the pause flags of this test's controllers are spent
        HostGameControllerKit::DisconnectAll();
        PublishSensorContentOrientation(0);
        SetManagerByIndex(ManagerContext::kInputManager, nullptr);
        ProducedObjectsTest::TearDown();
    }
    /// The lines of one frame (without frame numbers), acted out on the kit.
    void Lines(const std::string& lines)
    {
        // The script format starts each line with a frame number, so "controller 7 press a"
        // becomes "0 controller 7 press a".
        std::string text;
        for (size_t start = 0; start < lines.size();)
        {
            // The last line may lack a newline; find() then gives npos, which the minimum turns
            // into the end of the text.
            const size_t end = std::min(lines.find('\n', start), lines.size());
            text += "0 " + lines.substr(start, end - start) + "\n";
            start = end + 1;
        }
        std::vector<HostScriptEvent> events;
        // A line that does not parse fails the test but returns only from this helper, so the test
        // body still runs on.
        ASSERT_TRUE(ParseHostInputScript(text, "test", events));
        for (const HostScriptEvent& e : events)
            HostInputScriptPlayer::RunController(e);
    }
    void Poll()
    {
        input->ResetInputFrame();
        OrvexPollGameControllers();
    }
    bool Key(const char* name) const { return input->GetKey(StringToKeyCode(name)); }
    // Row 1 holds the axes of the controller whose keys are named "joystick 1".
    float Axis(int row, int axis) const { return input->GetJoystickAxis(row, axis); }

    InputManager* input = nullptr;
};

TEST(SensorRemap, TurnsDeviceVectorsIntoTheContentOrientation)
{
    // Orientation 3 maps (x, y) to (-y, x), 2 turns by half a circle, and 4 turns the opposite way
    // to 3. The values 0, 1 and 5 leave the vector alone. A negated zero still compares equal to
    // 0.
    struct Case
    {
        int orientation;
        float x, y, expectedX, expectedY;
    } cases[] = {{3, 1, 0, 0, 1}, {3, 0, 1, -1, 0}, {2, 1, 0, -1, 0}, {4, 1, 0, 0, -1},
                 {1, 1, 2, 1, 2},  {0, 1, 2, 1, 2},  {5, 1, 2, 1, 2}};
    for (const Case& c : cases)
    {
        float x = c.x, y = c.y;
        RemapSensorVector(c.orientation, x, y);
        EXPECT_EQ(x, c.expectedX) << "orientation " << c.orientation;
        EXPECT_EQ(y, c.expectedY) << "orientation " << c.orientation;
    }
}

TEST(SensorRemap, AttitudeAndHeadingFollowTheContentOrientation)
{
    // A turn by angle a about z has z = sin(a/2) and w = cos(a/2), so 0.7071 with -0.7071 is 270
    // degrees and {0, 0, 1, 0} is 180.
    struct Case
    {
        int orientation;
        Quaternionf attitude;
    } cases[] = {{1, {0, 0, 0, 1}}, {3, {0, 0, 0.70710677f, -0.70710677f}}, {2, {0, 0, 1, 0}}};
    for (const Case& c : cases)
    {
        PublishSensorContentOrientation(c.orientation);
        OrvexUpdateMotionSensors(); // no device motion: identity, turned by the orientation's quaternion
        const MotionStores stores = GetMotionStores();
        EXPECT_EQ(stores.attitude, c.attitude) << "orientation " << c.orientation;
        EXPECT_EQ(stores.gravity, Vector3f(0, 0, 0));
    }
    // The heading is turned and wrapped into one circle: 10 - 90 = -80 becomes 280, and 300 + 90 =
    // 390 becomes 30.
    EXPECT_FLOAT_EQ(AdjustCompassHeading(4, 10), 280);
    EXPECT_FLOAT_EQ(AdjustCompassHeading(2, 10), 190);
    EXPECT_FLOAT_EQ(AdjustCompassHeading(3, 300), 30);
    EXPECT_FLOAT_EQ(AdjustCompassHeading(1, 10), 10);

    LocationServiceDelegate delegate;
    PublishSensorContentOrientation(4);
    HostHeading heading;
    heading.magneticHeading = 10;
    heading.trueHeading = 20;
    heading.x = 1;
    heading.z = 5;
    heading.timestamp = 7;
    // Both headings get the same adjustment, so 20 becomes 290. The field vector is remapped like
    // any sensor vector: x = 1 turns into y = -1 in orientation 4, and z passes through.
    delegate.DidUpdateHeading(nullptr, heading);
    const LastHeading stored = GetMotionStores().heading;
    EXPECT_FLOAT_EQ(stored.magneticHeading, 280);
    EXPECT_FLOAT_EQ(stored.trueHeading, 290);
    EXPECT_EQ(stored.x, 0);
    EXPECT_EQ(stored.y, -1);
    EXPECT_EQ(stored.z, 5);
    EXPECT_EQ(stored.timestamp, 7);
    // This test has no fixture to reset the orientation, so it does so itself.
    PublishSensorContentOrientation(0);
}

TEST(LocationDelegate, StoresTheLastFixAndReportsItsStatuses)
{
    LocationServiceDelegate delegate;
    EXPECT_FALSE(delegate.ShouldDisplayHeadingCalibration(nullptr));
    // Two fixes are delivered in one call, and the checks below match only the last.
    HostLocation first, last;
    first.coordinate = {1, 2};
    last.timestamp = 1700000000.5;
    last.coordinate = {51.5, -0.125};
    last.altitude = 30;
    last.horizontalAccuracy = 5;
    last.verticalAccuracy = 8;
    delegate.DidUpdateLocations(nullptr, {first, last});
    EXPECT_EQ(GetLocationStatus(), 2);
    const LastLocation stored = GetMotionStores().location;
    // The time has to be stored in double precision: near this value neighbouring floats are 128
    // apart. The coordinates are compared as floats and were given values that a float holds
    // exactly.
    EXPECT_EQ(stored.timestamp, 1700000000.5);
    EXPECT_EQ(stored.latitude, 51.5f);
    EXPECT_EQ(stored.longitude, -0.125f);
    EXPECT_EQ(stored.altitude, 30.0f);
    EXPECT_EQ(stored.horizontalAccuracy, 5.0f);
    EXPECT_EQ(stored.verticalAccuracy, 8.0f);
    // One failure marks the location and the heading alike.
    delegate.DidFailWithError(nullptr, 1);
    EXPECT_EQ(GetLocationStatus(), 3);
    EXPECT_EQ(GetHeadingStatus(), 3);
}

TEST_F(SensorsTest, HeldButtonsAreKeysOfTheirJoystickAndOfAnyJoystick)
{
    // Script ids are only handles: the first controller to connect, id 7, is joystick 1 and id 8
    // is joystick 2. Button A is button 14, and its pressure is on the axis of the same number.
    Lines("controller 7 connect extended\ncontroller 8 connect extended\ncontroller 7 press a");
    Poll();
    EXPECT_TRUE(Key("joystick 1 button 14"));
    EXPECT_TRUE(Key("joystick button 14"));
    EXPECT_EQ(Axis(1, 14), 1.0f);
    EXPECT_FALSE(Key("joystick 2 button 14"));

    Lines("controller 8 press a\ncontroller 7 release a");
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 14"));
    EXPECT_TRUE(Key("joystick button 14")) << "the second controller still holds A";
    Lines("controller 8 release a");
    Poll();
    EXPECT_FALSE(Key("joystick button 14"));

    // Axes 0 and 1 are the left stick and 2 and 3 the right, with both vertical values negated, so
    // right-stick y = 1 reads as -1.
    Lines("controller 7 stick left 0.5 0.25\ncontroller 7 stick right -1 1\ncontroller 7 press l2");
    Poll();
    EXPECT_EQ(Axis(1, 0), 0.5f);
    EXPECT_EQ(Axis(1, 1), -0.25f) << "up on the stick is down on the axis";
    EXPECT_EQ(Axis(1, 2), -1.0f);
    EXPECT_EQ(Axis(1, 3), -1.0f);
    EXPECT_TRUE(Key("joystick 1 button 10"));
}

TEST_F(SensorsTest, APlainGamepadHasNoTriggersAndReadsItsDpadAsAxes)
{
    // The trigger presses are scripted but must not show up as buttons 10 and 11. The dpad reads
    // both as axes and as buttons, and its y of -1 becomes +1 on axis 1.
    Lines("controller 1 connect gamepad\ncontroller 1 press l2\ncontroller 1 press r2\ncontroller 1 dpad 1 -1");
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 10"));
    EXPECT_FALSE(Key("joystick 1 button 11"));
    EXPECT_EQ(Axis(1, 0), 1.0f);
    EXPECT_EQ(Axis(1, 1), 1.0f);
    EXPECT_TRUE(Key("joystick 1 button 5")) << "dpad right";
    EXPECT_TRUE(Key("joystick 1 button 6")) << "dpad down";
}

TEST_F(SensorsTest, APausePressIsButtonZeroForOnePoll)
{
    Lines("controller 1 connect extended");
    Poll(); // installs the pause handler
    Lines("controller 1 pause");
    Poll();
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_TRUE(Key("joystick button 0"));
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 0"));
    EXPECT_FALSE(Key("joystick button 0"));

    // Each press flips the controller's flag, so the second takes back the first. The poll reads
    // the flag and clears it, which is why a single press lasts one poll.
    Lines("controller 1 pause\ncontroller 1 pause");
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 0")) << "two presses before a poll cancel out";
}

TEST_F(SensorsTest, AControllerConnectedLaterGetsItsPauseHandlerOnThatPoll)
{
    Lines("controller 1 connect extended");
    EXPECT_FALSE(HostGameControllerKit::Find(1)->controllerPausedHandler);
    Poll();
    EXPECT_TRUE(HostGameControllerKit::Find(1)->controllerPausedHandler);
}

TEST_F(SensorsTest, AFifthControllerHasNoPauseFlag)
{
    // Ids 0 to 4 connect in order, which makes id 4 joystick 5.
    for (int i = 0; i < 5; ++i)
        Lines("controller " + std::to_string(i) + " connect extended");
    Poll();
    Lines("controller 4 pause");
    Poll();
    EXPECT_FALSE(Key("joystick 5 button 0"));
    EXPECT_FALSE(Key("joystick button 0"));
}

TEST_F(SensorsTest, MotionAxesFollowButtonsAndOverwriteX)
{
    Lines("controller 1 connect extended motion\ncontroller 1 press x");
    // The motion values are written straight into the connected controller, and must be in place
    // before the poll reads them.
    HostControllerMotion& motion = *HostGameControllerKit::Find(1)->GetMotion();
    motion.gravity = {0.25, -0.5, 0.75};
    motion.userAcceleration = {1, 2, 3};
    motion.rotationRate = {4, 5, 6};
    motion.attitude = {0.5, 0.5, 0.5, 0.5};
    Poll();
    EXPECT_TRUE(Key("joystick 1 button 15"));
    EXPECT_EQ(Axis(1, 15), 0.25f) << "gravity x over button X's axis";
    // Thirteen motion values fill axes 15 to 27: gravity from 15, user acceleration from 18,
    // rotation rate from 21 and attitude from 24. The table starts at gravity y because axis 15
    // was checked above.
    const float expected[] = {-0.5f, 0.75f, 1, 2, 3, 4, 5, 6, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Axis(1, 16 + i), expected[i]) << "axis " << 16 + i;
}
} // namespace

namespace
{
class AccelerometerTest : public ProducedObjectsTest
{
protected:
    void SetUp() override
    {
        InitializeObjectStatics();
        if (!Object::GetClassRTTI(ClassID(PlayerSettings)))
        {
            RegisterClass_PlayerSettings();
            Object::BuildDerivationTable();
        }
        settings = &Make<PlayerSettings>();
        SetManagerByIndex(ManagerContext::kPlayerSettings, settings);
        // The event queue is shared by the process, so samples left by an earlier test would spoil
        // the counts.
        ClearAccelerationEvents();
    }
    void TearDown() override
    {
        // Sensors still running would turn the next test's start into a no-op, so they are stopped
        // even when a test ended early.
        OrvexStopMotionSensors();
        SetHostDeviceProfile(HostDeviceProfile());
        PublishSensorContentOrientation(0);
        SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr);
        ProducedObjectsTest::TearDown();
    }
    static void Sample(double x, double y, double z, double t)
    {
        HostAccelerometerData data;
        data.acceleration = {x, y, z};
        data.timestamp = t;
        HostMotionManager::DeliverAccelerometerSample(data);
    }
    PlayerSettings* settings = nullptr;
};

TEST_F(AccelerometerTest, SamplesReachTheQueueTurnedIntoTheContentOrientation)
{
    settings->accelerometerFrequency = 60;
    OrvexStartMotionSensors();
    ASSERT_TRUE(IsAccelerometerRunning());
    // 1.0f / 60.0f widened to double differs from 1.0 / 60.0, so an interval computed in double
    // would fail this exact comparison.
    EXPECT_EQ(GetAccelerometerInterval(), double(1.0f / 60.0f)) << "computed in single precision";
    // The orientation is published after the start, so it must be applied as each sample arrives.
    PublishSensorContentOrientation(3);
    Sample(1, 0, 0.5, 2.0);
    Sample(0, 1, 0.5, 2.5);
    const std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_EQ(events.size(), 2u) << "each sample's handler ran before the delivery returned";
    EXPECT_EQ(events[0].x, 0);
    EXPECT_EQ(events[0].y, 1);
    EXPECT_EQ(events[0].z, 0.5f);
    EXPECT_EQ(events[1].x, -1);
    EXPECT_EQ(events[1].y, 0);
    // The interval is the difference between the sample times: 2.5 - 2.0.
    EXPECT_FLOAT_EQ(events[1].dt, 0.5f);

    OrvexStartMotionSensors(); // the manager exists: the accelerometer is not started again
    // One stop is enough after two starts, as starts are not counted.
    OrvexStopMotionSensors();
    EXPECT_FALSE(IsAccelerometerRunning());
    Sample(1, 1, 1, 3.0);
    EXPECT_EQ(GetAccelerationEvents().size(), 2u) << "nothing samples once stopped";
}

TEST_F(AccelerometerTest, FrequencyZeroOrNoAccelerometerLeavesItOff)
{
    settings->accelerometerFrequency = 0;
    OrvexStartMotionSensors();
    EXPECT_FALSE(IsAccelerometerRunning());
    Sample(1, 0, 0, 1);
    EXPECT_TRUE(GetAccelerationEvents().empty());
    // Stopped here so that the second half makes a fresh start.
    OrvexStopMotionSensors();

    HostDeviceProfile profile;
    ASSERT_TRUE(ParseHostDeviceProfile("accelerometer=0\n", "test", profile));
    SetHostDeviceProfile(profile);
    // The frequency is valid again, so only the device profile can keep the accelerometer off.
    settings->accelerometerFrequency = 60;
    OrvexStartMotionSensors();
    EXPECT_FALSE(IsAccelerometerRunning());
    Sample(1, 0, 0, 1);
    EXPECT_TRUE(GetAccelerationEvents().empty());
}

// Controller support starts once a process: this runs in a process of its own, on a device
// without the kit (CTest entry OrvexShellSensorsFreshProcess).
TEST(SensorsFreshProcess, WithoutTheKitEachPollOnlyReleasesTheAnyJoystickKeys)
{
    HostDeviceProfile profile;
    ASSERT_TRUE(ParseHostDeviceProfile("gameControllers=0\n", "test", profile));
    // The profile has to be in place before the first poll, because that is when controller
    // support starts.
    SetHostDeviceProfile(profile);
    InitializeObjectStatics();
    if (!Object::GetClassRTTI(ClassID(InputManager)))
    {
        RegisterClass_InputManager();
        Object::BuildDerivationTable();
    }
    auto* input = static_cast<InputManager*>(
        Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kInputManager, input);
    // A controller with A held is present all the same, so a poll that did read controllers would
    // put 1 on axis 14.
    HostGameControllerKit::Connect(1, true, false)->GetExtendedGamepad()->buttonA = {1, true};
    // All seventeen keys start held, so each one found up afterwards was released by the poll.
    for (int b = 0; b < 17; ++b)
        input->SetKeyState(StringToKeyCode("joystick button " + std::to_string(b)), true);
    input->SetKeyState(StringToKeyCode("joystick 1 button 14"), true);
    input->ResetInputFrame();
    OrvexPollGameControllers();
    for (int b = 0; b < 17; ++b)
        EXPECT_FALSE(input->GetKey(StringToKeyCode("joystick button " + std::to_string(b)))) << b;
    EXPECT_TRUE(input->GetKey(StringToKeyCode("joystick 1 button 14"))) << "no controller is read";
    EXPECT_EQ(input->GetJoystickAxis(1, 14), 0.0f);
    HostGameControllerKit::DisconnectAll();
    // The slot is emptied before the manager is deleted, so it never points at a destroyed object.
    // This test produced the manager itself and has to delete it.
    SetManagerByIndex(ManagerContext::kInputManager, nullptr);
    DeleteObject(input);
    SetHostDeviceProfile(HostDeviceProfile());
}
} // namespace
