/*
 * Plays a movie full screen over the game while the engine is paused. OrvexPlayFullScreenMovie
 * constructs an AVKitVideoPlayback or an MPVideoPlayback, which pauses the engine, stores it in
 * the matching current pointer and schedules ActuallyStartTheMovie. The movie's end, an error, a
 * touch or the engine's own request then leads to Finish, which takes down the views and player,
 * clears the current pointer and resumes the engine. Timers and handlers hold a playback weakly or
 * look it up, so the current pointer is what keeps it alive between turns.
 */
#include "Classes/VideoPlayback.h"

#include "Classes/OrvexAppController.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostWindow.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

std::shared_ptr<MPVideoPlayback> currentMPVideoPlayback;
std::shared_ptr<AVKitVideoPlayback> currentAVKitVideoPlayback;
const HostPlayerViewControllerClass* avPlayerViewControllerClass = nullptr;

namespace
{
// Gives an empty rectangle when there is no application controller or root view.
HostRect RootBounds()
{
    OrvexAppController* app = OrvexAppController::Get();
    HostView* root = app ? app->RootView() : nullptr;
    return root ? root->GetBounds() : HostRect();
}

HostView* RootView()
{
    OrvexAppController* app = OrvexAppController::Get();
    return app ? app->RootView() : nullptr;
}

// The scripts hear of the movie as of any pause: the deferred messages reach them in the
// first frame the engine runs again.
void PauseForMovie()
{
    OrvexWillPause();
    OrvexPause(true);
}

/// Set while the engine itself stops the movie: it does so as the application resigns, and
/// pauses again at once, so the scripts must not hear a resume (it would reach them after the
/// resign's pause, in the same frame).
bool g_FinishingForEngine = false;

// Does nothing while the engine runs, so a repeated Finish, such as the destructor's after an
// explicit one, sends no second resume. The engine is unpaused before OrvexWillResume, the mirror
// image of the order in PauseForMovie.
void ResumeAfterMovie()
{
    if (!OrvexIsPaused())
        return;
    OrvexPause(false);
    if (!g_FinishingForEngine)
        OrvexWillResume();
}

/// The start on a later turn, which holds the playback only weakly: one finished and gone
/// before then starts nothing.
template <typename Playback>
HostTimerID StartLater(const std::shared_ptr<Playback>& playback, const HostURLRef& url)
{
    std::weak_ptr<Playback> weak = playback;
    return GetHostMainRunLoop().AddTimer(0, 0, [weak, url] {
        if (std::shared_ptr<Playback> p = weak.lock())
            p->ActuallyStartTheMovie(url);
    });
}
} // namespace

// ---- CancelOnTouchView ----
CancelOnTouchView::CancelOnTouchView(std::function<void()> onTouch) : HostView(RootBounds()), m_OnTouch(std::move(onTouch))
{
    SetBackgroundColor(HostColor::Clear());
}

void CancelOnTouchView::TouchesEnded(const HostTouchSet&, const HostTouchEvent&)
{
    // The callback may run Finish, which destroys this view, so no member may be used after the
    // call.
    if (m_OnTouch)
        m_OnTouch();
}

void CancelOnTouchView::OnOrvexUpdateViewLayout()
{
    const HostRect bounds = RootBounds();
    SetFrame(bounds);
    for (HostView* v : GetSubviews())
        v->SetFrame(bounds);
}

// ---- MPVideoPlayback ----
MPVideoPlayback::MPVideoPlayback(const HostURLRef&, HostColor bgColor, int controlMode, int scalingMode,
                                 bool cancelOnTouch)
    : m_BgColor(bgColor), m_ControlMode(controlMode), m_ScalingMode(scalingMode), m_CancelOnTouch(cancelOnTouch)
{
    // Pausing here and not in ActuallyStartTheMovie keeps the game still during the turn before
    // the movie starts.
    PauseForMovie();
}

MPVideoPlayback::~MPVideoPlayback()
{
    Finish();
}

