#pragma once
// The view the engine draws into. OrvexRenderingView carries the layer kind of the chosen
// rendering API; OrvexView decides its pixel size from bounds and scale, tells the engine
// the surface size and content orientation, rebuilds the main surface when the size or the
// surface settings change, follows rotations and passes every touch to the engine.
#include <memory>

#include "Platform/GL/GLContext.h"
#include "Platform/Host/HostView.h"
#include "Platform/Metal/MetalLayer.h"

enum OrvexLayerKind : int
{
    kOrvexLayerNone = 0,
    kOrvexLayerGLES,
    kOrvexLayerMetal,
};

class OrvexRenderingView : public HostView
{
public:
    /// A view of the installed layer kind: a GL layer for GLES, a Metal layer for Metal, none
    /// otherwise.
    explicit OrvexRenderingView(HostRect frame = {});
    /// Installs the layer kind of api (2, 3: GLES; 4: "CAMetalLayer" of the QuartzCore bundle,
    /// none when the bundle has no such class; else none) before any view exists.
    static void InitializeForAPI(int api);
    static OrvexLayerKind LayerClass();
    /// The view's GL layer; null for other layer kinds.
    GLLayer* GetGLLayer() const { return m_GLLayer.get(); }
    /// The view's Metal layer; null for other layer kinds.
    mtl::MetalLayer* GetMetalLayer() const { return m_MetalLayer.Get(); }

private:
    std::unique_ptr<GLLayer> m_GLLayer;
    mtl::Ref<mtl::MetalLayer> m_MetalLayer;
};

class OrvexView : public OrvexRenderingView
{
public:
    OrvexView(HostRect frame, double scale);
    explicit OrvexView(HostRect frame) : OrvexView(frame, 1.0) {}
    /// The main screen's bounds at its scale.
    static OrvexView* InitFromMainScreen();

    void OnUpdateSurfaceSize(HostSize points);
    void LayoutSubviews() override;
    void WillRotateToOrientation(int to, int from);
    void DidRotate();
    int ContentOrientation() const { return m_CurOrientation; }
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();
    bool NeedsRecreate() const { return m_RecreateView; }

    void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event) override;

private:
    HostSize m_SurfaceSize;
    int m_CurOrientation = 0;
    bool m_RecreateView = false;
};
