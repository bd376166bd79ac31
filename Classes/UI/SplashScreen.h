#pragma once
// The launch picture shown over the window from launch until the engine's first frame:
// the launch-screen nib when the application declares the matching storyboard, else the
// launch image chosen by device, screen, scale, system version and orientation; and the
// optional spinning activity indicator over it. Recorded in the view tree, not drawn.
#include <memory>

#include "Classes/UI/OrvexViewControllerBaseiOS.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Core/Containers/EngineString.h"

class HostWindow;

/// What chooses a launch image.
struct LaunchImageQuery
{
    bool isPad = false;
    HostSize screen;        ///< main screen bounds, points
    double scale = 1;
    bool ios70 = true, ios80 = true;
    bool orientationAware = false;
    bool portraitSupported = true, landscapeSupported = true;
    int orientation = 1;    ///< the orientation being shown
};

/// The asset-catalog name ("LaunchImage~568h", ...).
EngineString LaunchImageAssetName(const LaunchImageQuery& q);
/// The bundle PNG's name without extension ("LaunchImage-700-568h@2x", ...).
EngineString LaunchImageFileName(const LaunchImageQuery& q);

class SplashScreen : public HostImageView
{
public:
    using HostImageView::HostImageView;
    void UpdateOrientation(int orientation);
    void LayoutSubviews() override;
    void FreeSubviews();
    static SplashScreen* Instance();

    HostImageView* GetImageView() const { return m_ImageView.get(); }
    HostView* GetXibView() const { return m_XibView.get(); }

private:
    std::unique_ptr<HostImageView> m_ImageView;
    std::unique_ptr<HostView> m_XibView;
};

class SplashScreenController : public OrvexViewControllerBase
{
public:
    void Create(HostWindow* window);
    int SupportedInterfaceOrientations() const override;
    void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
    static SplashScreenController* Instance();
};

void PresentLaunchSplash(HostWindow* window);
void DismissLaunchSplash();

class ActivityIndicator : public HostActivityIndicatorView
{
public:
    using HostActivityIndicatorView::HostActivityIndicatorView;
    void Show(HostView* parent);
    void LayoutSubviews() override;
    static ActivityIndicator* Instance();

private:
    HostView* m_Parent = nullptr;
};

/// Only when none is shown and style >= 0.
void PresentLoadingIndicator(HostView* parent, int style);
void DismissLoadingIndicator();
