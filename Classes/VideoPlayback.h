#pragma once
// Full-screen movies over the game while the engine is paused: MPVideoPlayback on the movie
// player controller, AVKitVideoPlayback on the player view controller of the AVKit bundle fed
// by a VideoPlayer, and CancelOnTouchView, the clear view that turns a touch into finish.
// Either playback starts on a later run-loop turn, and finishing (the movie's end, an error,
// a touch, OrvexFinishVideoPlayback, or its destruction) takes its views away and resumes the
// engine if it is still paused. Main thread only.
#include <functional>
#include <memory>

#include "Classes/VideoPlayer.h"
#include "Platform/Host/HostAV.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostView.h"

class CancelOnTouchView : public HostView
{
public:
    /// At the root view's bounds, clear.
    explicit CancelOnTouchView(std::function<void()> onTouch);
    void TouchesBegan(const HostTouchSet&, const HostTouchEvent&) override {}
    void TouchesMoved(const HostTouchSet&, const HostTouchEvent&) override {}
    void TouchesEnded(const HostTouchSet&, const HostTouchEvent&) override;
    void TouchesCancelled(const HostTouchSet&, const HostTouchEvent&) override {}
    /// Its frame and every subview's become the root view's bounds.
    void OnOrvexUpdateViewLayout();

private:
    std::function<void()> m_OnTouch;
};

class MPVideoPlayback : public std::enable_shared_from_this<MPVideoPlayback>
{
public:
    /// Pauses the engine; the movie starts on a later turn of the main run loop.
    MPVideoPlayback(const HostURLRef& url, HostColor bgColor, int controlMode, int scalingMode, bool cancelOnTouch);
    ~MPVideoPlayback();
    void ActuallyStartTheMovie(const HostURLRef& url);
    void MoviePlayBackDidFinish();
    void AudioRouteChanged();
    /// May run more than once.
    void Finish();
    HostMoviePlayerController* MoviePlayer() const { return m_MoviePlayer.get(); }
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }

private:
    std::unique_ptr<HostMoviePlayerController> m_MoviePlayer;
    std::unique_ptr<CancelOnTouchView> m_CancelOnTouchView;
    HostColor m_BgColor;
    int m_ControlMode;
    int m_ScalingMode;
    bool m_CancelOnTouch;
    HostObserverID m_Observers[3] = {0, 0, 0};
};

class HostPlayerViewControllerClass;

class AVKitVideoPlayback : public VideoPlayerDelegate, public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    /// Looks the player view controller class up once, while it is not found.
    static void InitClass();
    static bool IsSupported();

    /// Pauses the engine; the movie starts on a later turn of the main run loop.
    AVKitVideoPlayback(const HostURLRef& url, HostColor bgColor, bool showControls, const char* videoGravity,
                       bool cancelOnTouch);
    ~AVKitVideoPlayback() override;
    void ActuallyStartTheMovie(const HostURLRef& url);
    /// state: the gesture recognizer's; 3 is ended.
    void HandleTap(int state);
    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override;
    void OnPlayerError(const HostAVErrorRef& error) override;
    /// May run more than once.
    void Finish();
    HostPlayerViewController* VideoViewController() const { return m_VideoViewController.get(); }
    VideoPlayer* GetVideoPlayer() const { return m_VideoPlayer.get(); }
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }
    const std::string& VideoGravity() const { return m_VideoGravity; }

private:
    std::unique_ptr<HostPlayerViewController> m_VideoViewController;
    std::unique_ptr<VideoPlayer> m_VideoPlayer;
    std::string m_VideoGravity;
    bool m_ShowControls;
    HostColor m_BgColor;
    bool m_CancelOnTouch;
    std::unique_ptr<CancelOnTouchView> m_CancelOnTouchView;
};

/// The playbacks in progress; each clears its own when it finishes.
extern std::shared_ptr<MPVideoPlayback> currentMPVideoPlayback;
extern std::shared_ptr<AVKitVideoPlayback> currentAVKitVideoPlayback;
/// The AVKit class once found.
extern const HostPlayerViewControllerClass* avPlayerViewControllerClass;

extern "C" {
/// Finishes the AVKit playback, then the MP one; nothing when none plays.
void OrvexFinishVideoPlayback();
}

/// Plays path full screen over the game: AVKit when supported (controls for control modes 0
/// and 1; the scaling mode's gravity is stored only), else the movie player. rgba is the
/// background colour; false when the path makes no URL.
bool OrvexPlayFullScreenMovie(const char* path, const float rgba[4], int controlMode, int scalingMode,
                              bool cancelOnTouch);
/// A script's movie line: the file in black, control mode 1, scaling mode 1.
void OrvexPlayScriptMovie(const char* path, bool cancelOnTouch);
