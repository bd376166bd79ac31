// OrvexEngine.Input and OrvexEngine.Time through the engine API's members.
#include <cstring>
#include <memory>

#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Time.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"

namespace M = OrvexEngine;

namespace
{
QuarnString* Text(const char* text)
{
    return NewScriptingStringFromUTF8(text);
}

constexpr const char* kBadKey = "ArgumentException: Invalid KeyCode enum.";
constexpr const char* kBadButton = "ArgumentException: Invalid mouse button index.";
constexpr const char* kBadIndex = "ArgumentException: Index out of bounds.";

} // namespace

typedef InternalCallTest InputCallsTest;

TEST_F(InputCallsTest, KeysByCodeAndName)
{
    // Code 97 is the key that the lookups by name below call a, and 569 is the highest code
    // accepted: in the table 570 raises, as does -1.
    m_Input->SetKeyState(97, true);
    m_Input->SetKeyState(569, true);
    const struct
    {
        int key;
        const char* raised;
        bool held;
    } keys[] = {
        {0, "", false},  {97, "", true},        {98, "", false},
        {569, "", true}, {570, kBadKey, false}, {-1, kBadKey, false},
    };
    for (const auto& row : keys)
    {
        // Both start false and are assigned inside the lambdas, so for a code that raises the
        // assignment never happens and the false in the table still matches.
        bool held = false, down = false;
        EXPECT_EQ(RaisedBy([&] { held = M::Input_GetKey(row.key); }), row.raised) << row.key;
        EXPECT_EQ(RaisedBy([&] { down = M::Input_GetKeyDown(row.key); }), row.raised) << row.key;
        EXPECT_EQ(held, row.held) << row.key;
        // No frame passes between SetKeyState and the reads, so a held key also counts as having
        // just gone down, and one column serves both checks.
        EXPECT_EQ(down, row.held) << row.key << ": went down this frame";
    }

    EXPECT_TRUE(M::Input_GetKeyDown(Text("a")));
    EXPECT_FALSE(M::Input_GetKeyUp(Text("a")));
    EXPECT_EQ(RaisedBy([&] { M::Input_GetKeyDown(Text("")); }),
              "ArgumentException: Input Key named:  is unknown");
    EXPECT_EQ(RaisedBy([&] { M::Input_GetKeyUp(Text("warp")); }),
              "ArgumentException: Input Key named: warp is unknown");
    EXPECT_EQ(RaisedBy([&] { M::Input_GetKeyDown(static_cast<QuarnString*>(nullptr)); }),
              "ArgumentException: Input Key named:  is unknown");
}

TEST_F(InputCallsTest, MouseButtonsAreKeyCodesFrom323)
{
    // Button n is key code 323 + n, so 6 maps to 329. Buttons need a range check of their own: 7
    // and -1 would map to 330 and 322, which lie inside the key code range and would not be
    // refused there.
    m_Input->SetKeyState(329, true);
    EXPECT_TRUE(M::Input_GetMouseButton(6)) << "button 6 is key code 329";
    EXPECT_TRUE(M::Input_GetMouseButtonDown(6));
    EXPECT_FALSE(M::Input_GetMouseButtonUp(6));
    EXPECT_FALSE(M::Input_GetMouseButton(0));
    for (int button : {7, -1})
    {
        EXPECT_EQ(RaisedBy([&] { M::Input_GetMouseButton(button); }), kBadButton) << button;
        EXPECT_EQ(RaisedBy([&] { M::Input_GetMouseButtonDown(button); }), kBadButton) << button;
        EXPECT_EQ(RaisedBy([&] { M::Input_GetMouseButtonUp(button); }), kBadButton) << button;
    }

    m_Input->SetMousePosition(Vector2f(3, 4));
    m_Input->SetMouseScrollDelta(Vector2f(0, -2));
    const M::Vector3 position = M::Input_get_mousePosition();
    EXPECT_EQ(position.x, 3);
    EXPECT_EQ(position.y, 4);
    EXPECT_EQ(position.z, 0);
    EXPECT_EQ(M::Input_get_mouseScrollDelta().y, -2);
    EXPECT_FALSE(M::Input_get_mousePresent());
}

