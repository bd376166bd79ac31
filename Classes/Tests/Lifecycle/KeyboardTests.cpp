// The touch-screen keyboard end to end through the shell: the engine's side opens it inside
// the player loop, the shell's delegate shows it at the next repaint over the host's text
// inputs and keyboard, and the input script types and taps as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/Lifecycle/AppControllerRun.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvexViewControllerBaseiOS.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostKeyboard.h"
#include "Platform/Host/HostScreen.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardIOS.h"

namespace
{
// Work done inside the player loop of the frame with that number.
std::map<uint64_t, std::function<void()>> s_Actions;

void RunFrameActions()
{
    auto it = s_Actions.find(OrvexAppController::Get()->GetFrameCount());
    if (it != s_Actions.end())
        it->second();
}

KeyboardDelegate& Delegate()
{
    return KeyboardDelegate::Instance();
}

bool InMainView(const HostView* view)
{
    return view && view->GetSuperview() == OrvexGetMainView();
}

class KeyboardRun : public AppControllerLifecycle
{
protected:
    void SetUp() override
    {
        AppControllerLifecycle::SetUp();
        Fresh();
        m_ShowObserver = GetHostNotificationCenter().AddObserver(kHostKeyboardDidShowNotification, nullptr,
                                                                 [this](const HostNotification&) { ++m_Shows; });
    }
    void TearDown() override
    {
        GetHostNotificationCenter().RemoveObserver(m_ShowObserver);
        s_Actions.clear();
        ResetIPhoneScreenState();
        AppControllerLifecycle::TearDown();
    }

    /// A new run's engine and shell flags, with no frame work yet, in portrait as a player
    /// settles on (without a request the controller turns the interface at every repaint).
    void Fresh()
    {
        ResetIPhoneScreenState();
        SetIPhoneRequestedOrientation(1);
        GetRecordingEngine().Reset();
        GetRecordingEngine().duringFrame = &RunFrameActions;
        g_OrvexShellFlags = OrvexShellFlags();
        s_Actions.clear();
    }
    void At(uint64_t frame, std::function<void()> action) { s_Actions[frame] = std::move(action); }
    /// Opens a single-line keyboard with "hi" in frame 1; it shows at frame 2's repaint.
    void OpenAtFrameOne(int type = 0, bool multiline = false)
    {
        At(1, [this, type, multiline] { m_Keyboard.Open("hi", type, false, multiline, false, false, "name"); });
    }
    int RunScript(const std::string& script, const std::string& device = "")
    {
        OrvexAppController controller;
        return Run(controller, script, 1000, device);
    }

