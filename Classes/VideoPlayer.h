#pragma once
// One video URL played through the host's AV layer: the asset loads on a worker thread, the
// player and its item are followed by key-value observation until both are ready, then the
// video plays into a VideoPlayerView, plainly, or into textures: in texture mode an asset
// reader decodes the video track in step with the player's clock and each new frame becomes
// a native texture through CMVideoSampling. Errors are printed and passed to the delegate.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Orvex/CMVideoSampling.h"
#include "Platform/Host/HostAV.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostView.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void OnPlayerReady() = 0;
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
    /// error: null for an error the player described in text only.
    virtual void OnPlayerError(const HostAVErrorRef& error) = 0;
};

/// A view whose layer is a player layer.
class VideoPlayerView : public HostView
{
public:
    using HostView::HostView;
    ~VideoPlayerView() override { SetPlayer(nullptr); }
    const std::shared_ptr<HostPlayer>& GetPlayer() const { return m_Layer.GetPlayer(); }
    void SetPlayer(std::shared_ptr<HostPlayer> player) { m_Layer.SetPlayer(std::move(player)); }
    HostPlayerLayer& GetLayer() { return m_Layer; }

private:
    HostPlayerLayer m_Layer;
};

/// Set by any player's route-change handler; cleared once CurFrameTexture acted on it.
extern bool routeChangedFlag;

class VideoPlayer : public HostKVObserver
{
public:
    static bool CanPlayToTexture(const HostURLRef& url) { return url && url->isFileURL(); }

    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    /// The delegate is not owned: it owns the player or outlives it.
    VideoPlayerDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(VideoPlayerDelegate* delegate) { m_Delegate = delegate; }
    const std::shared_ptr<HostPlayer>& Player() const { return m_Player; }

    bool LoadVideo(const HostURLRef& url);
    bool PlayToView(VideoPlayerView* view);
    bool PlayToTexture();
    bool PlayVideoPlayer();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    /// Whole seconds: the position is rounded to the nearest one.
    void SeekTo(float seconds);
    void SeekToTimestamp(const HostCMTime& time);
    /// Asked once per rendered frame: the texture of the frame for the player's time; 0 when
    /// none (not in texture mode, or the stream has ended).
    uintptr_t CurFrameTexture();
    bool SetAudioVolume(float volume);
    void UnloadPlayer();
    bool ReadyToPlay() const { return m_PlayerReady; }
    HostSize VideoSize() const { return m_VideoSize; }
    HostCMTime Duration() const { return m_Duration; }
    float DurationSeconds() const;

    void ReportError(const HostAVErrorRef& error, const char* category);
    void ReportErrorWithString(const char* text, const char* category);

    // Handlers.
    void PrepareAsset(const std::shared_ptr<HostURLAsset>& asset, const std::vector<std::string>& keys);
    bool PrepareReader();
    void PlayerItemDidReachEnd();
    void AudioRouteChanged();
    void ObserveValueForKeyPath(const char* keyPath, const void* object, const HostKVChange& change,
                                intptr_t context) override;

private:
    template <typename Prepare>
    bool PlayWithPrepare(Prepare prepare);
    void BecomeReady();
    void CleanupCVTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();
    void ObserveItem();
    void StopObservingItem(HostPlayerItem* item);

    std::shared_ptr<HostPlayerItem> m_PlayerItem;
    std::shared_ptr<HostPlayer> m_Player;
    std::shared_ptr<HostAssetReader> m_Reader;
    std::unique_ptr<HostAssetReaderTrackOutput> m_VideoOut;
    HostSampleBuffer* m_CMSampleBuffer = nullptr;
    CMVideoSampling m_VideoSampling;
    HostCMTime m_Duration = HostCMTimeZero(), m_CurTime = HostCMTimeZero(), m_CurFrameTimestamp = HostCMTimeZero(),
               m_LastFrameTimestamp = HostCMTimeZero();
    HostSize m_VideoSize;
    bool m_PlayerReady = false, m_AssetReady = false, m_ItemReady = false;
    VideoPlayerDelegate* m_Delegate = nullptr;

    HostObserverID m_EndObserver = 0;
    HostObserverID m_RouteObserver = 0;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
