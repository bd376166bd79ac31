/*
 * Connects the engine's keyboard calls to one process-wide delegate, which edits text either in a
 * multi-line view or in a single-line field inside a toolbar. Parameters come first, then show,
 * then polling for text and state. The input stays hidden until a keyboard notification brings a
 * frame, from which it is placed and the covered area recorded. Done, Cancel, the return key and
 * the end of the field's editing lead to Hide, which marks the input done. A rotation takes the
 * same views down and up again without ending the input.
 */
#include "Classes/UI/Keyboard.h"

#include <algorithm>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/iPhone_Device.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostKeyboard.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
// Created by Initialize or by the first call to Instance. The notification observers capture this
// object, so it must not be deleted while they are registered.
KeyboardDelegate* g_Instance = nullptr;
// The engine's hide-input request, kept until a delegate applies it.
bool g_RequestedInputHidden = false;
bool g_InputHiddenPending = false;
// What OrvexKeyboardGetText answered last.
EngineString g_TextAnswer;

constexpr double kToolbarHeight = 64;

// Gives the smallest rectangle covering both. An empty rectangle is not skipped: its origin still
// stretches the result.
HostRect Union(HostRect a, HostRect b)
{
    const double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    const double x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return MakeHostRect(x0, y0, x1 - x0, y1 - y0);
}
} // namespace

// Insists on being the first to create the delegate. If one exists, the assertion is raised and
// the existing delegate is kept, whereas Instance simply returns it.
void KeyboardDelegate::Initialize()
{
    if (g_Instance)
    {
        HostRaiseAssertion("[KeyboardDelegate Initialize] called after creating keyboard", __FILE__, __LINE__);
        return;
    }
    g_Instance = new KeyboardDelegate();
}

bool KeyboardDelegate::IsInitialized()
{
    return g_Instance != nullptr;
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (!g_Instance)
        g_Instance = new KeyboardDelegate();
    return *g_Instance;
}

KeyboardDelegate* KeyboardDelegate::InstanceIfCreated()
{
    return g_Instance;
}

void KeyboardDelegate::StartReorientation()
{
    if (!g_Instance || !g_Instance->m_Active)
        return;
    // Rotating first: the hide below is the rotation's, not the user's, so it neither ends
    // the input nor makes the keyboard inactive.
    g_Instance->m_Rotating = true;
    g_Instance->HideUI();
}

void KeyboardDelegate::FinishReorientation()
{
    if (!g_Instance || !g_Instance->m_Rotating)
        return;
    // The rotating flag is cleared after the views are back, so notifications that arrive during
    // ShowUI are still treated as the rotation's.
    g_Instance->ShowUI();
    g_Instance->m_Rotating = false;
}

KeyboardDelegate::KeyboardDelegate()
    : m_TextView(MakeHostRect(0, 480, 480, 30)), m_TextField(MakeHostRect(0, 0, 120, 30))
{
    m_TextView.SetFontSize(18);
    m_TextView.SetHidden(true);
    m_TextView.SetDelegate(this);
    m_TextField.SetBorderStyle(3);
    m_TextField.SetFontSize(20);
    m_TextField.SetClearButtonMode(1);
    m_TextField.SetDelegate(this);
    CreateToolbarWithView(m_ViewToolbar, nullptr);
    CreateToolbarWithView(m_FieldToolbar, &m_TextField);
    // Start with the single-line pair, so that text and area calls made before any parameters find
    // valid views.
    m_InputView = &m_TextField;
    m_EditView = &m_FieldToolbar;

    // The delegate lives as long as the process, and so do its observers.
    HostNotificationCenter& centre = GetHostNotificationCenter();
    centre.AddObserver(kHostKeyboardDidShowNotification, nullptr,
                       [this](const HostNotification& n) { KeyboardDidShow(n); });
    centre.AddObserver(kHostKeyboardWillHideNotification, nullptr,
                       [this](const HostNotification& n) { KeyboardWillHide(n); });
    // The end of editing that a rotation's hide brings is not the user's.
    centre.AddObserver(kHostTextFieldTextDidEndEditingNotification, &m_TextField, [this](const HostNotification&) {
        if (!m_Rotating)
            TextInputDone();
    });
    centre.AddObserver(kHostKeyboardDidChangeFrameNotification, nullptr,
                       [this](const HostNotification& n) { KeyboardDidChangeFrame(n); });
}

