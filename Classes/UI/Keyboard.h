#pragma once
// The engine's touch-screen keyboard, realised with a hidden text field or text view that
// becomes first responder, so the on-screen keyboard comes up, and a toolbar with the field,
// Done and Cancel just above the keyboard. One delegate for the process follows the keyboard's
// notifications, tracks its area and the states active, done and canceled, and answers the C
// interface below, which the engine reaches through the shell functions it is given.
// Opening is deferred: the engine sets the parameters at once and the next repaint shows it.
// Main thread only.
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostTextInput.h"
#include "Runtime/Core/Containers/EngineString.h"

/// The parameters of setKeyboardParams, as the platform numbers them.
struct KeyboardParams
{
    const char* text = nullptr; ///< null: empty
    const char* placeholder = nullptr;
    long long keyboardType = 0;
    long long autocorrectionType = 0;
    long long keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate : public HostTextFieldDelegate, public HostTextViewDelegate
{
public:
    /// Creates the delegate; when one exists it reports the late call and keeps that one.
    static void Initialize();
    static bool IsInitialized();
    /// The delegate, created on first use.
    static KeyboardDelegate& Instance();
    /// Null until something created it.
    static KeyboardDelegate* InstanceIfCreated();
    /// Around every interface rotation: an active keyboard goes down and comes back.
    static void StartReorientation();
    static void FinishReorientation();

    void SetKeyboardParams(const KeyboardParams& params);
    void SetTextInputTraits(HostTextInputView& input, const KeyboardParams& params, long long autocapitalization);
    void ShowUI();
    void HideUI();
    void Show() { ShowUI(); }
    void Hide();
    void SystemHideKeyboard();
    /// r and (x, y) in the engine view's coordinates.
    void PositionInput(HostRect r, double x, double y);
    void UpdateInputHidden();
    void ShouldHideInput(bool hide);
    /// The keyboard's area with the input over it, in the engine view's coordinates; zero
    /// while hidden.
    HostRect QueryArea() const;
    EngineString GetText() const;
    void SetText(const EngineString& text);
    void SetTextWorkaround(HostTextInputView& input, const EngineString& text);

    bool IsActive() const { return m_Active; }
    bool IsDone() const { return m_Done; }
    bool IsCanceled() const { return m_Canceled; }

    HostTextView& GetTextView() { return m_TextView; }
    HostTextField& GetTextField() { return m_TextField; }
    HostToolbar& GetViewToolbar() { return m_ViewToolbar; }
    HostToolbar& GetFieldToolbar() { return m_FieldToolbar; }
    /// The view that takes first responder: the text view when multi-line, else the field.
    HostTextInputView* GetInputView() const { return m_InputView; }

    // The delegate and notification handlers.
    bool TextFieldShouldReturn(HostTextField& field) override;
    bool TextViewShouldBeginEditing(HostTextView& view) override;
    void TextInputDone();
    void TextInputCancel();
    void KeyboardDidShow(const HostNotification& n);
    void KeyboardWillHide(const HostNotification& n);
    void KeyboardDidChangeFrame(const HostNotification& n);

    KeyboardDelegate(const KeyboardDelegate&) = delete;
    KeyboardDelegate& operator=(const KeyboardDelegate&) = delete;

private:
    KeyboardDelegate(); // made once for the process, never destroyed
    void CreateToolbarWithView(HostToolbar& toolbar, HostView* view);
    /// The keyboard's end rectangle of a notification in the engine view; false without one.
    bool KeyboardRectangle(const HostNotification& n, HostRect& out) const;

    HostTextView m_TextView;
    HostToolbar m_ViewToolbar;
    HostTextField m_TextField;
    HostToolbar m_FieldToolbar;
    HostTextInputView* m_InputView = nullptr;
    HostView* m_EditView = nullptr;
    HostRect m_Area;
    EngineString m_InitialText;
    long long m_KeyboardType = 0;
    bool m_Multiline = false, m_InputHidden = false, m_Active = false, m_Done = false, m_Canceled = false,
         m_Rotating = false;
};

extern "C" {
/// type 0..7 (others: 0), autocorrection and alert 0 or 1; text and placeholder may be null.
void OrvexKeyboardSetParams(int type, int autocorrection, bool multiline, bool secure, int alert, const char* text,
                            const char* placeholder);
void OrvexKeyboardShow();
void OrvexKeyboardHide();
void OrvexKeyboardSetText(const char* text);
/// The shell keeps the string, valid until the next keyboard call; the caller does not free it.
const char* OrvexKeyboardGetText();
bool OrvexKeyboardIsActive();
bool OrvexKeyboardIsDone();
bool OrvexKeyboardWasCanceled();
void OrvexKeyboardSetInputHidden(bool hidden);
/// Every repaint: shows the keyboard when the engine asked for one since the last repaint.
void OrvexShowPendingKeyboard();
}