void MPVideoPlayback::ActuallyStartTheMovie(const HostURLRef& url)
{
    m_MoviePlayer = HostMoviePlayerController::InitWithContentURL(url);
    if (!m_MoviePlayer)
        return;
    m_MoviePlayer->BackgroundView()->SetBackgroundColor(m_BgColor);
    m_MoviePlayer->PrepareToPlay();
    m_MoviePlayer->SetControlStyle(m_ControlMode);
    m_MoviePlayer->SetScalingMode(m_ScalingMode);

    // The notification centre must not keep the playback alive, so the handlers hold it weakly and
    // do nothing once it is gone.
    std::weak_ptr<MPVideoPlayback> weak = weak_from_this();
    HostNotificationCenter& center = GetHostNotificationCenter();
    auto finished = [weak](const HostNotification&) {
        if (auto p = weak.lock())
            p->MoviePlayBackDidFinish();
    };
    m_Observers[0] = center.AddObserver(kHostMPMoviePlayerPlaybackDidFinishNotification, m_MoviePlayer.get(), finished);
    m_Observers[1] = center.AddObserver(kHostMPMoviePlayerDidExitFullscreenNotification, m_MoviePlayer.get(), finished);
    // Unlike the two above, this observer is tied to no object, since a route change does not come
    // from the movie player.
    m_Observers[2] = center.AddObserver(kHostAVAudioSessionRouteChangeNotification, nullptr, [weak](const HostNotification&) {
        if (auto p = weak.lock())
            p->AudioRouteChanged();
    });

    m_MoviePlayer->View()->SetFrame(RootBounds());
    HostView* root = RootView();
    if (m_CancelOnTouch)
    {
        // The handler looks the playback up and holds it in p, so Finish can clear the global
        // pointer without freeing the playback in the middle of its own call.
        m_CancelOnTouchView = std::make_unique<CancelOnTouchView>([] {
            if (std::shared_ptr<MPVideoPlayback> p = currentMPVideoPlayback)
                p->Finish();
        });
        // The movie's view sits inside the touch view here; AVKitVideoPlayback nests them the
        // other way round.
        m_CancelOnTouchView->AddSubview(m_MoviePlayer->View());
        if (root)
            root->AddSubview(m_CancelOnTouchView.get());
    }
    else if (root)
        root->AddSubview(m_MoviePlayer->View());
}

// Unplugging headphones, for example, can make the system pause playback, so the movie is told to
// play on.
void MPVideoPlayback::AudioRouteChanged()
{
    if (m_MoviePlayer)
        m_MoviePlayer->Play();
}

void MPVideoPlayback::MoviePlayBackDidFinish()
{
    Finish();
}

// Members are tested before use and emptied afterwards, so a second run finds no views or player
// left to take down. When the destructor calls this, the weak reference has already expired and
// keep is empty.
void MPVideoPlayback::Finish()
{
    // Clearing the current playback below may drop the last reference to this one.
    std::shared_ptr<MPVideoPlayback> keep = weak_from_this().lock();
    // The observers go first, so that stopping the player below cannot lead back into Finish
    // through a notification.
    if (m_MoviePlayer)
        for (HostObserverID& id : m_Observers)
        {
            GetHostNotificationCenter().RemoveObserver(id);
            id = 0;
        }
    if (m_MoviePlayer)
        m_MoviePlayer->View()->RemoveFromSuperview();
    if (m_CancelOnTouchView)
        m_CancelOnTouchView->RemoveFromSuperview();
    m_CancelOnTouchView.reset();
    if (m_MoviePlayer)
    {
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
    }
    m_MoviePlayer.reset();
    if (currentMPVideoPlayback.get() == this)
        currentMPVideoPlayback.reset();
    ResumeAfterMovie();
}

// ---- AVKitVideoPlayback ----
void AVKitVideoPlayback::InitClass()
{
    if (avPlayerViewControllerClass)
        return;
    if (HostFrameworkBundle* bundle = HostFrameworkBundle::BundleWithPath(kHostAVKitBundlePath))
    {
        avPlayerViewControllerClass = bundle->ClassNamed("AVPlayerViewController");
        // A bundle without the class is unloaded again; the pointer stays null, so a later call
        // makes a new attempt.
        if (!avPlayerViewControllerClass)
            bundle->Unload();
    }
}

bool AVKitVideoPlayback::IsSupported()
{
    InitClass();
    return avPlayerViewControllerClass != nullptr;
}

AVKitVideoPlayback::AVKitVideoPlayback(const HostURLRef&, HostColor bgColor, bool showControls, const char* videoGravity,
                                       bool cancelOnTouch)
    : m_VideoGravity(videoGravity ? videoGravity : ""), m_ShowControls(showControls), m_BgColor(bgColor),
      m_CancelOnTouch(cancelOnTouch)
{
    PauseForMovie();
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    Finish();
}

void AVKitVideoPlayback::ActuallyStartTheMovie(const HostURLRef& url)
{
    InitClass();
    if (!avPlayerViewControllerClass)
        return;
    m_VideoViewController = avPlayerViewControllerClass->New();
    m_VideoViewController->SetShowsPlaybackControls(m_ShowControls);
    m_VideoViewController->GetView()->SetBackgroundColor(m_BgColor);
    m_VideoViewController->GetView()->SetFrame(RootBounds());
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = std::make_unique<CancelOnTouchView>([] {
            if (std::shared_ptr<AVKitVideoPlayback> p = currentAVKitVideoPlayback)
                p->Finish();
        });
        m_VideoViewController->GetView()->AddSubview(m_CancelOnTouchView.get());
    }
    m_VideoPlayer = std::make_unique<VideoPlayer>();
    // Set before loading begins, so that readiness or an early failure has a receiver.
    m_VideoPlayer->SetDelegate(this);
    m_VideoPlayer->LoadVideo(url);
}