// With a view, the toolbar carries it ahead of the Done and Cancel buttons; with null it has the
// buttons alone, as the multi-line view needs for its accessory.
void KeyboardDelegate::CreateToolbarWithView(HostToolbar& toolbar, HostView* view)
{
    toolbar.SetFrame(MakeHostRect(0, 160, 320, kToolbarHeight));
    OrvexSetViewTouchMode(&toolbar, 0);
    toolbar.SetHidden(false);
    std::vector<HostBarButtonItem> items;
    if (view)
        items.push_back({kHostBarItemNone, view, nullptr});
    items.push_back({kHostBarItemDone, nullptr, [this] { TextInputDone(); }});
    items.push_back({kHostBarItemCancel, nullptr, [this] { TextInputCancel(); }});
    toolbar.SetItems(std::move(items));
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& p)
{
    // Must come before the views are switched below, because Hide works on the current pair. The
    // done flag it sets is cleared again further down.
    if (m_Active)
        Hide();
    m_InitialText = p.text ? p.text : "";
    m_Multiline = p.multiline;
    m_KeyboardType = p.keyboardType;
    const long long autocapitalization = (m_KeyboardType == 3 || m_KeyboardType == 7) ? 0 : 2;
    if (m_Multiline)
    {
        m_TextView.SetText(m_InitialText);
        SetTextInputTraits(m_TextView, p, autocapitalization);
    }
    else
    {
        m_TextField.SetText(m_InitialText);
        SetTextInputTraits(m_TextField, p, autocapitalization);
        m_TextField.SetPlaceholder(p.placeholder ? p.placeholder : "");
    }
    // The input view holds the text and the focus; the edit view is what gets added to the main
    // view and positioned. In multi-line mode both are the text view, otherwise the edit view is
    // the toolbar around the field.
    m_InputView = m_Multiline ? static_cast<HostTextInputView*>(&m_TextView) : &m_TextField;
    m_EditView = m_Multiline ? static_cast<HostView*>(&m_TextView) : &m_FieldToolbar;
    // Depends on the keyboard type stored above, as some types refuse to hide their input.
    ShouldHideInput(g_RequestedInputHidden);
    m_Done = false;
    m_Canceled = false;
    // Active from here on, before the keyboard is shown, so polling does not see an inactive
    // keyboard between the two calls.
    m_Active = true;
}

void KeyboardDelegate::SetTextInputTraits(HostTextInputView& input, const KeyboardParams& p,
                                          long long autocapitalization)
{
    HostTextInputTraits& traits = input.Traits();
    traits.keyboardType = p.keyboardType;
    traits.autocorrectionType = p.autocorrectionType;
    traits.secureTextEntry = p.secure;
    traits.keyboardAppearance = p.keyboardAppearance;
    traits.autocapitalizationType = autocapitalization;
}

void KeyboardDelegate::ShowUI()
{
    // Already first responder with the keyboard up, no keyboard notification comes to show
    // the input again after it was hidden below.
    const bool wasFirstResponder = m_InputView->IsFirstResponder();
    // Kept hidden until the keyboard's frame is known; PositionInput then reveals it in the right
    // place unless the engine asked for it to be hidden.
    m_EditView->SetHidden(true);
    if (HostView* main = OrvexGetMainView())
        main->AddSubview(m_EditView);
    m_InputView->BecomeFirstResponder();
    if (wasFirstResponder)
        UpdateInputHidden();
}

void KeyboardDelegate::HideUI()
{
    m_InputView->ResignFirstResponder();
    m_EditView->RemoveFromSuperview();
    m_EditView->SetHidden(true);
}

// Can safely run twice for one input: resigning may end the field's editing, whose observer calls
// TextInputDone and so comes back here.
void KeyboardDelegate::Hide()
{
    HideUI();
    m_Done = true;
}

