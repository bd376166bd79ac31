#pragma once
// The view tree: views with a frame in their superview, bounds, transform, content scale,
// hidden flag and layout; windows at the root; image views and the activity indicator,
// which are recorded, not drawn. Views are owned by whoever creates them; the tree keeps
// plain pointers, and a view leaves the tree when it is destroyed.
#include <vector>

#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostTouch.h"
#include "Runtime/Core/Containers/EngineString.h"

class HostWindow;
class HostViewController;

/// A colour with components from 0 to 1.
struct HostColor
{
    double red = 0, green = 0, blue = 0, alpha = 0;
    static HostColor White() { return {1, 1, 1, 1}; }
    static HostColor Clear() { return {0, 0, 0, 0}; }
    bool operator==(const HostColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

enum HostAutoresizing : int
{
    kHostAutoresizingNone = 0,
    kHostAutoresizingFlexibleWidth = 2,
    kHostAutoresizingFlexibleHeight = 16,
};

class HostView
{
public:
    explicit HostView(HostRect frame = {});
    virtual ~HostView();
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;

    HostRect GetFrame() const { return m_Frame; }
    /// Also sets the bounds size and asks for layout when the size changed.
    void SetFrame(HostRect frame);
    HostRect GetBounds() const { return m_Bounds; }
    /// Keeps the frame's centre; asks for layout when the size changed.
    void SetBounds(HostRect bounds);
    /// The frame's centre in the superview's coordinates; setting it keeps the size.
    HostPoint GetCenter() const;
    void SetCenter(HostPoint centre);
    HostAffineTransform GetTransform() const { return m_Transform; }
    void SetTransform(const HostAffineTransform& t) { m_Transform = t; }
    double GetContentScaleFactor() const { return m_ContentScale; }
    void SetContentScaleFactor(double scale) { m_ContentScale = scale > 0 ? scale : 1.0; }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    /// Recorded only; clear by default.
    HostColor GetBackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(const HostColor& colour) { m_BackgroundColor = colour; }
    int GetAutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(int mask) { m_AutoresizingMask = mask; }
    bool GetAutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool on) { m_AutoresizesSubviews = on; }
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool on) { m_MultipleTouch = on; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool on) { m_ExclusiveTouch = on; }
    bool IsAccessibilityElement() const { return m_Accessible; }
    void SetIsAccessibilityElement(bool on) { m_Accessible = on; }
    unsigned long long GetAccessibilityTraits() const { return m_AccessibilityTraits; }
    void SetAccessibilityTraits(unsigned long long traits) { m_AccessibilityTraits = traits; }

    HostView* GetSuperview() const { return m_Superview; }
    const std::vector<HostView*>& GetSubviews() const { return m_Subviews; }
    /// Moves view (from any superview) to the top of this view's subviews.
    void AddSubview(HostView* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(HostView* view);
    bool IsDescendantOf(const HostView* view) const;
    /// The window at the root of the tree; null when the view is not in one.
    virtual HostWindow* GetWindow();

    void SetNeedsLayout() { m_NeedsLayout = true; }
    bool NeedsLayout() const { return m_NeedsLayout; }
    /// Lays this view out when asked for, then its subviews.
    void LayoutIfNeeded();
    /// Lays out the subviews: the default resizes flexible subviews with this view when
    /// it autoresizes them. Overrides call the base.
    virtual void LayoutSubviews();
    /// A copy of this view's look; the caller owns it.
    virtual HostView* SnapshotView() const;

    /// point in from's bounds coordinates (null: the window's) → this view's.
    HostPoint ConvertPointFromView(HostPoint point, const HostView* from) const;
    /// The same for a rectangle: its origin moves, its size stays.
    HostRect ConvertRectFromView(HostRect rect, const HostView* from) const;

    /// The first responder of a window receives the keyboard's input. Only views that can
    /// become it (text inputs) do, and only while in a window; the window's previous first
    /// responder resigns first. Leaving the window resigns too.
    virtual bool CanBecomeFirstResponder() const { return false; }
    virtual bool BecomeFirstResponder();
    /// True also when this view was not the first responder.
    virtual bool ResignFirstResponder();
    bool IsFirstResponder() const;
    /// The deepest visible view under point (this view's bounds coordinates); null when
    /// point is outside.
    HostView* HitTest(HostPoint point);

    /// Whether view changes animate (process-wide; recorded only).
    static void SetAnimationsEnabled(bool enabled);
    static bool AreAnimationsEnabled();

    virtual void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event) {}
    virtual void TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event) {}
    virtual void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) {}
    virtual void TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event) {}

protected:
    HostView* m_Superview = nullptr;

private:
    /// Out of the superview's subviews, first responder or not.
    void Detach();
    /// The origin of this view's bounds in window coordinates.
    HostPoint OriginInWindow() const;
    void ResizeSubviews(HostSize oldSize);

    HostRect m_Frame;
    HostRect m_Bounds;
    HostAffineTransform m_Transform;
    double m_ContentScale = 1.0;
    bool m_Hidden = false;
    HostColor m_BackgroundColor;
    int m_AutoresizingMask = kHostAutoresizingNone;
    bool m_AutoresizesSubviews = true;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    bool m_Accessible = false;
    unsigned long long m_AccessibilityTraits = 0;
    bool m_NeedsLayout = true;
    std::vector<HostView*> m_Subviews;
};

/// A picture shown by name or from a file; only the choice is recorded.
struct HostImage
{
    EngineString name; ///< asset-catalog name or file path
    bool fromFile = false;

    /// The bundle's image of that asset-catalog name ("res/<name>.png"); false when absent.
    static bool Named(const char* name, HostImage& out);
    /// The image in the file at path; false when there is no such file.
    static bool WithContentsOfFile(const char* path, HostImage& out);
};

class HostImageView : public HostView
{
public:
    using HostView::HostView;
    const HostImage* GetImage() const { return m_HasImage ? &m_Image : nullptr; }
    void SetImage(const HostImage* image)
    {
        m_HasImage = image != nullptr;
        m_Image = image ? *image : HostImage();
    }

private:
    HostImage m_Image;
    bool m_HasImage = false;
};

class HostActivityIndicatorView : public HostView
{
public:
    explicit HostActivityIndicatorView(int style) : m_Style(style) {}
    int GetStyle() const { return m_Style; }
    void StartAnimating() { m_Animating = true; }
    void StopAnimating() { m_Animating = false; }
    bool IsAnimating() const { return m_Animating; }

private:
    int m_Style;
    bool m_Animating = false;
};
