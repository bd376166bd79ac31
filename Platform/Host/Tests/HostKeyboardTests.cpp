#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostKeyboard.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostTextInput.h"
#include "Platform/Host/HostWindow.h"

namespace
{
// What the keyboard and the text inputs post, in order, with the keyboard's end frame.
class KeyboardLog
{
public:
    KeyboardLog()
    {
        for (const char* name : {kHostKeyboardDidShowNotification, kHostKeyboardWillHideNotification,
                                 kHostKeyboardDidChangeFrameNotification, kHostTextFieldTextDidEndEditingNotification,
                                 kHostTextFieldTextDidChangeNotification, kHostTextViewTextDidChangeNotification})
            m_IDs.push_back(GetHostNotificationCenter().AddObserver(name, nullptr, [this](const HostNotification& n) {
                std::string line = std::string(n.name.c_str()).substr(4); // without "Host"
                if (const HostRect* r = n.Get<HostRect>(kHostKeyboardFrameEndUserInfoKey))
                    line += " " + std::to_string(int(r->origin.y)) + " " + std::to_string(int(r->size.width)) + "x" +
                            std::to_string(int(r->size.height));
                lines.push_back(line);
            }));
    }
    ~KeyboardLog()
    {
        for (HostObserverID id : m_IDs)
            GetHostNotificationCenter().RemoveObserver(id);
    }
    std::vector<std::string> Take() { return std::move(lines); }

    std::vector<std::string> lines;

private:
    std::vector<HostObserverID> m_IDs;
};

class ReturnCounter : public HostTextFieldDelegate
{
public:
    bool TextFieldShouldReturn(HostTextField&) override
    {
        ++returns;
        return true;
    }
    int returns = 0;
};

// A key window of the default phone (375 x 667 points) holding a toolbar with a field and a
// text view beside it.
class HostKeyboardTest : public ::testing::Test
{
protected:
    HostKeyboardTest() : window(MakeHostRect(0, 0, 375, 667)), field(MakeHostRect(0, 0, 120, 30))
    {
        window.MakeKeyAndVisible();
        window.AddSubview(&bar);
        window.AddSubview(&view);
        field.SetDelegate(&returns);
        bar.SetItems({{kHostBarItemNone, &field, nullptr},
                      {kHostBarItemDone, nullptr, [this] { taps.push_back("done"); }},
                      {kHostBarItemCancel, nullptr, [this] { taps.push_back("cancel"); }}});
    }
    ~HostKeyboardTest() override
    {
        field.ResignFirstResponder();
        view.ResignFirstResponder();
    }

    HostWindow window;
    HostToolbar bar;
    HostTextField field;
    HostTextView view;
    ReturnCounter returns;
    std::vector<std::string> taps;
};

// Becoming first responder brings the keyboard up at the bottom of the window; another input
// taking over first ends the one before; leaving the window resigns.
TEST_F(HostKeyboardTest, FirstResponderBringsTheKeyboardUpAndDown)
{
    KeyboardLog log;
    EXPECT_TRUE(field.BecomeFirstResponder());
    EXPECT_TRUE(field.IsFirstResponder());
    EXPECT_EQ(window.GetFirstResponder(), &field);
    EXPECT_TRUE(HostKeyboard::IsShown());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"KeyboardDidShowNotification 451 375x216",
                                                    "KeyboardDidChangeFrameNotification 451 375x216"}));

    EXPECT_TRUE(view.BecomeFirstResponder());
    EXPECT_FALSE(field.IsFirstResponder());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"KeyboardWillHideNotification 667 375x216",
                                                    "TextFieldTextDidEndEditingNotification",
                                                    "KeyboardDidShowNotification 451 375x216",
                                                    "KeyboardDidChangeFrameNotification 451 375x216"}));

    view.RemoveFromSuperview();
    EXPECT_EQ(window.GetFirstResponder(), nullptr) << "an input leaving the window resigns";
    EXPECT_FALSE(HostKeyboard::IsShown());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"KeyboardWillHideNotification 667 375x216"}));
    EXPECT_FALSE(view.BecomeFirstResponder()) << "outside a window";
    HostView plain;
    window.AddSubview(&plain);
    EXPECT_FALSE(plain.BecomeFirstResponder()) << "a plain view takes no keyboard input";
    EXPECT_TRUE(log.Take().empty());

    // A move inside the window keeps the first responder.
    ASSERT_TRUE(field.BecomeFirstResponder());
    plain.AddSubview(&bar);
    EXPECT_TRUE(field.IsFirstResponder());
    window.AddSubview(&bar);
    plain.RemoveFromSuperview();
    EXPECT_TRUE(field.IsFirstResponder());
}