// The controller becomes the window's root only now, so the game's view stays in place while the
// asset loads.
void AVKitVideoPlayback::OnPlayerReady()
{
    m_VideoViewController->SetPlayer(m_VideoPlayer->Player());
    m_VideoPlayer->PlayVideoPlayer();
    OrvexAppController* app = OrvexAppController::Get();
    if (app && app->Window())
        app->Window()->SetRootViewController(m_VideoViewController.get());
}

void AVKitVideoPlayback::OnPlayerDidFinishPlayingVideo()
{
    Finish();
}

void AVKitVideoPlayback::OnPlayerError(const HostAVErrorRef&)
{
    Finish();
}

void AVKitVideoPlayback::HandleTap(int state)
{
    if (m_CancelOnTouch && state == 3)
        Finish();
}

void AVKitVideoPlayback::Finish()
{
    std::shared_ptr<AVKitVideoPlayback> keep = weak_from_this().lock();
    OrvexAppController* app = OrvexAppController::Get();
    // Only a replaced root is put back: if the movie never became ready, the game's controller is
    // still the root.
    if (app && app->Window() && app->Window()->GetRootViewController() != app->RootViewController())
        app->Window()->SetRootViewController(app->RootViewController());
    if (m_CancelOnTouchView)
        m_CancelOnTouchView->RemoveFromSuperview();
    // The player is unloaded and dropped on a later turn when this runs inside one of its
    // own callbacks; its delegate is gone at once.
    if (m_VideoPlayer)
    {
        // Cleared before the unload, so that nothing it sets off can call back into this object.
        m_VideoPlayer->SetDelegate(nullptr);
        m_VideoPlayer->UnloadPlayer();
        std::shared_ptr<VideoPlayer> dropped(m_VideoPlayer.release());
        // The task is empty and exists for its capture: it holds the last reference, and the
        // player is freed when the run loop discards the task.
        GetHostMainRunLoop().Post([dropped] {});
    }
    m_CancelOnTouchView.reset();
    if (m_VideoViewController)
    {
        m_VideoViewController->SetPlayer(nullptr);
        std::shared_ptr<HostPlayerViewController> dropped(m_VideoViewController.release());
        GetHostMainRunLoop().Post([dropped] {});
    }
    if (currentAVKitVideoPlayback.get() == this)
        currentAVKitVideoPlayback.reset();
    ResumeAfterMovie();
}

// ---- entry points ----
void OrvexFinishVideoPlayback()
{
    // Both Finish calls, and a destructor that runs as p goes out of scope, fall between the two
    // assignments and so send no OrvexWillResume.
    g_FinishingForEngine = true;
    if (std::shared_ptr<AVKitVideoPlayback> p = currentAVKitVideoPlayback)
        p->Finish();
    if (std::shared_ptr<MPVideoPlayback> p = currentMPVideoPlayback)
        p->Finish();
    g_FinishingForEngine = false;
}

bool OrvexPlayFullScreenMovie(const char* path, const float rgba[4], int controlMode, int scalingMode,
                              bool cancelOnTouch)
{
    HostURLRef url = path ? HostFileURLWithPath(path) : nullptr;
    // Leaves before a playback is constructed, so a request without a usable path does not pause
    // the engine.
    if (!url)
        return false;
    const HostColor colour = {rgba[0], rgba[1], rgba[2], rgba[3]};
    if (AVKitVideoPlayback::IsSupported())
    {
        // Scaling modes 0..3: none, aspect fit, aspect fill, fill.
        static const char* const kGravity[] = {"AVLayerVideoGravityResizeAspect", "AVLayerVideoGravityResizeAspect",
                                               "AVLayerVideoGravityResizeAspectFill", "AVLayerVideoGravityResize"};
        // A mode out of range uses index 1, so 7 gives AVLayerVideoGravityResizeAspect.
        const char* gravity = kGravity[scalingMode >= 0 && scalingMode < 4 ? scalingMode : 1];
        auto p = std::make_shared<AVKitVideoPlayback>(url, colour, controlMode == 0 || controlMode == 1, gravity,
                                                      cancelOnTouch);
        // The local p ends with this function, and the timer holds the playback only weakly; the
        // pointer stored here keeps it alive until the start.
        currentAVKitVideoPlayback = p;
        StartLater(p, url);
        return true;
    }
    auto p = std::make_shared<MPVideoPlayback>(url, colour, controlMode, scalingMode, cancelOnTouch);
    currentMPVideoPlayback = p;
    StartLater(p, url);
    return true;
}

void OrvexPlayScriptMovie(const char* path, bool cancelOnTouch)
{
    static const float kBlack[4] = {0, 0, 0, 1};
    OrvexPlayFullScreenMovie(path, kBlack, 1, 1, cancelOnTouch);
}
