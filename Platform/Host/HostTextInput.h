#pragma once
// Text input views and the toolbar over the on-screen keyboard. A text input that becomes
// its window's first responder brings the keyboard up (HostKeyboard.h); typing and the
// keys reach it through the keyboard, in a headless run from the input script. Nothing is
// drawn: the text, the look and the traits are recorded for whoever reads them.
#include <cstddef>
#include <functional>
#include <vector>

#include "Platform/Host/HostView.h"
#include "Runtime/Core/Containers/EngineString.h"

/// Posted on the default centre, object: the text input. A text field posts it when it
/// stops being first responder.
inline constexpr const char* kHostTextFieldTextDidEndEditingNotification = "HostTextFieldTextDidEndEditingNotification";
/// Posted when the user's input changed the text (typing, a replaced selection); setting the
/// text from code posts nothing.
inline constexpr const char* kHostTextFieldTextDidChangeNotification = "HostTextFieldTextDidChangeNotification";
inline constexpr const char* kHostTextViewTextDidChangeNotification = "HostTextViewTextDidChangeNotification";

/// The traits a text input hands the keyboard; the numbers are the platform's.
struct HostTextInputTraits
{
    long long keyboardType = 0;           ///< 0 default ... 7 e-mail address
    long long autocorrectionType = 0;     ///< 0 default, 1 no, 2 yes
    long long autocapitalizationType = 2; ///< 0 none, 1 words, 2 sentences, 3 all characters
    long long keyboardAppearance = 0;     ///< 0 default, 1 alert
    bool secureTextEntry = false;
};

/// What a text field and a text view share: the text with a selection, the traits, the font
/// size and the view shown above the keyboard while it is first responder. Positions are byte
/// offsets into the UTF-8 text.
class HostTextInputView : public HostView
{
public:
    using HostView::HostView;
    ~HostTextInputView() override;

    const EngineString& GetText() const { return m_Text; }
    /// From code: the caret goes to the end; nothing is posted.
    void SetText(const EngineString& text);
    double GetFontSize() const { return m_FontSize; }
    void SetFontSize(double points) { m_FontSize = points; }

    HostTextInputTraits& Traits() { return m_Traits; }
    const HostTextInputTraits& Traits() const { return m_Traits; }

    size_t BeginningOfDocument() const { return 0; }
    size_t EndOfDocument() const { return m_Text.size(); }
    /// Both ends are clamped to the text; start after end selects nothing at end.
    void SetSelectedRange(size_t start, size_t end);
    size_t GetSelectionStart() const { return m_SelectionStart; }
    size_t GetSelectionEnd() const { return m_SelectionEnd; }
    /// The user's input: replaces the selection with text, puts the caret after it and posts
    /// the change.
    void InsertText(const EngineString& text);

    /// Not owned; shown above the keyboard while this input is first responder.
    HostView* GetInputAccessoryView() const { return m_InputAccessoryView; }
    void SetInputAccessoryView(HostView* view) { m_InputAccessoryView = view; }

    bool CanBecomeFirstResponder() const override { return true; }
    /// Asks ShouldBeginEditing first; the keyboard comes up.
    bool BecomeFirstResponder() override;
    /// The keyboard goes down, then EndEditing runs.
    bool ResignFirstResponder() override;

    /// The return key as the user presses it.
    virtual void PressReturnKey() = 0;

protected:
    virtual bool ShouldBeginEditing() { return true; }
    virtual void EndEditing() {}
    virtual const char* TextDidChangeNotification() const = 0;

private:
    EngineString m_Text;
    size_t m_SelectionStart = 0, m_SelectionEnd = 0;
    double m_FontSize = 17;
    HostTextInputTraits m_Traits;
    HostView* m_InputAccessoryView = nullptr;
};

class HostTextField;
class HostTextView;

class HostTextFieldDelegate
{
public:
    virtual ~HostTextFieldDelegate() = default;
    /// The return key was pressed; answers whether the field acts on it.
    virtual bool TextFieldShouldReturn(HostTextField& field) { return true; }
};

class HostTextViewDelegate
{
public:
    virtual ~HostTextViewDelegate() = default;
    /// The view is about to become first responder; false refuses.
    virtual bool TextViewShouldBeginEditing(HostTextView& view) { return true; }
};

/// A single line of input.
class HostTextField : public HostTextInputView
{
public:
    using HostTextInputView::HostTextInputView;

    const EngineString& GetPlaceholder() const { return m_Placeholder; }
    void SetPlaceholder(const EngineString& text) { m_Placeholder = text; }
    /// 0 none, 1 line, 2 bezel, 3 rounded rectangle.
    int GetBorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(int style) { m_BorderStyle = style; }
    /// 0 never, 1 while editing, 2 unless editing, 3 always.
    int GetClearButtonMode() const { return m_ClearButtonMode; }
    void SetClearButtonMode(int mode) { m_ClearButtonMode = mode; }
    /// The return key's label: 0 default ... 9 done.
    int GetReturnKeyType() const { return m_ReturnKeyType; }
    void SetReturnKeyType(int type) { m_ReturnKeyType = type; }
    HostTextFieldDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(HostTextFieldDelegate* delegate) { m_Delegate = delegate; }

    /// Asks the delegate; the field itself inserts nothing.
    void PressReturnKey() override;

protected:
    void EndEditing() override;
    const char* TextDidChangeNotification() const override { return kHostTextFieldTextDidChangeNotification; }

private:
    EngineString m_Placeholder;
    int m_BorderStyle = 0;
    int m_ClearButtonMode = 0;
    int m_ReturnKeyType = 0;
    HostTextFieldDelegate* m_Delegate = nullptr;
};

/// Several lines of input.
class HostTextView : public HostTextInputView
{
public:
    using HostTextInputView::HostTextInputView;

    HostTextViewDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(HostTextViewDelegate* delegate) { m_Delegate = delegate; }

    /// A new line at the selection.
    void PressReturnKey() override { InsertText("\n"); }

protected:
    bool ShouldBeginEditing() override { return !m_Delegate || m_Delegate->TextViewShouldBeginEditing(*this); }
    const char* TextDidChangeNotification() const override { return kHostTextViewTextDidChangeNotification; }

private:
    HostTextViewDelegate* m_Delegate = nullptr;
};

/// The system items a bar button may be.
enum HostBarSystemItem : int
{
    kHostBarItemNone = -1, ///< a custom view
    kHostBarItemDone = 0,
    kHostBarItemCancel = 1,
};

struct HostBarButtonItem
{
    HostBarSystemItem systemItem = kHostBarItemNone;
    HostView* customView = nullptr; ///< not owned
    std::function<void()> action;   ///< run when the item is tapped
};

/// A bar of items; custom views become its subviews.
class HostToolbar : public HostView
{
public:
    using HostView::HostView;

    const std::vector<HostBarButtonItem>& GetItems() const { return m_Items; }
    void SetItems(std::vector<HostBarButtonItem> items);
    /// Taps the first item of that system kind; false when the bar has none.
    bool TapSystemItem(HostBarSystemItem item) const;

private:
    std::vector<HostBarButtonItem> m_Items;
};
