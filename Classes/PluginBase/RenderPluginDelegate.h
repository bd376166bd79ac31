#pragma once
// Hooks for native rendering plug-ins: a render delegate learns the main display surface
// once the graphics device is ready, hears before (and may change the parameters) and after
// the main surface is rebuilt and after each frame is resolved. A delegate also hears the
// application's life-cycle notifications once it has registered; the array delegate fans
// everything out to its members. Main thread only.
#include <memory>
#include <vector>

struct OrvexDisplaySurfaceBase;
struct RenderingSurfaceParams;
struct HostNotification;

/// The life-cycle messages a listener may answer; each Responds* says whether it does.
class LifeCycleListener
{
public:
    virtual ~LifeCycleListener() = default;
    virtual bool RespondsToDidFinishLaunching() const { return false; }
    virtual bool RespondsToDidBecomeActive() const { return false; }
    virtual bool RespondsToWillResignActive() const { return false; }
    virtual bool RespondsToDidEnterBackground() const { return false; }
    virtual bool RespondsToWillEnterForeground() const { return false; }
    virtual bool RespondsToWillTerminate() const { return false; }
    virtual void DidFinishLaunching(const HostNotification&) {}
    virtual void DidBecomeActive(const HostNotification&) {}
    virtual void WillResignActive(const HostNotification&) {}
    virtual void DidEnterBackground(const HostNotification&) {}
    virtual void WillEnterForeground(const HostNotification&) {}
    virtual void WillTerminate(const HostNotification&) {}
};

/// Adds listener to the default centre for each life-cycle message it answers; it stays
/// registered for the life of the process, so it must live that long.
void OrvexRegisterLifeCycleListener(LifeCycleListener* listener);

class RenderPluginDelegate : public LifeCycleListener
{
public:
    /// Stores the surface and registers this delegate as a life-cycle listener.
    virtual void MainDisplayInited(OrvexDisplaySurfaceBase* surface);
    virtual bool RespondsToBeforeMainDisplaySurfaceRecreate() const { return false; }
    virtual bool RespondsToAfterMainDisplaySurfaceRecreate() const { return false; }
    virtual bool RespondsToFrameResolved() const { return false; }
    virtual void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) {}
    virtual void OnAfterMainDisplaySurfaceRecreate() {}
    virtual void OnFrameResolved() {}

    OrvexDisplaySurfaceBase* GetMainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    OrvexDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

/// Forwards every message to the members that answer it, in array order; did-finish-
/// launching is not forwarded.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    void SetDelegateArray(std::vector<std::shared_ptr<RenderPluginDelegate>> delegates) { m_Delegates = std::move(delegates); }
    const std::vector<std::shared_ptr<RenderPluginDelegate>>& GetDelegateArray() const { return m_Delegates; }

    void MainDisplayInited(OrvexDisplaySurfaceBase* surface) override;
    bool RespondsToBeforeMainDisplaySurfaceRecreate() const override { return true; }
    bool RespondsToAfterMainDisplaySurfaceRecreate() const override { return true; }
    bool RespondsToFrameResolved() const override { return true; }
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void OnAfterMainDisplaySurfaceRecreate() override;
    void OnFrameResolved() override;

    bool RespondsToDidBecomeActive() const override { return true; }
    bool RespondsToWillResignActive() const override { return true; }
    bool RespondsToDidEnterBackground() const override { return true; }
    bool RespondsToWillEnterForeground() const override { return true; }
    bool RespondsToWillTerminate() const override { return true; }
    void DidBecomeActive(const HostNotification& n) override;
    void WillResignActive(const HostNotification& n) override;
    void DidEnterBackground(const HostNotification& n) override;
    void WillEnterForeground(const HostNotification& n) override;
    void WillTerminate(const HostNotification& n) override;

private:
    std::vector<std::shared_ptr<RenderPluginDelegate>> m_Delegates;
};