TEST_F(InputCallsTest, AxesButtonsAndComposition)
{
    std::vector<InputAxis>& axes = m_Input->GetAxes();
    InputAxis first("Twin"), second("Twin"), jump("Jumpy");
    // push_back copies, so the fields must be set before the axes go into the manager's list. The
    // two axes named Twin compete by magnitude, separately for each field: 0.7 beats 0.3 for the
    // value and 1.0 beats 0.5 for the raw value, so the two calls answer from different axes.
    first.value = 0.3f;
    first.rawValue = 1.0f;
    second.value = -0.7f;
    second.rawValue = -0.5f;
    jump.positiveButton = 98;
    axes.push_back(first);
    axes.push_back(second);
    axes.push_back(jump);
    EXPECT_FLOAT_EQ(M::Input_GetAxis(Text("Twin")), -0.7f) << "the largest magnitude";
    EXPECT_FLOAT_EQ(M::Input_GetAxisRaw(Text("Twin")), 1.0f);
    // An unknown axis reads as 0 and an unknown button as not pressed; the empty log at the end
    // shows that neither is reported.
    EXPECT_EQ(M::Input_GetAxis(Text("Nothing")), 0.0f);
    EXPECT_FALSE(M::Input_GetButton(Text("Jumpy")));
    m_Input->SetKeyState(98, true);
    EXPECT_TRUE(M::Input_GetButton(Text("Jumpy")));
    EXPECT_TRUE(M::Input_GetButtonDown(Text("Jumpy")));
    EXPECT_FALSE(M::Input_GetButton(Text("Nothing")));

    M::Input_ResetInputAxes();
    EXPECT_TRUE(M::Input_GetButton(Text("Jumpy"))) << "the reset hook changes nothing here";
    EXPECT_FLOAT_EQ(M::Input_GetAxis(Text("Twin")), -0.7f);

    M::Input_set_imeCompositionMode(2);
    EXPECT_EQ(m_Input->GetIMECompositionMode(), 2);
    M::Input_set_compositionCursorPos(M::Vector2{5, 6});
    EXPECT_EQ(m_Input->GetCompositionCursorPos(), Vector2f(5, 6));
    EXPECT_EQ(ScriptingStringToUTF8(M::Input_get_compositionString()), "");
    EXPECT_TRUE(Logged().empty());
}

TEST_F(InputCallsTest, TouchesOfThisFrame)
{
    MainViewTouchServices services;
    SetTouchInputServices(&services);
    InitTouchInput();
    EXPECT_EQ(M::Input_get_touchCount(), 0);
    EXPECT_EQ(RaisedBy([] { M::Input_GetTouch(0); }), kBadIndex) << "no touches";
    QuarnArray* none = M::Input_get_touches();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->length, 0);
    EXPECT_TRUE(M::Input_get_touchSupported());

    auto touch = std::make_shared<HostTouch>();
    touch->view = &services.view;
    touch->windowLocation = touch->previousWindowLocation = {10, 20};
    touch->phase = kHostTouchBegan;
    touch->timestamp = 1.0;
    UpdateTouchesFromEvent({touch}, {touch});
    ProcessTouchFrame();

    ASSERT_EQ(M::Input_get_touchCount(), 1);
    const M::Touch t = M::Input_GetTouch(0);
    EXPECT_EQ(t.m_Phase, 0) << "began";
    // The window x of 10 comes back doubled, but the y of 20 comes back as 1096 and not 40, so the
    // vertical axis is converted by more than a scale.
    EXPECT_EQ(t.m_Position.x, 20);
    EXPECT_EQ(t.m_Position.y, 1096);
    EXPECT_EQ(t.m_PositionDelta.x, 0);
    EXPECT_EQ(t.m_PositionDelta.y, 0);
    EXPECT_EQ(t.m_TimeDelta, 0);
    EXPECT_EQ(t.m_Pressure, 1.0f);
    QuarnArray* touches = M::Input_get_touches();
    ASSERT_EQ(touches->length, 1);
    // Comparing raw bytes also covers the fields not checked above, so the array element must be
    // an identical copy of what GetTouch returned.
    EXPECT_EQ(std::memcmp(&touches->Data<M::Touch>()[0], &t, sizeof t), 0) << "the slot's 68 bytes";
    for (int index : {1, -1})
        EXPECT_EQ(RaisedBy([&] { M::Input_GetTouch(index); }), kBadIndex) << index;

    ResetTouchSlots();
    // services is a local registered by its address, so the pointer has to be cleared before the
    // object goes out of scope.
    SetTouchInputServices(nullptr);
}

typedef InternalCallTest TimeCallsTest;

TEST_F(TimeCallsTest, ClocksOfTheTimeManager)
{
    m_Time->ResetTime(true);
    m_Time->Update();
    m_Time->Update();
    // The cast brings the manager's clock to the float that the API returns, so the two can be
    // compared for exact equality.
    EXPECT_EQ(M::Time_get_time(), float(m_Time->GetCurTime()));
    EXPECT_EQ(M::Time_get_timeSinceLevelLoad(), M::Time_get_time()) << "no level loaded since the reset";
    EXPECT_EQ(M::Time_get_deltaTime(), m_Time->GetDeltaTime());
    EXPECT_EQ(M::Time_get_unscaledTime(), float(m_Time->GetUnscaledTime()));
    EXPECT_EQ(M::Time_get_unscaledDeltaTime(), float(m_Time->GetUnscaledDeltaTime()));
    m_Time->SetTimeScale(0.5f);
    EXPECT_EQ(M::Time_get_timeScale(), 0.5f);
    // This clock can move between two calls, so no exact value is expected. The second read must
    // not be earlier than the first, and equality is allowed for reads within one clock tick.
    const float before = M::Time_get_realtimeSinceStartup();
    EXPECT_GE(before, 0.0f);
    EXPECT_GE(M::Time_get_realtimeSinceStartup(), before) << "read at the moment of the call";
}
