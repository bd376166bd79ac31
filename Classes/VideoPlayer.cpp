/*
 * Loads a media asset, plays it and, on request, decodes its frames into textures. LoadVideo
 * fetches the asset's keys asynchronously and comes back on the main run loop to PrepareAsset,
 * which makes and observes the item and the player. Once both a current item and a ready status
 * have been reported, BecomeReady tells the delegate and the Play methods begin to work. For
 * texture playback, CurFrameTexture then reads samples to keep up with the player's clock.
 * UnloadPlayer takes all this down again.
 */
#include "Classes/VideoPlayer.h"

#include <cstdio>

// Shared by every player in the process: AudioRouteChanged sets it, and CurFrameTexture uses it up
// when it restarts a stopped player.
bool routeChangedFlag = false;

namespace
{
constexpr intptr_t kItemStatusContext = 1;
constexpr intptr_t kCurrentItemContext = 2;
// The initial option reports the present value as soon as an observer is added, so
// ObserveValueForKeyPath can run inside AddObserver.
constexpr int kObserveNewAndInitial = kHostKVOptionNew | kHostKVOptionInitial;
} // namespace

VideoPlayer::VideoPlayer() = default;

// The shared flag goes false first, so a load or notification still on its way sees it and leaves
// this object alone.
VideoPlayer::~VideoPlayer()
{
    *m_Alive = false;
    UnloadPlayer();
}

// A true result means only that loading has begun; failures found later reach the delegate.
bool VideoPlayer::LoadVideo(const HostURLRef& url)
{
    std::shared_ptr<HostURLAsset> asset = HostURLAsset::URLAssetWithURL(url);
    if (!asset)
        return false;
    const std::vector<std::string> keys = {"tracks", "playable"};
    std::weak_ptr<bool> alive = m_Alive;
    // The completion may arrive on another thread, so the work is posted to the main run loop. The
    // alive test is made there, immediately before this is used, because the player may be
    // destroyed while either step is waiting.
    asset->LoadValuesAsynchronouslyForKeys(keys, [this, alive, asset, keys] {
        GetHostMainRunLoop().Post([this, alive, asset, keys] {
            if (auto a = alive.lock(); a && *a)
                PrepareAsset(asset, keys);
        });
    });
    return true;
}

