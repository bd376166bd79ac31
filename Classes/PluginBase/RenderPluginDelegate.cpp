/*
 * Connects native rendering plug-ins to the host's life-cycle notifications and to events of the
 * main display surface. Registration walks a table pairing each message's query with its handler
 * and adds an observer for those the listener answers. A delegate registers itself when it is
 * given the main surface; the array delegate does so too, then passes the surface on and relays
 * later events to its members.
 */
#include "Classes/PluginBase/RenderPluginDelegate.h"

#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostNotificationCenter.h"

void OrvexRegisterLifeCycleListener(LifeCycleListener* listener)
{
    if (!listener)
        return;
    // Pointers to virtual members still dispatch virtually, so one table serves every subclass and
    // reaches its overrides.
    struct Entry
    {
        bool (LifeCycleListener::*responds)() const;
        void (LifeCycleListener::*method)(const HostNotification&);
        const char* name;
    };
    static const Entry kEntries[] = {
        {&LifeCycleListener::RespondsToDidFinishLaunching, &LifeCycleListener::DidFinishLaunching, kHostApplicationDidFinishLaunchingNotification},
        {&LifeCycleListener::RespondsToDidBecomeActive, &LifeCycleListener::DidBecomeActive, kHostApplicationDidBecomeActiveNotification},
        {&LifeCycleListener::RespondsToWillResignActive, &LifeCycleListener::WillResignActive, kHostApplicationWillResignActiveNotification},
        {&LifeCycleListener::RespondsToDidEnterBackground, &LifeCycleListener::DidEnterBackground, kHostApplicationDidEnterBackgroundNotification},
        {&LifeCycleListener::RespondsToWillEnterForeground, &LifeCycleListener::WillEnterForeground, kHostApplicationWillEnterForegroundNotification},
        {&LifeCycleListener::RespondsToWillTerminate, &LifeCycleListener::WillTerminate, kHostApplicationWillTerminateNotification},
    };
    // The queries are asked once, here. A listener that changes its answer later gains or loses no
    // observer.
    for (const Entry& e : kEntries)
        if ((listener->*e.responds)())
        {
            // The lambda holds the raw listener pointer and a copy of the method pointer; nothing
            // in it keeps the listener alive.
            auto method = e.method;
            GetHostNotificationCenter().AddObserver(e.name, nullptr, [listener, method](const HostNotification& n) { (listener->*method)(n); });
        }
}

void RenderPluginDelegate::MainDisplayInited(OrvexDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    OrvexRegisterLifeCycleListener(this);
}

void RenderPluginArrayDelegate::MainDisplayInited(OrvexDisplaySurfaceBase* surface)
{
    // The array stores the surface and registers itself before any member hears of it. Null
    // entries are skipped here and in the forwarding methods.
    RenderPluginDelegate::MainDisplayInited(surface);
    for (auto& d : m_Delegates)
        if (d)
            d->MainDisplayInited(surface);
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // All members get the same parameter block, so a later one sees the changes of those before it
    // and has the last word.
    for (auto& d : m_Delegates)
        if (d && d->RespondsToBeforeMainDisplaySurfaceRecreate())
            d->OnBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    for (auto& d : m_Delegates)
        if (d && d->RespondsToAfterMainDisplaySurfaceRecreate())
            d->OnAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    for (auto& d : m_Delegates)
        if (d && d->RespondsToFrameResolved())
            d->OnFrameResolved();
}

// Builds one forwarding method per message name. Unlike registration, it asks each member on every
// delivery, so a member's changed answer takes effect at once. A new message needs a line below,
// an override in the header and its Responds method returning true.
#define ORVEX_FORWARD_LIFE_CYCLE(Method)                                  \
    void RenderPluginArrayDelegate::Method(const HostNotification& n)     \
    {                                                                     \
        for (auto& d : m_Delegates)                                       \
            if (d && d->RespondsTo##Method())                             \
                d->Method(n);                                             \
    }
ORVEX_FORWARD_LIFE_CYCLE(DidBecomeActive)
ORVEX_FORWARD_LIFE_CYCLE(WillResignActive)
ORVEX_FORWARD_LIFE_CYCLE(DidEnterBackground)
ORVEX_FORWARD_LIFE_CYCLE(WillEnterForeground)
ORVEX_FORWARD_LIFE_CYCLE(WillTerminate)
#undef ORVEX_FORWARD_LIFE_CYCLE
