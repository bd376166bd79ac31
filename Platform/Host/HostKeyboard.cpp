/*
 * Keeps one process-wide flag for whether the on-screen keyboard is up and posts its changes to
 * the notification centre. A text input gaining or losing first responder drives the flag, while
 * the scripted user actions look up the key window's input afresh on each call. The flag changes
 * before anything is posted, so an observer asking IsShown sees the new state.
 */
#include "Platform/Host/HostKeyboard.h"

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostWindow.h"

namespace
{
bool g_Shown = false;

HostSize WindowSize()
{
    if (HostWindow* window = HostWindow::GetKeyWindow())
        return window->GetBounds().size;
    return HostScreen::GetMainScreen()->GetBounds().size;
}

/// Where the keyboard goes once it is away: just below the bottom edge.
HostRect HiddenFrame()
{
    HostRect r = HostKeyboard::GetShownFrame();
    // Only the origin moves: in a window 768 high, a keyboard 352 high goes from y 416 to y 768.
    r.origin.y = WindowSize().height;
    return r;
}

void PostFrame(const char* name, HostRect frame)
{
    GetHostNotificationCenter().Post(name, nullptr, {{kHostKeyboardFrameEndUserInfoKey, frame}});
}
} // namespace

bool HostKeyboard::IsShown()
{
    return g_Shown;
}

HostRect HostKeyboard::GetShownFrame()
{
    const HostSize size = WindowSize();
    const double height = HostKeyboardHeight(GetHostDeviceProfile());
    return MakeHostRect(0, size.height - height, size.width, height);
}

HostTextInputView* HostKeyboard::GetFirstResponderInput()
{
    HostWindow* window = HostWindow::GetKeyWindow();
    return window ? dynamic_cast<HostTextInputView*>(window->GetFirstResponder()) : nullptr;
}

void HostKeyboard::Type(const EngineString& text)
{
    if (HostTextInputView* input = GetFirstResponderInput())
    {
        // Collapsing the selection to the end first makes the text append rather than replace
        // selected text.
        input->SetSelectedRange(input->EndOfDocument(), input->EndOfDocument());
        input->InsertText(text);
    }
}

void HostKeyboard::PressReturn()
{
    if (HostTextInputView* input = GetFirstResponderInput())
        input->PressReturnKey();
}

void HostKeyboard::TapToolbarItem(HostBarSystemItem item)
{
    HostTextInputView* input = GetFirstResponderInput();
    if (!input)
        return;
    const HostToolbar* bar = dynamic_cast<const HostToolbar*>(input->GetInputAccessoryView());
    // Runs only when the accessory view is no toolbar, and stops at the nearest enclosing one.
    for (const HostView* v = input->GetSuperview(); v && !bar; v = v->GetSuperview())
        bar = dynamic_cast<const HostToolbar*>(v);
    if (bar)
        bar->TapSystemItem(item);
}

void HostKeyboard::SwipeDown()
{
    if (!GetFirstResponderInput() || !g_Shown)
        return;
    g_Shown = false;
    PostFrame(kHostKeyboardWillHideNotification, HiddenFrame());
    PostFrame(kHostKeyboardDidChangeFrameNotification, HiddenFrame());
}

void HostKeyboard::InputBecameFirstResponder()
{
    g_Shown = true;
    PostFrame(kHostKeyboardDidShowNotification, GetShownFrame());
    PostFrame(kHostKeyboardDidChangeFrameNotification, GetShownFrame());
}

void HostKeyboard::InputResigned()
{
    // After a swipe the input is still first responder; this check keeps its later resignation
    // from announcing the hide twice.
    if (!g_Shown)
        return;
    g_Shown = false;
    PostFrame(kHostKeyboardWillHideNotification, HiddenFrame());
}