void VideoPlayer::PrepareAsset(const std::shared_ptr<HostURLAsset>& asset, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        HostAVErrorRef error;
        if (asset->StatusOfValueForKey(key, &error) == kHostAVKeyValueStatusFailed)
        {
            ReportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    // Observation of the old item ends before a new one takes its place; the player itself is kept
    // and reused.
    if (m_PlayerItem)
    {
        StopObservingItem(m_PlayerItem.get());
        m_PlayerItem.reset();
    }
    m_PlayerItem = HostPlayerItem::PlayerItemWithAsset(asset);
    ObserveItem();
    if (!m_Player)
    {
        m_Player = HostPlayer::PlayerWithPlayerItem(m_PlayerItem);
        m_Player->AddObserver(this, "currentItem", kObserveNewAndInitial, kCurrentItemContext);
        m_Player->SetAllowsExternalPlayback(false);
        HostAudioSession::SharedInstance().SetActive(true, nullptr);
        std::weak_ptr<bool> alive = m_Alive;
        m_RouteObserver = GetHostNotificationCenter().AddObserver(
            kHostAVAudioSessionRouteChangeNotification, nullptr, [this, alive](const HostNotification&) {
                if (auto a = alive.lock(); a && *a)
                    AudioRouteChanged();
            });
    }
    // The item's status may have made the player ready already, which may have unloaded it.
    if (!m_Player)
        return;
    // A player created just above already holds the item and is only wound to the start; a reused
    // one still has the previous item and is given the new one.
    if (m_Player->CurrentItem() != m_PlayerItem)
        m_Player->ReplaceCurrentItemWithPlayerItem(m_PlayerItem);
    else
        m_Player->SeekToTime(HostCMTimeZero());
}

void VideoPlayer::ObserveItem()
{
    std::weak_ptr<bool> alive = m_Alive;
    m_EndObserver = GetHostNotificationCenter().AddObserver(kHostAVPlayerItemDidPlayToEndTimeNotification,
                                                            m_PlayerItem.get(), [this, alive](const HostNotification&) {
                                                                if (auto a = alive.lock(); a && *a)
                                                                    PlayerItemDidReachEnd();
                                                            });
    // Added after the end observer because the initial status may call back at once and cause an
    // unload, and StopObservingItem then needs m_EndObserver to be set.
    m_PlayerItem->AddObserver(this, "status", kObserveNewAndInitial, kItemStatusContext);
}

void VideoPlayer::StopObservingItem(HostPlayerItem* item)
{
    item->RemoveObserver(this, "status");
    if (m_EndObserver)
        GetHostNotificationCenter().RemoveObserver(m_EndObserver);
    m_EndObserver = 0;
}

// Readiness takes two reports, in either order: a current item that is not null and a ready
// status. Each sets its own flag, and the later one calls BecomeReady.
void VideoPlayer::ObserveValueForKeyPath(const char*, const void*, const HostKVChange& change, intptr_t context)
{
    if (context == kCurrentItemContext)
    {
        if (!change.isNull)
        {
            m_ItemReady = true;
            if (m_AssetReady)
                BecomeReady();
        }
        return;
    }
    if (context != kItemStatusContext)
        return;
    if (change.integerValue == kHostAVPlayerItemStatusReadyToPlay)
    {
        const std::vector<HostAVAssetTrack> video = m_PlayerItem->Asset()->TracksWithMediaType(kHostAVMediaTypeVideo);
        if (!video.empty())
            m_VideoSize = video[0].naturalSize;
        m_Duration = m_PlayerItem->Duration();
        m_AssetReady = true;
        if (m_ItemReady)
            BecomeReady();
    }
    else if (change.integerValue == kHostAVPlayerItemStatusFailed)
        ReportError(m_PlayerItem->Error(), "prepareAsset");
}

void VideoPlayer::BecomeReady()
{
    // Set before the delegate is told, because it may call PlayVideoPlayer from OnPlayerReady, and
    // PlayWithPrepare refuses while this is false.
    m_PlayerReady = true;
    if (m_Delegate)
        m_Delegate->OnPlayerReady();
}

// The prepare step runs only for a ready player, and playback starts only if it returns true. Both
// timestamps go back to zero so that the first later sample counts as new.
template <typename Prepare>
bool VideoPlayer::PlayWithPrepare(Prepare prepare)
{
    if (!m_PlayerReady || !prepare())
        return false;
    m_LastFrameTimestamp = m_CurFrameTimestamp = HostCMTimeZero();
    m_Player->Play();
    return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView* view)
{
    return PlayWithPrepare([&] {
        view->SetPlayer(m_Player);
        return true;
    });
}

bool VideoPlayer::PlayToTexture()
{
    return PlayWithPrepare([this] { return PrepareReader(); });
}

bool VideoPlayer::PlayVideoPlayer()
{
    return PlayWithPrepare([] { return true; });
}

bool VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return false;
    CleanupAssetReader();
    const std::shared_ptr<HostURLAsset>& asset = m_PlayerItem->Asset();
    // An asset reader works on local files only, so a streamed movie can play to a view but not to
    // a texture.
    if (!asset->URL()->isFileURL())
    {
        ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    HostAVErrorRef error;
    m_Reader = HostAssetReader::AssetReaderWithAsset(asset, &error);
    if (error)
        ReportError(error, "prepareReader");
    if (!m_Reader)
        return false; // nothing to read from: the error is reported
    m_Reader->SetTimeRange(HostCMTimeZero(), m_Duration);
    const std::vector<HostAVAssetTrack> video = asset->TracksWithMediaType(kHostAVMediaTypeVideo);
    m_VideoOut = std::make_unique<HostAssetReaderTrackOutput>(video.empty() ? nullptr : &video[0],
                                                              kHostCVPixelFormat32BGRA);
    m_VideoOut->SetAlwaysCopiesSampleData(false);
    if (!m_Reader->CanAddOutput(*m_VideoOut))
    {
        ReportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    m_Reader->AddOutput(m_VideoOut.get());
    if (m_Reader->StartReading())
    {
        CleanupCVTextureCache();
        InitializeVideoSampling(&m_VideoSampling);
        return true;
    }
    ReportError(m_Reader->Error(), "prepareReader");
    return false;
}

uintptr_t VideoPlayer::CurFrameTexture()
{
    if (!m_Reader)
        return 0;
    const uintptr_t result = LastSampledVideoTexture(&m_VideoSampling);
    const HostCMTime now = m_Player ? m_Player->CurrentTime() : HostCMTime();
    if (routeChangedFlag && m_Player && m_Player->Rate() == 0.0f)
    {
        m_Player->SetRate(1.0f);
        routeChangedFlag = false; // acted on: a later pause holds
    }
    if (HostCMTimeCompare(now, m_CurTime) == 0 || m_Reader->Status() != kHostAVAssetReaderStatusReading)
        return result;
    m_CurTime = now;
    // Reads on until a sample lies past the clock, dropping those between. With the clock at 0.10
    // s and samples at 0.067, 0.100 and 0.133, it passes 0.100 and stops at 0.133. A next call at
    // 0.12 s reads nothing and returns the texture already made.
    while (m_Reader->Status() == kHostAVAssetReaderStatusReading)
    {
        if (HostCMTimeCompare(m_CurFrameTimestamp, m_CurTime) > 0)
            break;
        // A copied sample belongs to this object, so the previous one is released before the
        // pointer is overwritten.
        HostCFRelease(m_CMSampleBuffer);
        m_CMSampleBuffer = m_VideoOut->CopyNextSampleBuffer();
        if (!m_CMSampleBuffer)
        {
            CleanupCVTextureCache();
            return 0;
        }
        m_CurFrameTimestamp = m_CMSampleBuffer->PresentationTimeStamp();
    }
    if (HostCMTimeCompare(m_LastFrameTimestamp, m_CurFrameTimestamp) >= 0)
        return result;
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    int w = 0, h = 0;
    const uintptr_t texture = SampleVideoBuffer(&m_VideoSampling, m_CMSampleBuffer, &w, &h);
    m_VideoSize = HostSize{double(w), double(h)};
    return texture;
}

bool VideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_Player && m_Player->Rate() != 0.0f;
}

void VideoPlayer::Pause()
{
    if (m_PlayerReady && m_Player && m_Player->Rate() != 0.0f)
        m_Player->Pause();
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && m_Player && m_Player->Rate() == 0.0f)
        m_Player->Play();
}