void KeyboardDelegate::SystemHideKeyboard()
{
    // A hide during a rotation leaves the keyboard active. Otherwise it stays active only if the
    // edit view itself is still first responder, which in single-line mode means the toolbar and
    // not the field.
    m_Active = m_Rotating || m_EditView->IsFirstResponder();
    m_EditView->SetHidden(true);
    m_Area = HostRect();
}

// Places the input against the keyboard's top edge y. In single-line mode, a keyboard 320 wide at
// y 264 with a status bar 20 high puts the toolbar at 264 - 64 - 20 = 180 and makes the field 320
// - 54 - 100 = 166 wide.
void KeyboardDelegate::PositionInput(HostRect r, double x, double y)
{
    if (m_Multiline)
    {
        const double height = OrvexDeviceDPI() > 300 ? 75 : 100;
        m_EditView->SetFrame(MakeHostRect(0, y - kToolbarHeight, r.size.width, height));
    }
    else
    {
        const HostApplication* app = HostApplication::Get();
        // Clamped at zero before the cast, since converting a negative double to unsigned is
        // undefined.
        const unsigned statusBar = app ? unsigned(std::max(0.0, app->GetStatusBarFrame().size.height)) : 0;
        m_EditView->SetFrame(MakeHostRect(0, y - kToolbarHeight - statusBar, r.size.width, kToolbarHeight));
        HostRect field = m_InputView->GetFrame();
        field.size.width = r.size.width - 54 - 100;
        m_InputView->SetFrame(field);
    }
    m_Area = MakeHostRect(x, y, r.size.width, r.size.height);
    UpdateInputHidden();
}

// Applies a waiting hide request, then brings the views in line with the result. The flag is
// cleared so the request is taken once; later calls reuse the stored decision.
void KeyboardDelegate::UpdateInputHidden()
{
    if (g_InputHiddenPending)
    {
        ShouldHideInput(g_RequestedInputHidden);
        g_InputHiddenPending = false;
    }
    m_TextField.SetReturnKeyType(m_InputHidden ? 9 : 0);
    m_EditView->SetHidden(m_InputHidden);
    m_InputView->SetHidden(m_InputHidden);
}

void KeyboardDelegate::ShouldHideInput(bool hide)
{
    // Pads of digits and phone numbers have no return key: their input always shows.
    const long long t = m_KeyboardType;
    m_InputHidden = hide && (t == 0 || t == 1 || t == 2 || t == 3 || t == 7);
}

// Covers the keyboard plus the input when that is visible. A keyboard at (0, 264) sized 320 by 216
// and a toolbar at (0, 180) sized 320 by 64 give (0, 180) sized 320 by 300.
HostRect KeyboardDelegate::QueryArea() const
{
    if (m_EditView->IsHidden())
        return m_Area;
    return Union(m_Area, m_EditView->GetFrame());
}

EngineString KeyboardDelegate::GetText() const
{
    // Cancelling discards the edits for the caller: the answer is the text given with the
    // parameters, whatever the view still holds.
    if (m_Canceled)
        return m_InitialText;
    return m_Multiline ? m_TextView.GetText() : m_TextField.GetText();
}

void KeyboardDelegate::SetText(const EngineString& text)
{
    // Systems from 7.0 to before 8.0 keep a stale text unless it is replaced as typed input.
    if (g_OrvexShellFlags.ios70 && !g_OrvexShellFlags.ios80)
        SetTextWorkaround(*m_InputView, text);
    m_InputView->SetText(text);
}

void KeyboardDelegate::SetTextWorkaround(HostTextInputView& input, const EngineString& text)
{
    // Selecting the whole document first makes the insertion replace the old text instead of
    // adding to it.
    input.SetSelectedRange(input.BeginningOfDocument(), input.EndOfDocument());
    input.InsertText(text);
}

bool KeyboardDelegate::TextFieldShouldReturn(HostTextField&)
{
    Hide();
    return true;
}

