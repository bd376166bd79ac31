/*
 * Checks the input manager from raw device state to named axes and buttons. Tests set keys,
 * joystick readings or mouse deltas, run ProcessInput to update the axis values, then
 * ResetInputFrame to end the frame. Key and button queries read the key state at once, while
 * GetAxis needs ProcessInput first. Several axes may share a name, and a query by name considers
 * all of them. Further tests cover the stored form, reads of older data, and key presses from a
 * host input script.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Host/HostInputScript.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace settingstest;

namespace
{
class InputManagerTest : public SettingsTest
{
protected:
    void TearDown() override
    {
        // Some tests register the fixture's manager globally. The slot is emptied before the base
        // tear-down so that it does not go on pointing at this test's object.
        SetManagerByIndex(ManagerContext::kInputManager, nullptr);
        SettingsTest::TearDown();
    }
    /// One frame with the key held from its start.
    void Frame(float dt)
    {
        input.ProcessInput(dt);
        // Ends the frame by clearing key edges and mouse deltas. Held keys stay down, so calling
        // Frame repeatedly acts like holding the key.
        input.ResetInputFrame();
    }
    // Reads entry 0 alone. GetAxis("Horizontal") would also take in the joystick entry of the same
    // name at index 9.
    const InputAxis& KeyboardHorizontal() const { return input.GetAxes()[0]; }
    InputManager& input = Make<InputManager>();
};

const int kRight = 275, kLeft = 276;
} // namespace

TEST_F(InputManagerTest, KeyNames)
{
    struct Case
    {
        const char* name;
        int code;
    };
    // The names are mostly the first and last of each code range. Joystick buttons run in blocks
    // of 20 from 330, with the unnumbered "any joystick" block first: joystick 2 button 3 is 330 +
    // 2 * 20 + 3 = 373, and joystick 11 button 19 is 569, the last code.
    for (Case c : {Case{"space", 32}, {"!", 33}, {"a", 97}, {"z", 122}, {"[", 91}, {"world 0", 160},
                   {"world 95", 255}, {"[0]", 256}, {"[+]", 270}, {"right", 275}, {"f15", 296},
                   {"left ctrl", 306}, {"undo", 322}, {"mouse 0", 323}, {"mouse 6", 329},
                   {"joystick button 0", 330}, {"joystick button 19", 349}, {"joystick 1 button 0", 350},
                   {"joystick 2 button 3", 373}, {"joystick 11 button 19", 569}})
    {
        EXPECT_EQ(StringToKeyCode(c.name), c.code) << c.name;
        EXPECT_EQ(KeyCodeToString(c.code), c.name);
    }
    EXPECT_EQ(StringToKeyCode(""), 0);
    EXPECT_EQ(StringToKeyCode("Space"), 0) << "case-sensitive";
    // Codes without a key give an empty name: a gap among the characters, the code after f15, one
    // past the last joystick button, and a negative one.
    EXPECT_EQ(KeyCodeToString(37), "");
    EXPECT_EQ(KeyCodeToString(297), "");
    EXPECT_EQ(KeyCodeToString(570), "");
    EXPECT_EQ(KeyCodeToString(-1), "");
    EXPECT_EQ(OrvexStringToKey("escape"), 27);
    EXPECT_EQ(OrvexStringToKey(nullptr), 0);
}

TEST_F(InputManagerTest, EighteenDefaultAxes)
{
    const std::vector<InputAxis>& axes = input.GetAxes();
    ASSERT_EQ(axes.size(), 18u);
    // Names repeat on purpose: entries 0 to 5 are for keys, 6 to 8 for the mouse, 9 to 14 repeat
    // the first six for the joystick, and the last three serve the UI. Tests below rely on these
    // indices.
    const char* names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                           "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                           "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < 18; i++)
        EXPECT_EQ(axes[i].GetName(), names[i]);
    EXPECT_EQ(axes[0].positiveButton, kRight);
    EXPECT_EQ(axes[0].altNegativeButton, StringToKeyCode("a"));
    EXPECT_TRUE(axes[0].snap);
    EXPECT_EQ(axes[8].axis, 2);
    EXPECT_EQ(axes[10].type, InputAxis::kJoystickAxis);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[10].dead, 0.19f);
    EXPECT_EQ(axes[16].altPositiveButton, 32);
    EXPECT_EQ(axes[17].positiveButton, 27);
    // An axis made without arguments has its own small defaults, not those of the built-in list.
    const InputAxis plain;
    EXPECT_EQ(plain.dead, 0.001f);
    EXPECT_EQ(plain.sensitivity, 0.1f);
}

TEST_F(InputManagerTest, ButtonAxisRisesWithSensitivityAndFallsWithGravity)
{
    input.SetKeyState(kRight, true);
    // Sensitivity is 3 per second, so 0.1 s gives 0.3 while the raw value is 1 at once. Three such
    // frames reach 0.9 and the 1/30 s frame adds the last 0.1.
    Frame(0.1f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0.3f, 1e-6);
    EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_NEAR(KeyboardHorizontal().GetValue(), 0.9f, 1e-5);
    Frame(1.0f / 30.0f);
    EXPECT_EQ(KeyboardHorizontal().GetValue(), 1.0f) << "full after 1/3 s";
    Frame(0.1f);
    EXPECT_EQ(KeyboardHorizontal().GetValue(), 1.0f) << "stays at 1";

    input.SetKeyState(kRight, false);
    // Gravity is also 3 per second: 0.2 s takes 0.6 off, leaving 0.4. The next frame would
    // overshoot to -0.2 and must stop at 0.
    Frame(0.2f);
    EXPECT_NEAR(KeyboardHorizontal().GetValue(), 0.4f, 1e-5);
    EXPECT_EQ(KeyboardHorizontal().GetValueRaw(), 0.0f);
    Frame(0.2f);
    EXPECT_EQ(KeyboardHorizontal().GetValue(), 0.0f) << "stops at 0";
}

TEST_F(InputManagerTest, OppositeKeyWithAndWithoutSnap)
{
    InputAxis& axis = input.GetAxes()[0];
    // Sets a leftover value against the pressed direction. With snap the first frame only resets
    // it to 0, and the rise starts in the second.
    axis.value = -0.5f;
    input.SetKeyState(kRight, true);
    Frame(0.1f);
    EXPECT_EQ(axis.GetValue(), 0.0f) << "snap jumps to 0 first";
    Frame(0.1f);
    EXPECT_NEAR(axis.GetValue(), 0.3f, 1e-6);

    axis.snap = false;
    axis.value = -0.5f;
    // Sensitivity brings -0.5 to -0.2. That is still negative, so gravity adds another 0.3 in the
    // same frame and the result is 0.1.
    Frame(0.1f);
    EXPECT_NEAR(axis.GetValue(), -0.5f + 0.3f + 0.3f, 1e-6) << "sensitivity, then gravity while negative";

    // The right key is still held from above, so now both directions are down. They cancel in the
    // raw value, and the smoothed value neither rises nor falls.
    input.SetKeyState(kLeft, true);
    axis.value = 0.25f;
    Frame(0.1f);
    EXPECT_EQ(axis.GetValue(), 0.25f) << "both directions freeze the value";
    EXPECT_EQ(axis.GetValueRaw(), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesDeadZoneInversionAndMerge)
{
    struct Case
    {
        float reading, value;
    };
    // The dead zone is 0.19 and the rest is stretched to the full range: (0.595 - 0.19) / (1 -
    // 0.19) = 0.5. A reading of 0.1 lies inside it and gives 0, and 2.0 is clamped to 1.
    for (Case c : {Case{0.1f, 0.0f}, {1.0f, 1.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f}, {2.0f, 1.0f}})
    {
        input.SetJoystickAxis(3, 0, c.reading);
        Frame(0.02f);
        EXPECT_NEAR(input.GetAxes()[9].GetValue(), c.value, 1e-6) << c.reading;
        // The raw value skips dead zone and clamp, so it is the reading itself, even 2.0.
        EXPECT_EQ(input.GetAxes()[9].GetValueRaw(), c.reading);
    }
    // The larger magnitude of the keyboard and the joystick axis wins.
    input.SetJoystickAxis(3, 0, 0.595f);
    input.SetKeyState(kLeft, true);
    // After one frame the keyboard entry is at -0.3, weaker than the stick's 0.5. After the second
    // it is at -0.6 and takes over, sign included.
    Frame(0.1f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 1e-6);
    Frame(0.1f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), -0.6f, 1e-6);
    EXPECT_EQ(input.GetAxisRaw("Horizontal"), -1.0f);

    // Up on the stick is stored negative; the inverted joystick Vertical reads it positive.
    input.SetJoystickAxis(5, 1, -1.0f);
    // A weaker reading of opposite sign on another joystick: row 0 must pick -1.0 by magnitude and
    // neither add the two nor take the larger number.
    input.SetJoystickAxis(2, 1, 0.5f);
    Frame(0.02f);
    EXPECT_EQ(input.GetJoystickAxis(0, 1), -1.0f) << "row 0 takes the strongest row";
    EXPECT_EQ(input.GetAxes()[10].GetValue(), 1.0f);
    // Inversion applies to the raw value too, unlike the dead zone.
    EXPECT_EQ(input.GetAxes()[10].GetValueRaw(), 1.0f);

    // Reads outside the table answer 0, and the writes below are dropped instead of landing in a
    // neighbouring entry.
    EXPECT_EQ(input.GetJoystickAxis(12, 0), 0.0f);
    EXPECT_EQ(input.GetJoystickAxis(0, 28), 0.0f);
    input.SetJoystickAxis(-1, 0, 1.0f); // ignored
    input.SetJoystickAxis(1, 28, 1.0f);
}

TEST_F(InputManagerTest, MouseAxesScaleTheDeltas)
{
    input.SetMouseDelta(Vector2f(10, -4));
    input.SetMouseScrollDelta(Vector2f(2, 3));
    // Mouse axes multiply the delta by a sensitivity of 0.1: 10 gives 1.0 and -4 gives -0.4. The
    // frame time takes no part, since a delta already covers the whole frame. The wheel axis uses
    // the vertical scroll, 3, and not the 2.
    input.ProcessInput(0.02f);
    EXPECT_NEAR(input.GetAxis("Mouse X"), 1.0f, 1e-6);
    EXPECT_NEAR(input.GetAxis("Mouse Y"), -0.4f, 1e-6);
    EXPECT_NEAR(input.GetAxis("Mouse ScrollWheel"), 0.3f, 1e-6);
    EXPECT_EQ(input.GetAxisRaw("Mouse X"), 1.0f * 10 * 0.1f) << "raw reads the value for mouse axes";
    input.ResetInputFrame();
    EXPECT_EQ(input.GetMouseDelta(), Vector2f());
    EXPECT_EQ(input.GetAxis("Nothing"), 0.0f);
}

TEST_F(InputManagerTest, KeysAndButtonsPerFrame)
{
    input.SetKeyState(306, true); // left ctrl
    // No ProcessInput has run: buttons are looked up straight from the key state through the axes
    // of that name.
    EXPECT_TRUE(input.GetButtonDown("Fire1"));
    EXPECT_TRUE(input.GetButton("Fire1"));
    input.ResetInputFrame();
    EXPECT_FALSE(input.GetButtonDown("Fire1"));
    EXPECT_TRUE(input.GetButton("Fire1")) << "still held";
    // A repeated "down" for a held key must not count as a new press.
    input.SetKeyState(306, true);
    EXPECT_FALSE(input.GetKeyDown(306)) << "already held";
    input.SetKeyState(kKeyJoystickButton0, true);
    EXPECT_TRUE(input.GetButtonDown("Fire1")) << "the joystick Fire1 axis";
    // The frame ends before the keys are released; a key pressed and released within one frame
    // would still read as held.
    input.ResetInputFrame();
    input.SetKeyState(306, false);
    input.SetKeyState(kKeyJoystickButton0, false);
    EXPECT_TRUE(input.GetKeyUp(306));
    EXPECT_FALSE(input.GetButton("Fire1"));

    // Pressed and released inside one frame still reads as pressed.
    input.ResetInputFrame();
    input.SetKeyState(32, true);
    input.SetKeyState(32, false);
    EXPECT_TRUE(input.GetKey(32));
    EXPECT_TRUE(input.GetButton("Jump"));
    EXPECT_FALSE(input.GetButton("Nothing"));

    // One past the last key code and a negative one: both are ignored and must not write outside
    // the key table.
    input.SetKeyState(570, true);
    input.SetKeyState(-1, true);
    EXPECT_FALSE(input.GetKey(570));

    // The Orvex entry points take no manager argument and act on the registered one, so the
    // fixture's manager has to be registered before they are called.
    SetManagerByIndex(ManagerContext::kInputManager, &input);
    OrvexSetKeyState(kRight, 1);
    EXPECT_TRUE(input.GetKeyDown(kRight));
    OrvexSetJoystickAxis(4, 2, 0.75f);
    EXPECT_EQ(input.GetJoystickAxis(4, 2), 0.75f);
}

TEST_F(InputManagerTest, ResetInputClearsEverythingButTheMousePosition)
{
    input.SetKeyState(kRight, true);
    input.SetJoystickAxis(1, 1, 0.5f);
    input.SetMousePosition(Vector2f(5, 6));
    input.SetMouseDelta(Vector2f(1, 1));
    // Raises the Horizontal axis to 0.3, so that the 0 expected below proves the axis values were
    // cleared as well.
    input.ProcessInput(0.1f);
    // This call is what clears the state here.
    input.CheckConsistency();
    EXPECT_FALSE(input.GetKey(kRight));
    EXPECT_EQ(input.GetJoystickAxis(1, 1), 0.0f);
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input.GetMouseDelta(), Vector2f());
    EXPECT_EQ(input.GetMousePosition(), Vector2f(5, 6));

    input.GetAxes().resize(2);
    // Reset goes further than the clearing above: it rebuilds the default axis list, whatever the
    // list held.
    input.Reset();
    EXPECT_EQ(input.GetAxes().size(), 18u);
}

TEST_F(InputManagerTest, RoundTripsWithButtonsStoredByName)
{
    input.GetAxes()[0].descriptiveName = "Steer";
    // Code 0 means no button; it is stored as an empty name and must come back as 0.
    input.GetAxes()[1].positiveButton = 0;
    input.GetAxes().push_back(InputAxis("Custom"));
    input.GetAxes().back().positiveButton = 373;
    input.GetAxes().back().joyNum = 2;
    InputManager& copy = Make<InputManager>();
    // Emptied first, so that all 19 axes found afterwards must have come from the stream and not
    // from the defaults.
    copy.GetAxes().clear();
    ExpectByteExactRoundTrips(input, copy);
    ASSERT_EQ(copy.GetAxes().size(), 19u);
    EXPECT_EQ(copy.GetAxes()[18].positiveButton, 373);
    EXPECT_EQ(copy.GetAxes()[18].joyNum, 2);
    EXPECT_EQ(copy.GetAxes()[0].descriptiveName, "Steer");
    EXPECT_EQ(copy.GetAxes()[1].positiveButton, 0);
    // The hash is not among the stored fields, so reading has to compute it again from the name;
    // lookups by name depend on it.
    EXPECT_EQ(copy.GetAxes()[18].GetNameHash(), InputAxis("Custom").GetNameHash());

    // The first axis: name "Horizontal" (4 + 10 + 2), "Steer" (4 + 5 + 3), an empty name,
    // then the negative button's name "left" (4 + 4).
    const Bytes bytes = Write(input);
    // The axis count fills bytes 0 to 3 and the first name's length 4 to 7. Each text then follows
    // its own length, which puts the next lengths at 20, 32 and 36.
    EXPECT_EQ(bytes[0], 19);
    EXPECT_EQ(bytes[8], 'H');
    EXPECT_EQ(bytes[20], 5);
    EXPECT_EQ(bytes[32], 0);
    EXPECT_EQ(bytes[36], 4);
    EXPECT_EQ(bytes[40], 'l');
}

TEST_F(InputManagerTest, TreeVersionsAndFlags)
{
    const TypeTree tree = TreeOf(input, "InputManager");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const TypeTreeIterator axes = tree.Root().FirstChild();
    EXPECT_STREQ(axes.Name(), "m_Axes");
    EXPECT_EQ(axes.GetNode().m_MetaFlag & 0x800, 0x800u);
    const TypeTreeIterator axis = axes.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(axis.TypeName(), "InputAxis");
    EXPECT_EQ(axis.GetNode().m_Version, 3);
    std::vector<std::string> names;
    for (TypeTreeIterator it = axis.FirstChild(); !it.IsNull(); it = it.NextSibling())
        names.push_back(it.Name());
    // The order matters as much as the names: plain binary reads go through the fields in this
    // sequence without looking at names.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "descriptiveName", "descriptiveNegativeName",
                                               "negativeButton", "positiveButton", "altNegativeButton",
                                               "altPositiveButton", "gravity", "dead", "sensitivity", "snap",
                                               "invert", "type", "axis", "joyNum"}));
}

namespace
{
// A stored axis with just a name and one button. Type name and version equal the current ones, so
// the read differs only in the missing fields.
struct StoredAxis
{
    std::string m_Name;
    std::string positiveButton;
    static const char* GetTypeString() { return "InputAxis"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(positiveButton, "positiveButton");
        transfer.Align();
    }
};

// The same list under a chosen version: 2 is the current one and 1 the older one that lacked the
// UI axes.
template <int kVersion>
struct StoredInput
{
    // The second button name differs from a real key only by its capital letter, which is enough
    // to make it unknown.
    std::vector<StoredAxis> m_Axes{{"Thrust", "space"}, {"Other", "Space"}};
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Axes, "m_Axes");
    }
};
} // namespace

TEST_F(InputManagerTest, SafeReadsResizeTheListAndVersionOneGainsTheUIAxes)
{
    StoredInput<2> current;
    ASSERT_TRUE(SafeReadFrom(current, "InputManager", input));
    // The list shrinks from 18 entries to the two stored ones. The entries that remain are read in
    // place, so fields missing from the data keep what the default Horizontal axis had there.
    ASSERT_EQ(input.GetAxes().size(), 2u);
    EXPECT_EQ(input.GetAxes()[0].GetName(), "Thrust");
    EXPECT_EQ(input.GetAxes()[0].positiveButton, 32);
    EXPECT_EQ(input.GetAxes()[1].positiveButton, 0) << "unknown name";
    EXPECT_EQ(input.GetAxes()[0].negativeButton, StringToKeyCode("left")) << "absent: the entry's value";
    EXPECT_EQ(input.GetAxes()[0].gravity, 3.0f);
    input.ProcessInput(0.1f);
    EXPECT_EQ(input.GetAxis("Thrust"), 0.0f);
    input.SetKeyState(32, true);
    EXPECT_TRUE(input.GetButton("Thrust")) << "the hash follows the read name";

    StoredInput<1> old;
    ASSERT_TRUE(SafeReadFrom(old, "InputManager", input));
    // The two stored axes are followed by Submit, Submit and Cancel, which a version 1 read
    // appends; the version 2 read above added none.
    ASSERT_EQ(input.GetAxes().size(), 5u);
    EXPECT_EQ(input.GetAxes()[2].GetName(), "Submit");
    EXPECT_EQ(input.GetAxes()[3].GetName(), "Submit");
    EXPECT_EQ(input.GetAxes()[4].GetName(), "Cancel");
}

// An input script's key lines name the engine's keys and press them into the key state the
// key-driven axes read, with their smoothing.
TEST_F(InputManagerTest, ScriptKeyLinesPressTheEnginesKeys)
{
    // The script parser knows no keys itself. It gets one function to turn names into codes and
    // one to press them, and the second needs the registered manager set below.
    HostScriptKeys keys;
    keys.codeOfName = &OrvexStringToKey;
    keys.setKeyState = &OrvexSetKeyState;
    SetHostScriptKeys(keys);
    SetManagerByIndex(ManagerContext::kInputManager, &input);
    std::vector<HostScriptEvent> events;
    // A key name may contain spaces, as "left shift" does: the last word is the direction and
    // everything between it and "key" is the name.
    ASSERT_TRUE(ParseHostInputScript("1 key left shift down\n1 key right down\n4 key right up\n", "keys.txt", events));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].value, 304);
    EXPECT_EQ(events[1].value, kRight);
    // Action 0 is a release.
    EXPECT_EQ(events[2].action, 0);
    HostInputScriptPlayer::RunKey(events[0]);
    HostInputScriptPlayer::RunKey(events[1]);
    EXPECT_TRUE(input.GetKey(304));
    // Also ends the frame in which the key went down, so the release that follows reads as up at
    // once.
    Frame(0.1f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0.3f, 1e-6) << "smoothed as a held key";
    HostInputScriptPlayer::RunKey(events[2]);
    EXPECT_FALSE(input.GetKey(kRight));
    EXPECT_TRUE(input.GetKeyUp(kRight));

    // In turn: an unknown key name, a direction other than down or up, and a missing name. The
    // second case has a valid first line, to show that the message counts lines correctly.
    const struct
    {
        const char* text;
        const char* says;
    } bad[] = {{"1 key shiftt down", "keys.txt:1: unknown key \"shiftt\""},
               {"1 resign\n2 key space pressed", "keys.txt:2: key takes a key name and down or up"},
               {"1 key down", "key takes a key name and down or up"}};
    for (const auto& c : bad)
    {
        // A capture for each case, so that a message from an earlier one cannot satisfy this
        // check.
        LogCapture log;
        std::vector<HostScriptEvent> refused;
        EXPECT_FALSE(ParseHostInputScript(c.text, "keys.txt", refused)) << c.text;
        EXPECT_TRUE(log.Contains(c.says)) << c.text;
    }
    // Puts back the empty hooks, which are global state, and shows that without them even a
    // well-formed key line is refused, with its own message.
    SetHostScriptKeys(HostScriptKeys());
    LogCapture log;
    EXPECT_FALSE(ParseHostInputScript("1 key space down", "keys.txt", events));
    EXPECT_TRUE(log.Contains("keys are not available"));
}