    TouchScreenKeyboardIOS m_Keyboard;
    int m_Shows = 0;
    HostObserverID m_ShowObserver = 0;
};

// Multi-line input: the text view itself goes over the view, with the Done and Cancel bar
// riding on the keyboard; its height follows the screen's density.
class KeyboardMultiLine : public KeyboardRun
{
protected:
    void ExpectTextViewOfHeight(double expected, const std::string& device)
    {
        bool responder = false, inMainView = false;
        const HostView* accessory = nullptr;
        HostRect frame;
        OpenAtFrameOne(0, true);
        At(2, [&] {
            responder = Delegate().GetTextView().IsFirstResponder();
            accessory = Delegate().GetTextView().GetInputAccessoryView();
            inMainView = InMainView(&Delegate().GetTextView());
            frame = Delegate().GetTextView().GetFrame();
        });
        EXPECT_EQ(RunScript("3 keyboard return\n3 keyboard text there\n3 keyboard done\n4 quit\n", device), 0);
        EXPECT_TRUE(responder);
        EXPECT_EQ(accessory, &Delegate().GetViewToolbar());
        EXPECT_TRUE(inMainView);
        EXPECT_EQ(frame, MakeHostRect(0, 667 - 216 - 64, 375, expected));
        EXPECT_TRUE(m_Keyboard.IsDone());
        EXPECT_EQ(m_Keyboard.GetText(), "hi\nthere") << "the return key of a text view starts a line";
    }
};

// Its own CTest entry, in a process where nothing made the delegate or read the device's
// density yet.
class KeyboardFreshProcess : public KeyboardMultiLine
{
};

TEST_F(KeyboardFreshProcess, CallsBeforeTheDelegateAreHarmless)
{
    ASSERT_EQ(KeyboardDelegate::InstanceIfCreated(), nullptr);
    EXPECT_FALSE(m_Keyboard.IsActive());
    EXPECT_FALSE(m_Keyboard.IsDone());
    EXPECT_FALSE(m_Keyboard.WasCanceled());
    m_Keyboard.SetActive(true);
    m_Keyboard.SetActive(false);
    TouchScreenKeyboardIOS::Hide();
    m_Keyboard.SetInputHidden(false);
    OrvexShowPendingKeyboard();
    EXPECT_EQ(KeyboardDelegate::InstanceIfCreated(), nullptr) << "showing, hiding and asking create nothing";
    EXPECT_EQ(m_Keyboard.GetText(), "");
    EXPECT_NE(KeyboardDelegate::InstanceIfCreated(), nullptr) << "reading the text makes the delegate";
    EXPECT_FALSE(m_Keyboard.IsActive()) << "and it is not open";
}

TEST_F(KeyboardFreshProcess, TextViewIs100HighOnAPad2)
{
    ExpectTextViewOfHeight(100, "model=iPad2,1\n");
}

// The open waits for the repaint: two in one frame show once, and the toolbar stands on the
// keyboard, lower by the status bar's height while the bar is hidden.
TEST_F(KeyboardRun, OpensAtTheNextRepaintOnceAboveTheKeyboard)
{
    bool responderAfterOpen = true;
    int showsAfterOpen = -1;
    HostRect toolbar, toolbarWithStatusBar, area;
    bool active = false, responder = false;
    At(1, [&] {
        m_Keyboard.Open("hi", 0, false, false, false, false, nullptr);
        m_Keyboard.Open("hi", 0, false, false, false, false, nullptr);
        responderAfterOpen = Delegate().GetTextField().IsFirstResponder();
        showsAfterOpen = m_Shows;
    });
    At(2, [&] {
        active = m_Keyboard.IsActive();
        responder = Delegate().GetTextField().IsFirstResponder();
        toolbar = Delegate().GetFieldToolbar().GetFrame();
        area = Delegate().QueryArea();
        HostApplication::Get()->SetStatusBarHidden(false);
        m_Keyboard.Open("hi", 0, false, false, false, false, nullptr);
    });
    At(3, [&] { toolbarWithStatusBar = Delegate().GetFieldToolbar().GetFrame(); });
    EXPECT_EQ(RunScript("4 quit\n"), 0);

    EXPECT_FALSE(responderAfterOpen) << "nothing shows before the repaint";
    EXPECT_EQ(showsAfterOpen, 0);
    EXPECT_EQ(m_Shows, 2) << "one show per frame that opened, however many opens";
    EXPECT_TRUE(active);
    EXPECT_TRUE(responder);
    const double width = 375, height = 667;
    EXPECT_EQ(toolbar, MakeHostRect(0, height - 216 - 64, width, 64));
    EXPECT_EQ(area, MakeHostRect(0, height - 216 - 64, width, 216 + 64)) << "the keyboard with the toolbar on it";
    EXPECT_EQ(toolbarWithStatusBar, MakeHostRect(0, height - 216 - 64 - 20, width, 64));
    EXPECT_EQ(Delegate().GetTextField().GetFrame().size.width, width - 154);
}

// The engine's numbers become the platform's on the input: keyboards for URLs and e-mail
// addresses start in lower case, autocorrection and alert are turned into their enumerations.
TEST_F(KeyboardRun, ParametersBecomeTheInputsTraits)
{
    struct Case
    {
        int type;
        bool autocorrection, alert, secure;
        long long keyboardType, autocapitalization, autocorrectionType, appearance;
    };
    const Case cases[] = {
        {0, false, false, false, 0, 2, 1, 0},
        {3, true, false, false, 3, 0, 0, 0},
        {7, false, true, true, 7, 0, 1, 1},
        {4, true, true, false, 4, 2, 0, 1},
        {1, false, false, true, 1, 2, 1, 0},
        {12, false, false, false, 0, 2, 1, 0}, // out of range: the default keyboard
        {-1, true, false, false, 0, 2, 0, 0},
    };
    for (const Case& c : cases)
    {
        for (bool multiline : {false, true})
        {
            m_Keyboard.Open(nullptr, c.type, c.autocorrection, multiline, c.secure, c.alert, "name");
            HostTextInputView& input = multiline ? static_cast<HostTextInputView&>(Delegate().GetTextView())
                                                 : Delegate().GetTextField();
            const HostTextInputTraits& t = input.Traits();
            const std::string where = "type " + std::to_string(c.type) + (multiline ? " multi-line" : "");
            EXPECT_EQ(t.keyboardType, c.keyboardType) << where;
            EXPECT_EQ(t.autocapitalizationType, c.autocapitalization) << where;
            EXPECT_EQ(t.autocorrectionType, c.autocorrectionType) << where;
            EXPECT_EQ(t.keyboardAppearance, c.appearance) << where;
            EXPECT_EQ(t.secureTextEntry, c.secure) << where;
            EXPECT_EQ(Delegate().GetInputView(), &input) << where;
            EXPECT_EQ(m_Keyboard.GetText(), "") << where << ": a null text opens empty";
            EXPECT_TRUE(m_Keyboard.IsActive() && !m_Keyboard.IsDone() && !m_Keyboard.WasCanceled()) << where;
        }
    }
    EXPECT_EQ(Delegate().GetTextField().GetPlaceholder(), "name");
    EXPECT_EQ(m_Keyboard.GetType(), 0) << "a type out of range is the default keyboard";
    OrvexShowPendingKeyboard(); // the opens' request, so that no later run shows it
}

// The script's keyboard lines as a user's input, each ending the keyboard its own way.
TEST_F(KeyboardRun, ScriptLinesTypeTapAndPutTheKeyboardAway)
{
    struct Case
    {
        const char* lines;
        bool done, canceled, active;
        const char* text;
    };
    const Case cases[] = {
        {"3 keyboard text Orvex\n4 keyboard done\n", true, false, false, "hiOrvex"},
        {"3 keyboard text x\n4 keyboard cancel\n", true, true, false, "hi"},
        {"3 keyboard text  and more \n4 keyboard return\n", true, false, false, "hi and more "},
        {"3 keyboard text x\n4 keyboard hide\n", false, false, false, "hix"},
    };
    for (const Case& c : cases)
    {
        Fresh();
        bool done = false, canceled = false, active = true;
        EngineString text;
        HostRect area = MakeHostRect(1, 1, 1, 1);
        OpenAtFrameOne();
        At(5, [&] {
            done = m_Keyboard.IsDone();
            canceled = m_Keyboard.WasCanceled();
            active = m_Keyboard.IsActive();
            text = m_Keyboard.GetText();
            area = Delegate().QueryArea();
        });
        EXPECT_EQ(RunScript(std::string(c.lines) + "6 quit\n"), 0) << c.lines;
        EXPECT_EQ(done, c.done) << c.lines;
        EXPECT_EQ(canceled, c.canceled) << c.lines;
        EXPECT_EQ(active, c.active) << c.lines;
        EXPECT_EQ(text, c.text) << c.lines;
        EXPECT_EQ(area, HostRect()) << c.lines << ": nothing covers the view once the keyboard is away";
    }
}

// The toolbars' touches are the shell's own: the engine's touch slots leave them out.
TEST_F(KeyboardRun, ToolbarTouchesStayOutOfTheEngine)
{
    OpenAtFrameOne();
    std::vector<HostTouchRef> touches;
    At(2, [&] {
        HostView* views[] = {&Delegate().GetFieldToolbar(), &Delegate().GetViewToolbar(), OrvexGetMainView()};
        for (HostView* view : views)
        {
            auto touch = std::make_shared<HostTouch>();
            touch->view = view;
            touches.push_back(touch);
            HostTouchEvent event;
            event.allTouches = {touch};
            OrvexSendTouchesBegin(&event.allTouches, &event);
        }
    });
    EXPECT_EQ(RunScript("4 quit\n"), 0);
    EXPECT_EQ(GetRecordingEngine().touchCounts, std::vector<unsigned>{1}) << "only the main view's touch";
}

// Lines for the keyboard without a first responder do nothing.
TEST_F(KeyboardRun, ScriptLinesWithoutAKeyboardDoNothing)
{
    EXPECT_EQ(RunScript("1 keyboard text x\n1 keyboard done\n1 keyboard cancel\n1 keyboard return\n"
                        "1 keyboard hide\n2 quit\n"),
              0);
    EXPECT_EQ(m_Shows, 0);
}

// A hidden input only hides where the keyboard has a return key to end it with.
TEST_F(KeyboardRun, HiddenInputStaysVisibleOnNumberPads)
{
    bool padToolbarHidden = true, fieldToolbarHidden = false, fieldHidden = false, shownAgain = false;
    int padReturnKey = -1, fieldReturnKey = -1;
    At(1, [&] {
        m_Keyboard.SetInputHidden(true);
        m_Keyboard.Open("", 4, false, false, false, false, nullptr);
    });
    At(2, [&] {
        padToolbarHidden = Delegate().GetFieldToolbar().IsHidden();
        padReturnKey = Delegate().GetTextField().GetReturnKeyType();
        m_Keyboard.Open("", 0, false, false, false, false, nullptr);
    });
    At(3, [&] {
        fieldToolbarHidden = Delegate().GetFieldToolbar().IsHidden();
        fieldHidden = Delegate().GetTextField().IsHidden();
        fieldReturnKey = Delegate().GetTextField().GetReturnKeyType();
        m_Keyboard.SetInputHidden(false); // at once while active
        shownAgain = !Delegate().GetFieldToolbar().IsHidden() && Delegate().GetTextField().GetReturnKeyType() == 0;
    });
    EXPECT_EQ(RunScript("4 quit\n"), 0);
    EXPECT_FALSE(padToolbarHidden);
    EXPECT_EQ(padReturnKey, 0);
    EXPECT_TRUE(fieldToolbarHidden);
    EXPECT_TRUE(fieldHidden);
    EXPECT_EQ(fieldReturnKey, 9) << "the return key is Done while the input is hidden";
    EXPECT_TRUE(shownAgain);
}

TEST_F(KeyboardMultiLine, TextViewIs75HighOnADenseScreen)
{
    ExpectTextViewOfHeight(75, "");
}


// The engine's active flag acts at once, not at a repaint; showing an open keyboard again
// keeps its input in view.
TEST_F(KeyboardRun, SetActiveActsAtOnce)
{
    bool hiddenAtOnce = false, shownAtOnce = false, stillVisible = false;
    OpenAtFrameOne();
    At(2, [&] {
        m_Keyboard.SetActive(false);
        hiddenAtOnce = !m_Keyboard.IsActive() && m_Keyboard.IsDone() && !Delegate().GetTextField().IsFirstResponder() &&
                       !InMainView(&Delegate().GetFieldToolbar());
        m_Keyboard.SetActive(true);
        shownAtOnce = m_Keyboard.IsActive() && Delegate().GetTextField().IsFirstResponder() &&
                      InMainView(&Delegate().GetFieldToolbar());
    });
    At(3, [&] {
        m_Keyboard.SetActive(true);
        stillVisible = !Delegate().GetFieldToolbar().IsHidden() && InMainView(&Delegate().GetFieldToolbar());
    });
    EXPECT_EQ(RunScript("4 quit\n"), 0);
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_TRUE(shownAtOnce);
    EXPECT_TRUE(stillVisible);
}

// A rotation takes the input off the view and brings it back laid out for the new size; the
// keyboard stays active and the rotation does not count as the user finishing.
TEST_F(KeyboardRun, RotationHidesAndReshowsTheInput)
{
    SetIPhoneRequestedOrientation(kAutoRotationOrientation);
    HostDevice::SetOrientation(1);
    std::vector<std::string> seen;
    const auto note = [&](const char* when) {
        seen.push_back(std::string(when) + (InMainView(&Delegate().GetFieldToolbar()) ? " in view" : " off view") +
                       (m_Keyboard.IsActive() ? " active" : " inactive") + (m_Keyboard.IsDone() ? " done" : ""));
    };
    HostNotificationCenter& centre = GetHostNotificationCenter();
    const HostObserverID will = centre.AddObserver(kOrvexInterfaceWillChangeOrientation, nullptr,
                                                   [&](const HostNotification&) { note("will"); });
    const HostObserverID did = centre.AddObserver(kOrvexInterfaceDidChangeOrientation, nullptr,
                                                  [&](const HostNotification&) { note("did"); });
    HostRect toolbar;
    OpenAtFrameOne();
    At(5, [&] {
        note("after");
        toolbar = Delegate().GetFieldToolbar().GetFrame();
    });
    EXPECT_EQ(RunScript("3 orientation 3\n6 quit\n", "systemVersion=7.1\n"), 0);
    centre.RemoveObserver(will);
    centre.RemoveObserver(did);
    HostDevice::SetOrientation(1);

    EXPECT_EQ(seen, (std::vector<std::string>{"will off view active", "did in view active", "after in view active"}));
    EXPECT_EQ(toolbar, MakeHostRect(0, 375 - 216 - 64, 667, 64)) << "laid out on the landscape keyboard";
}

// Systems from 7.0 to before 8.0 replace the text as typed input first; the text is the new
// one either way.
TEST_F(KeyboardRun, SetTextOnSystemSevenGoesThroughTheSelection)
{
    for (const char* version : {"7.1", "9.3"})
    {
        Fresh();
        int changes = -1;
        EngineString fieldText, answer;
        OpenAtFrameOne();
        At(2, [&] {
            int posted = 0;
            const HostObserverID id = GetHostNotificationCenter().AddObserver(
                kHostTextFieldTextDidChangeNotification, &Delegate().GetTextField(),
                [&](const HostNotification&) { ++posted; });
            m_Keyboard.SetText("new words");
            GetHostNotificationCenter().RemoveObserver(id);
            changes = posted;
            fieldText = Delegate().GetTextField().GetText();
            answer = m_Keyboard.GetText();
        });
        EXPECT_EQ(RunScript("3 quit\n", std::string("systemVersion=") + version + "\n"), 0) << version;
        EXPECT_EQ(changes, version[0] == '7' ? 1 : 0) << version;
        EXPECT_EQ(fieldText, "new words") << version;
        EXPECT_EQ(answer, "new words") << version;
    }
}

std::vector<std::string> s_Assertions;
void CollectAssertion(const char* message, const char*, int)
{
    s_Assertions.push_back(message);
}

// A late Initialize is reported once and changes nothing.
TEST_F(KeyboardRun, LateInitializeIsReportedAndKeepsTheDelegate)
{
    KeyboardDelegate* first = &KeyboardDelegate::Instance();
    s_Assertions.clear();
    SetHostAssertionHandler(&CollectAssertion);
    KeyboardDelegate::Initialize();
    SetHostAssertionHandler(nullptr);
    EXPECT_EQ(s_Assertions, std::vector<std::string>{"[KeyboardDelegate Initialize] called after creating keyboard"});
    EXPECT_EQ(&KeyboardDelegate::Instance(), first);
    EXPECT_TRUE(KeyboardDelegate::IsInitialized());
}
} // namespace