// The multi-line view has no toolbar around it, so its Done and Cancel buttons are attached as an
// accessory just before editing starts.
bool KeyboardDelegate::TextViewShouldBeginEditing(HostTextView& view)
{
    view.SetInputAccessoryView(&m_ViewToolbar);
    return true;
}

void KeyboardDelegate::TextInputDone()
{
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    // Set before Hide, which marks the input done, so whoever sees it done also sees that it was
    // cancelled. Both flags stay set until the next parameters.
    m_Canceled = true;
    Hide();
}

// Returns false and leaves the output untouched when the notification has no end frame. The frame
// is converted to the main view's coordinates, or passed on as it is when there is no main view.
bool KeyboardDelegate::KeyboardRectangle(const HostNotification& n, HostRect& out) const
{
    const HostRect* end = n.Get<HostRect>(kHostKeyboardFrameEndUserInfoKey);
    if (!end)
        return false;
    const HostView* main = OrvexGetMainView();
    out = main ? main->ConvertRectFromView(*end, nullptr) : *end;
    return true;
}

void KeyboardDelegate::KeyboardDidShow(const HostNotification& n)
{
    HostRect r;
    if (!m_InputView || !KeyboardRectangle(n, r))
        return;
    PositionInput(r, r.origin.x, r.origin.y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardWillHide(const HostNotification&)
{
    SystemHideKeyboard();
}

void KeyboardDelegate::KeyboardDidChangeFrame(const HostNotification& n)
{
    // Provisional: if the new frame lies at or below the bottom of the main view, such as y 480 in
    // a view 480 high, SystemHideKeyboard works the state out again.
    m_Active = true;
    HostRect r;
    if (!KeyboardRectangle(n, r))
        return;
    const HostView* main = OrvexGetMainView();
    if (main && r.origin.y >= main->GetBounds().size.height)
        SystemHideKeyboard();
    else
        PositionInput(r, r.origin.x, r.origin.y);
}

extern "C" {
void OrvexKeyboardSetParams(int type, int autocorrection, bool multiline, bool secure, int alert, const char* text,
                            const char* placeholder)
{
    KeyboardParams p;
    p.text = text;
    p.placeholder = placeholder;
    // Types outside 0 to 7 fall back to 0, so 9 becomes 0. The autocorrection flag is turned round
    // on the next line: nonzero gives 0 and zero gives 1.
    p.keyboardType = type >= 0 && type <= 7 ? type : 0;
    p.autocorrectionType = autocorrection ? 0 : 1;
    p.keyboardAppearance = alert ? 1 : 0;
    p.multiline = multiline;
    p.secure = secure;
    KeyboardDelegate::Instance().SetKeyboardParams(p);
}

// Does nothing until a delegate exists, so the parameters have to be set first.
void OrvexKeyboardShow()
{
    if (g_Instance)
        g_Instance->Show();
}

void OrvexKeyboardHide()
{
    if (g_Instance)
        g_Instance->Hide();
}

void OrvexKeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance().SetText(text ? text : "");
}

// The pointer refers to the shared answer string and holds until the next call, which overwrites
// it. Callers that need the text longer must copy it.
const char* OrvexKeyboardGetText()
{
    g_TextAnswer = KeyboardDelegate::Instance().GetText();
    return g_TextAnswer.c_str();
}

// This and the next two queries answer false when there is no delegate, and do not create one just
// to ask.
bool OrvexKeyboardIsActive()
{
    return g_Instance && g_Instance->IsActive();
}

bool OrvexKeyboardIsDone()
{
    return g_Instance && g_Instance->IsDone();
}

bool OrvexKeyboardWasCanceled()
{
    return g_Instance && g_Instance->IsCanceled();
}

// Recorded even without an active keyboard; the request then waits until an input is next
// positioned. With an active one it takes effect at once.
void OrvexKeyboardSetInputHidden(bool hidden)
{
    g_RequestedInputHidden = hidden;
    g_InputHiddenPending = true;
    if (g_Instance && g_Instance->IsActive())
        g_Instance->UpdateInputHidden();
}

void OrvexShowPendingKeyboard()
{
    OrvexCheckKeyboardShowPending();
}
}