// Typing appends, a replaced selection is typed input too; text set from code posts nothing.
TEST_F(HostKeyboardTest, TypingAndSelections)
{
    field.SetText("hello");
    ASSERT_TRUE(field.BecomeFirstResponder());
    KeyboardLog log;
    HostKeyboard::Type(" world");
    EXPECT_EQ(field.GetText(), "hello world");
    field.SetSelectedRange(field.BeginningOfDocument(), 5);
    field.InsertText("bye");
    EXPECT_EQ(field.GetText(), "bye world");
    EXPECT_EQ(field.GetSelectionStart(), 3u);
    EXPECT_EQ(field.GetSelectionEnd(), 3u);
    field.SetSelectedRange(40, 7);
    EXPECT_EQ(field.GetSelectionStart(), field.EndOfDocument()) << "clamped to the text";
    field.SetText("from code");
    EXPECT_EQ(field.GetSelectionStart(), field.EndOfDocument());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"TextFieldTextDidChangeNotification",
                                                    "TextFieldTextDidChangeNotification"}));
}

// The user's keys: return asks the field's delegate and starts a line in a text view; the
// toolbar's items are the accessory's or those of the bar the input stands in.
TEST_F(HostKeyboardTest, KeysAndToolbarItemsReachTheFirstResponder)
{
    HostKeyboard::PressReturn();
    HostKeyboard::TapToolbarItem(kHostBarItemDone);
    HostKeyboard::Type("x");
    HostKeyboard::SwipeDown();
    EXPECT_TRUE(taps.empty() && returns.returns == 0) << "without a first responder nothing happens";

    ASSERT_TRUE(field.BecomeFirstResponder());
    HostKeyboard::PressReturn();
    EXPECT_EQ(returns.returns, 1);
    EXPECT_EQ(field.GetText(), "") << "the field's return key types nothing";
    HostKeyboard::TapToolbarItem(kHostBarItemCancel);
    HostKeyboard::TapToolbarItem(kHostBarItemDone);
    EXPECT_EQ(taps, (std::vector<std::string>{"cancel", "done"}));

    HostToolbar accessory;
    accessory.SetItems({{kHostBarItemDone, nullptr, [this] { taps.push_back("accessory done"); }}});
    view.SetInputAccessoryView(&accessory);
    view.SetText("a");
    ASSERT_TRUE(view.BecomeFirstResponder());
    HostKeyboard::PressReturn();
    HostKeyboard::Type("b");
    EXPECT_EQ(view.GetText(), "a\nb");
    HostKeyboard::TapToolbarItem(kHostBarItemDone);
    HostKeyboard::TapToolbarItem(kHostBarItemCancel); // the accessory has none
    EXPECT_EQ(taps.back(), "accessory done");
    EXPECT_EQ(taps.size(), 3u);
}

// A swipe puts the keyboard below the bottom edge and leaves the input first responder;
// asking again brings it back.
TEST_F(HostKeyboardTest, SwipeDownHidesWithoutResigning)
{
    ASSERT_TRUE(field.BecomeFirstResponder());
    KeyboardLog log;
    HostKeyboard::SwipeDown();
    HostKeyboard::SwipeDown();
    EXPECT_TRUE(field.IsFirstResponder());
    EXPECT_FALSE(HostKeyboard::IsShown());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"KeyboardWillHideNotification 667 375x216",
                                                    "KeyboardDidChangeFrameNotification 667 375x216"}));
    EXPECT_TRUE(field.BecomeFirstResponder());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"KeyboardDidShowNotification 451 375x216",
                                                    "KeyboardDidChangeFrameNotification 451 375x216"}));
    EXPECT_TRUE(field.BecomeFirstResponder());
    EXPECT_TRUE(log.Take().empty()) << "up already: nothing more";
}

// The keyboard's height is the profile's.
TEST_F(HostKeyboardTest, HeightFromTheProfile)
{
    const HostDeviceProfile saved = GetHostDeviceProfile();
    HostDeviceProfile pad = saved;
    pad.idiom = kHostIdiomPad;
    SetHostDeviceProfile(pad);
    EXPECT_EQ(HostKeyboard::GetShownFrame(), MakeHostRect(0, 667 - 264, 375, 264));
    SetHostDeviceProfile(saved);
}
} // namespace
