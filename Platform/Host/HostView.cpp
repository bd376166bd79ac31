/*
 * Keeps a tree of views linked both ways by plain pointers, with later subviews in front. A size
 * change reaches flexible subviews at once and marks layout as needed, while LayoutIfNeeded does
 * that layout later. Points are converted through window coordinates by adding up origins along
 * the superview chain; the transform takes no part. The first responder is stored in the window,
 * so a view leaving it must resign while still attached. Image lookups only check that the file
 * exists and record the choice.
 */
#include "Platform/Host/HostView.h"

#include <algorithm>
#include <sys/stat.h>

#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

HostPoint HostTouch::LocationInView(const HostView* inView) const
{
    // A null source view tells the conversion that the point is already in window coordinates.
    return inView ? inView->ConvertPointFromView(windowLocation, nullptr) : windowLocation;
}

HostPoint HostTouch::PreviousLocationInView(const HostView* inView) const
{
    return inView ? inView->ConvertPointFromView(previousWindowLocation, nullptr) : previousWindowLocation;
}

namespace
{
bool g_AnimationsEnabled = true;
} // namespace

void HostView::SetAnimationsEnabled(bool enabled)
{
    g_AnimationsEnabled = enabled;
}

bool HostView::AreAnimationsEnabled()
{
    return g_AnimationsEnabled;
}

// Frame and bounds start with the same size, and SetFrame and SetBounds keep them equal.
HostView::HostView(HostRect frame) : m_Frame(frame), m_Bounds{{0, 0}, frame.size}
{
}

HostView::~HostView()
{
    // Subclass parts are already destroyed here, so virtual calls on this view reach HostView's
    // own versions: its override of ResignFirstResponder does not run. Subviews are orphaned, not
    // deleted, as the tree does not own them.
    RemoveFromSuperview();
    for (HostView* child : m_Subviews)
        child->m_Superview = nullptr;
}

void HostView::SetFrame(HostRect frame)
{
    const HostSize old = m_Bounds.size;
    m_Frame = frame;
    m_Bounds.size = frame.size;
    // A pure move asks for no layout and leaves the subviews alone.
    if (old != frame.size)
    {
        m_NeedsLayout = true;
        ResizeSubviews(old);
    }
}

void HostView::SetBounds(HostRect bounds)
{
    const HostSize old = m_Bounds.size;
    // Taken from the old frame before it is overwritten. A frame at 10, 10 of 100 x 50 has its
    // centre at 60, 35; bounds of 60 x 30 then put the origin at 30, 20.
    const HostPoint centre{m_Frame.origin.x + m_Frame.size.width / 2, m_Frame.origin.y + m_Frame.size.height / 2};
    m_Bounds = bounds;
    m_Frame.size = bounds.size;
    m_Frame.origin = {centre.x - bounds.size.width / 2, centre.y - bounds.size.height / 2};
    if (old != bounds.size)
    {
        m_NeedsLayout = true;
        ResizeSubviews(old);
    }
}

void HostView::ResizeSubviews(HostSize oldSize)
{
    if (!m_AutoresizesSubviews)
        return;
    // Each flexible subview takes the whole change, not a share: when this view grows from 100 to
    // 140, a subview 30 wide becomes 70. Shrinking stops at zero.
    const double dw = m_Bounds.size.width - oldSize.width, dh = m_Bounds.size.height - oldSize.height;
    for (HostView* child : m_Subviews)
    {
        HostRect f = child->m_Frame;
        if (child->m_AutoresizingMask & kHostAutoresizingFlexibleWidth)
            f.size.width = std::max(0.0, f.size.width + dw);
        if (child->m_AutoresizingMask & kHostAutoresizingFlexibleHeight)
            f.size.height = std::max(0.0, f.size.height + dh);
        // SetFrame passes the change on to the subview's own subviews, so the resize runs down the
        // tree through flexible views only.
        if (!(f == child->m_Frame))
            child->SetFrame(f);
    }
}

void HostView::AddSubview(HostView* view)
{
    // Adding an ancestor would close a loop, and the walks up the superview chain would never end.
    if (!view || view == this || IsDescendantOf(view))
        return;
    // Moving within its window a view keeps its first responder.
    if (view->GetWindow() && view->GetWindow() == GetWindow())
        view->Detach();
    else
        view->RemoveFromSuperview();
    // The view has left its old list by now, so adding an existing subview again moves it to the
    // front instead of listing it twice.
    view->m_Superview = this;
    m_Subviews.push_back(view);
    view->m_NeedsLayout = true;
}

void HostView::RemoveFromSuperview()
{
    // Must come before Detach: ResignFirstResponder finds the window through the superviews, and
    // once detached it would leave the window pointing at this view.
    if (HostWindow* window = GetWindow())
        if (HostView* responder = window->GetFirstResponder(); responder && responder->IsDescendantOf(this))
            responder->ResignFirstResponder(); // whoever hears of it may have removed this view already
    Detach();
}

