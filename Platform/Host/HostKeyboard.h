#pragma once
// The on-screen keyboard. It comes up when a text input becomes first responder and goes
// down when that input resigns, telling the default centre (object: null) each time:
//
//   kHostKeyboardDidShowNotification, then kHostKeyboardDidChangeFrameNotification, when it
//   comes up; kHostKeyboardWillHideNotification when it goes down.
//
// The frame notifications carry kHostKeyboardFrameEndUserInfoKey, a HostRect in window
// coordinates: the bottom of the key window (or of the main screen without one), its full
// width and HostKeyboardHeight of the device profile high.
//
// The user's side, for scripted input: typing, the return key, the items of the toolbar above
// the keyboard and the swipe that puts the keyboard away, each on the key window's first
// responder and nothing when there is none.
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostTextInput.h"

inline constexpr const char* kHostKeyboardDidShowNotification = "HostKeyboardDidShowNotification";
inline constexpr const char* kHostKeyboardWillHideNotification = "HostKeyboardWillHideNotification";
inline constexpr const char* kHostKeyboardDidChangeFrameNotification = "HostKeyboardDidChangeFrameNotification";
inline constexpr const char* kHostKeyboardFrameEndUserInfoKey = "HostKeyboardFrameEndUserInfoKey";

class HostKeyboard
{
public:
    static bool IsShown();
    /// Where the keyboard is (or would be) up, in window coordinates.
    static HostRect GetShownFrame();

    /// The text input that the key window's first responder is; null when none.
    static HostTextInputView* GetFirstResponderInput();

    /// text appended at the end of the input's text, as typed.
    static void Type(const EngineString& text);
    static void PressReturn();
    /// The first item of that kind on the toolbar over the keyboard: the input's accessory
    /// view, else the toolbar the input stands in.
    static void TapToolbarItem(HostBarSystemItem item);
    /// The user swipes the keyboard away: it hides and moves below the bottom edge while the
    /// input stays first responder.
    static void SwipeDown();

private:
    friend class HostTextInputView;
    static void InputBecameFirstResponder();
    static void InputResigned();
};