void VideoPlayer::Rewind()
{
    SeekToTimestamp(HostCMTimeZero());
}

void VideoPlayer::SeekTo(float seconds)
{
    // A timescale of 1 counts whole seconds, so the fraction in 2.6 is not kept.
    SeekToTimestamp(HostCMTimeMakeWithSeconds(seconds, 1));
}

void VideoPlayer::SeekToTimestamp(const HostCMTime& time)
{
    if (m_Player)
        m_Player->SeekToTime(time);
    // Both move along, so that CurFrameTexture compares the next sample with the new position and
    // not with the last frame shown.
    m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

// Applies one volume to all audio tracks from time zero on. Before the player is ready it returns
// false and the value is not remembered.
bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady)
        return false;
    auto mix = std::make_shared<HostAudioMix>();
    for (const HostAVAssetTrack& track : m_PlayerItem->Asset()->TracksWithMediaType(kHostAVMediaTypeAudio))
        mix->inputParameters.push_back({track.trackID, volume, HostCMTimeZero()});
    m_PlayerItem->SetAudioMix(mix);
    return true;
}

float VideoPlayer::DurationSeconds() const
{
    return HostCMTimeIsValid(m_Duration) ? float(HostCMTimeGetSeconds(m_Duration)) : 0.0f;
}

void VideoPlayer::PlayerItemDidReachEnd()
{
    if (m_Delegate)
        m_Delegate->OnPlayerDidFinishPlayingVideo();
}

void VideoPlayer::AudioRouteChanged()
{
    routeChangedFlag = true;
}

void VideoPlayer::ReportError(const HostAVErrorRef& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error ? error->localizedDescription.c_str() : "");
    if (error && !error->localizedFailureReason.empty())
        std::printf("%s\n", error->localizedFailureReason.c_str());
    std::fflush(stdout);
    // Comes last because the delegate may unload this player in response.
    if (m_Delegate)
        m_Delegate->OnPlayerError(error);
}

void VideoPlayer::ReportErrorWithString(const char* text, const char* category)
{
    std::printf("[%s]Error: %s\n", category, text);
    std::fflush(stdout);
    // There is no error object to pass on, so a delegate has to accept null.
    if (m_Delegate)
        m_Delegate->OnPlayerError(nullptr);
}

void VideoPlayer::CleanupCVTextureCache()
{
    HostCFRelease(m_CMSampleBuffer);
    m_CMSampleBuffer = nullptr;
    UninitializeVideoSampling(&m_VideoSampling);
}

void VideoPlayer::CleanupAssetReader()
{
    if (m_Reader)
        m_Reader->CancelReading();
    m_Reader.reset();
    m_VideoOut.reset();
}

void VideoPlayer::CleanupPlayer()
{
    if (m_Player)
    {
        if (m_RouteObserver)
            GetHostNotificationCenter().RemoveObserver(m_RouteObserver);
        m_RouteObserver = 0;
        if (const std::shared_ptr<HostPlayerItem>& current = m_Player->CurrentItem())
            current->RemoveObserver(this, "status");
        m_Player->RemoveObserver(this, "currentItem");
        m_Player->Pause();
        m_Player.reset();
    }
    if (m_PlayerItem)
    {
        // Also when the player never took it: no observation may outlive this object.
        StopObservingItem(m_PlayerItem.get());
        m_PlayerItem.reset();
    }
}

// Can run with nothing loaded, as happens when the destructor follows an explicit unload. The
// delegate is left as it was.
void VideoPlayer::UnloadPlayer()
{
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_VideoSize = HostSize();
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = HostCMTimeZero();
    // With the flags cleared, the Play methods refuse again until a new load has brought both
    // reports.
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}