void HostView::Detach()
{
    if (!m_Superview)
        return;
    auto& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void HostView::BringSubviewToFront(HostView* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(view);
}

bool HostView::IsDescendantOf(const HostView* view) const
{
    // Starts at this view, so a view counts as its own descendant.
    for (const HostView* v = this; v; v = v->m_Superview)
        if (v == view)
            return true;
    return false;
}

HostWindow* HostView::GetWindow()
{
    // Climbs to the root, so the answer is null unless a view on the way overrides this.
    return m_Superview ? m_Superview->GetWindow() : nullptr;
}

void HostView::LayoutIfNeeded()
{
    if (m_NeedsLayout)
    {
        // Cleared first, so a request made during the layout stays set for the next pass.
        m_NeedsLayout = false;
        LayoutSubviews();
    }
    // Copied: a layout may move views around.
    const std::vector<HostView*> children = m_Subviews;
    for (HostView* child : children)
        child->LayoutIfNeeded();
}

void HostView::LayoutSubviews()
{
}

HostView* HostView::SnapshotView() const
{
    HostView* copy = new HostView(m_Frame);
    // The constructor puts the bounds at 0, 0, so their origin is carried over here; the size is
    // the same, so the frame stays put.
    copy->SetBounds(m_Bounds);
    copy->SetContentScaleFactor(m_ContentScale);
    return copy;
}

HostPoint HostView::OriginInWindow() const
{
    HostPoint p{0, 0};
    // Stops at the root, whose own frame is not counted. A view at x = 20 inside one at x = 50
    // with bounds origin 5 gives 20 - 5 + 50 = 65, if the root's bounds start at 0.
    for (const HostView* v = this; v && v->m_Superview; v = v->m_Superview)
    {
        p.x += v->m_Frame.origin.x - v->m_Superview->m_Bounds.origin.x;
        p.y += v->m_Frame.origin.y - v->m_Superview->m_Bounds.origin.y;
    }
    return p;
}

HostPoint HostView::ConvertPointFromView(HostPoint point, const HostView* from) const
{
    HostPoint inWindow = point;
    if (from)
    {
        const HostPoint o = from->OriginInWindow();
        // Points are in bounds coordinates, so the source's bounds origin comes off here and this
        // view's is added at the end. The result has meaning only if both views share a root.
        inWindow = {point.x - from->m_Bounds.origin.x + o.x, point.y - from->m_Bounds.origin.y + o.y};
    }
    const HostPoint mine = OriginInWindow();
    return {inWindow.x - mine.x + m_Bounds.origin.x, inWindow.y - mine.y + m_Bounds.origin.y};
}

HostRect HostView::ConvertRectFromView(HostRect rect, const HostView* from) const
{
    return {ConvertPointFromView(rect.origin, from), rect.size};
}

bool HostView::BecomeFirstResponder()
{
    HostWindow* window = GetWindow();
    if (!window || !CanBecomeFirstResponder())
        return false;
    if (window->GetFirstResponder() == this)
        return true;
    // The previous view resigns before this one is recorded; the other way round it would no
    // longer find itself in the window and would clear nothing.
    if (HostView* previous = window->GetFirstResponder())
        previous->ResignFirstResponder();
    window->m_FirstResponder = this;
    return true;
}

bool HostView::ResignFirstResponder()
{
    // Cleared before anything hears of it, so that a listener resigning again finds nothing to do.
    if (HostWindow* window = GetWindow(); window && window->m_FirstResponder == this)
        window->m_FirstResponder = nullptr;
    return true;
}

bool HostView::IsFirstResponder() const
{
    // The cast is there only because GetWindow is not const.
    HostWindow* window = const_cast<HostView*>(this)->GetWindow();
    return window && window->GetFirstResponder() == this;
}

HostView* HostView::HitTest(HostPoint point)
{
    // Tested before the subviews, so parts of a subview that stick out of this view cannot be hit.
    if (m_Hidden || !m_Bounds.Contains(point))
        return nullptr;
    // Runs from the back of the list, so the frontmost subview wins.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        HostView* child = *it;
        // From this view's bounds coordinates to the child's: x = 30 with a child at 20 whose
        // bounds start at 5 gives 15.
        const HostPoint inChild{point.x - child->m_Frame.origin.x + child->m_Bounds.origin.x - m_Bounds.origin.x,
                                point.y - child->m_Frame.origin.y + child->m_Bounds.origin.y - m_Bounds.origin.y};
        if (HostView* hit = child->HitTest(inChild))
            return hit;
    }
    return this;
}

bool HostImage::Named(const char* name, HostImage& out)
{
    const HostBundle* bundle = GetHostMainBundle();
    uint64_t size = 0;
    // The size is fetched only to learn that the resource exists. The name is kept without the
    // extension, and out is untouched on failure.
    if (!name || !bundle || !bundle->GetResourceSize(EngineString(name) + ".png", size))
        return false;
    out.name = name;
    out.fromFile = false;
    return true;
}

bool HostImage::WithContentsOfFile(const char* path, HostImage& out)
{
    struct stat st;
    // Directories and other non-regular files are refused; the contents are not looked at.
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.name = path;
    out.fromFile = true;
    return true;
}

HostPoint HostView::GetCenter() const
{
    const HostRect f = GetFrame();
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
}

void HostView::SetCenter(HostPoint centre)
{
    HostRect f = GetFrame();
    // The size is unchanged, so this moves the view without asking for layout.
    f.origin = {centre.x - f.size.width / 2, centre.y - f.size.height / 2};
    SetFrame(f);
}
