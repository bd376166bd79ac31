/*
 * Keeps the editing state of text inputs and ties their focus to the on-screen keyboard. Text set
 * from code stays silent, while typed input goes through InsertText, which posts the name the
 * derived class supplies. Gaining focus asks the derived class, then the base view, and only then
 * the keyboard; losing it runs base view, keyboard, EndEditing. The toolbar holds tappable items
 * and parents their custom views.
 */
#include "Platform/Host/HostTextInput.h"

#include <algorithm>

#include "Platform/Host/HostKeyboard.h"
#include "Platform/Host/HostNotificationCenter.h"

// The derived part is already gone here, so the empty base EndEditing runs: destroying a focused
// text field posts no end-editing notification.
HostTextInputView::~HostTextInputView()
{
    // Here, while this is still a text input: the keyboard goes down with it.
    if (IsFirstResponder())
        HostTextInputView::ResignFirstResponder();
}

void HostTextInputView::SetText(const EngineString& text)
{
    m_Text = text;
    m_SelectionStart = m_SelectionEnd = m_Text.size();
}

void HostTextInputView::SetSelectedRange(size_t start, size_t end)
{
    m_SelectionStart = std::min(start, m_Text.size());
    // Keeps start <= end <= size, which InsertText's substr calls rely on.
    m_SelectionEnd = std::max(m_SelectionStart, std::min(end, m_Text.size()));
}

void HostTextInputView::InsertText(const EngineString& text)
{
    m_Text = m_Text.substr(0, m_SelectionStart) + text + m_Text.substr(m_SelectionEnd);
    // With "abcd", bytes 1 to 3 selected and "XY" inserted, the text is "aXYd" and the caret 3.
    m_SelectionStart = m_SelectionEnd = m_SelectionStart + text.size();
    GetHostNotificationCenter().Post(TextDidChangeNotification(), this);
}

bool HostTextInputView::BecomeFirstResponder()
{
    if (IsFirstResponder())
    {
        // Asked again after the keyboard was put away: it comes back.
        if (!HostKeyboard::IsShown())
            HostKeyboard::InputBecameFirstResponder();
        return true;
    }
    if (!GetWindow() || !ShouldBeginEditing() || !HostView::BecomeFirstResponder())
        return false;
    HostKeyboard::InputBecameFirstResponder();
    return true;
}

bool HostTextInputView::ResignFirstResponder()
{
    if (!IsFirstResponder())
        return true;
    HostView::ResignFirstResponder();
    HostKeyboard::InputResigned();
    EndEditing();
    return true;
}

void HostTextField::PressReturnKey()
{
    if (m_Delegate)
        m_Delegate->TextFieldShouldReturn(*this);
}

void HostTextField::EndEditing()
{
    GetHostNotificationCenter().Post(kHostTextFieldTextDidEndEditingNotification, this);
}

void HostToolbar::SetItems(std::vector<HostBarButtonItem> items)
{
    // A custom view that has since moved to another parent is left there.
    for (const HostBarButtonItem& old : m_Items)
        if (old.customView && old.customView->GetSuperview() == this)
            old.customView->RemoveFromSuperview();
    m_Items = std::move(items);
    for (const HostBarButtonItem& item : m_Items)
        if (item.customView)
            AddSubview(item.customView);
}

bool HostToolbar::TapSystemItem(HostBarSystemItem kind) const
{
    for (const HostBarButtonItem& item : m_Items)
        if (item.systemItem == kind && kind != kHostBarItemNone)
        {
            // A copy: the action may replace the items.
            const std::function<void()> action = item.action;
            // An item without an action still counts as tapped.
            if (action)
                action();
            return true;
        }
    return false;
}
