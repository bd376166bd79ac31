#pragma once
// Audio and video playback of our own over the clip format of HostVideoClip.h: media times,
// assets loaded from file URLs (the clip reader) or http(s) URLs (HostURLConnection), player
// items and players with key-value observation, an asset reader that decodes the video track
// into BGRA sample buffers over CoreVideo pixel buffers, the audio session, the player layer,
// a movie player controller and the player view controller of the framework bundle
// "/System/Library/Frameworks/AVKit.framework". There is no sound: audio tracks are counted
// only. Everything but the asset's key loading runs on the main thread.
//
// A player's time comes from its master clock, the main run loop's unless one is set; rate 1
// moves the item's time with it. When the item's end is reached the player pauses and the
// item's did-play-to-end notification is posted on the main run loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostCoreVideo.h"
#include "Platform/Host/HostGeometry.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Host/HostVideoClip.h"
#include "Platform/Host/HostView.h"
#include "Platform/Host/HostViewController.h"

// ---- media time ----
constexpr uint32_t kHostCMTimeFlagsValid = 1;
struct HostCMTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; ///< 0: invalid
};
HostCMTime HostCMTimeMake(int64_t value, int32_t timescale);
/// seconds in units of timescale, rounded to the nearest unit; invalid for NaN or a
/// timescale that is not positive.
HostCMTime HostCMTimeMakeWithSeconds(double seconds, int32_t timescale);
inline HostCMTime HostCMTimeZero() { return HostCMTimeMake(0, 1); }
inline bool HostCMTimeIsValid(const HostCMTime& t) { return (t.flags & kHostCMTimeFlagsValid) != 0; }
/// -1, 0 or 1; invalid times equal each other and are later than any valid time.
int HostCMTimeCompare(const HostCMTime& a, const HostCMTime& b);
/// NaN for an invalid time.
double HostCMTimeGetSeconds(const HostCMTime& t);

// ---- errors ----
struct HostAVError
{
    int code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason; ///< empty when none
};
typedef std::shared_ptr<const HostAVError> HostAVErrorRef;
constexpr int kHostAVErrorFileNotFound = -11800;
constexpr int kHostAVErrorDecodeFailed = -11821;

// ---- key-value observation ----
constexpr int kHostKVOptionNew = 1;
constexpr int kHostKVOptionInitial = 4;
struct HostKVChange
{
    bool isNull = false;      ///< the new value is NSNull (no object)
    int64_t integerValue = 0; ///< for integer properties
    const void* object = nullptr;
};
class HostKVObserver
{
public:
    virtual ~HostKVObserver() = default;
    virtual void ObserveValueForKeyPath(const char* keyPath, const void* object, const HostKVChange& change,
                                        intptr_t context) = 0;
};
class HostKVObservable
{
public:
    virtual ~HostKVObservable() = default;
    /// With kHostKVOptionInitial the observer hears the current value at once.
    void AddObserver(HostKVObserver* observer, const char* keyPath, int options, intptr_t context);
    /// False when that observation was not registered.
    bool RemoveObserver(HostKVObserver* observer, const char* keyPath);
    size_t GetObservationCount() const { return m_Observations.size(); }

protected:
    virtual HostKVChange CurrentValue(const std::string& keyPath) const = 0;
    void DidChangeValueForKey(const char* keyPath);

private:
    struct Observation
    {
        HostKVObserver* observer;
        std::string keyPath;
        int options;
        intptr_t context;
    };
    std::vector<Observation> m_Observations;
};

// ---- assets ----
inline constexpr const char kHostAVMediaTypeVideo[] = "vide";
inline constexpr const char kHostAVMediaTypeAudio[] = "soun";
enum HostAVKeyValueStatus : int
{
    kHostAVKeyValueStatusUnknown = 0,
    kHostAVKeyValueStatusLoading = 1,
    kHostAVKeyValueStatusLoaded = 2,
    kHostAVKeyValueStatusFailed = 3,
    kHostAVKeyValueStatusCancelled = 4,
};

struct HostAVAssetTrack
{
    int32_t trackID = 0;
    std::string mediaType;
    HostSize naturalSize;
};

class HostURLAsset : public std::enable_shared_from_this<HostURLAsset>
{
public:
    /// Null for a null URL or one whose scheme is not file, http or https.
    static std::shared_ptr<HostURLAsset> URLAssetWithURL(const HostURLRef& url);
    ~HostURLAsset();
    const HostURLRef& URL() const { return m_URL; }

    /// Loads the clip once ("tracks" and "playable" both come from it) and calls completion
    /// on a worker thread. A file is read on that thread; an http(s) clip is fetched on the
    /// main run loop first. On a virtual clock the call waits for the worker, so that the
    /// completion's posts reach the main run loop at the same turn in every headless run.
    void LoadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    /// Unknown before loading; failed with the error for a missing, unreadable or bad clip.
    int StatusOfValueForKey(const std::string& key, HostAVErrorRef* error) const;
    /// Loaded and readable.
    bool IsPlayable() const;
    std::vector<HostAVAssetTrack> TracksWithMediaType(const char* mediaType) const;
    /// Invalid before loading.
    HostCMTime Duration() const;
    /// The loaded clip; null before or after a failed load.
    const HostVideoClip* Clip() const;

private:
    struct Fetch;
    HostURLAsset() = default;
    void Finish(std::vector<uint8_t> bytes, HostAVErrorRef fetchError, std::function<void()> completion);

    HostURLRef m_URL;
    mutable std::mutex m_Mutex;
    int m_Status = kHostAVKeyValueStatusUnknown;
    HostAVErrorRef m_Error;
    std::shared_ptr<const HostVideoClip> m_Clip;
    std::shared_ptr<Fetch> m_Fetch; ///< while an http transfer runs
};

/// "file://" and the path, percent-escaped where a URL needs it.
HostURLRef HostFileURLWithPath(const std::string& path);
/// A file URL's path with its escapes undone.
std::string HostFileURLPath(const HostURL& url);

// ---- audio mix ----
struct HostAudioMixInputParameters
{
    int32_t trackID = 0;
    float volume = 1.0f;
    HostCMTime atTime;
};
struct HostAudioMix
{
    std::vector<HostAudioMixInputParameters> inputParameters;
};

// ---- player items ----
inline constexpr const char kHostAVPlayerItemDidPlayToEndTimeNotification[] = "AVPlayerItemDidPlayToEndTimeNotification";
enum HostAVPlayerItemStatus : int
{
    kHostAVPlayerItemStatusUnknown = 0,
    kHostAVPlayerItemStatusReadyToPlay = 1,
    kHostAVPlayerItemStatusFailed = 2,
};

class HostPlayerItem : public HostKVObservable, public std::enable_shared_from_this<HostPlayerItem>
{
public:
    /// The item's status is settled from the asset: at once when the asset's clip is a
    /// loaded local file, else on the next turn of the main run loop. Null for a null asset.
    static std::shared_ptr<HostPlayerItem> PlayerItemWithAsset(const std::shared_ptr<HostURLAsset>& asset);
    const std::shared_ptr<HostURLAsset>& Asset() const { return m_Asset; }
    int Status() const { return m_Status; }
    /// Invalid until ready.
    HostCMTime Duration() const;
    HostAVErrorRef Error() const { return m_Error; }
    void SetAudioMix(std::shared_ptr<const HostAudioMix> mix) { m_AudioMix = std::move(mix); }
    const std::shared_ptr<const HostAudioMix>& AudioMix() const { return m_AudioMix; }

protected:
    HostKVChange CurrentValue(const std::string& keyPath) const override;

private:
    HostPlayerItem() = default;
    void Settle();
    std::shared_ptr<HostURLAsset> m_Asset;
    int m_Status = kHostAVPlayerItemStatusUnknown;
    HostAVErrorRef m_Error;
    std::shared_ptr<const HostAudioMix> m_AudioMix;
};

// ---- players ----
class HostPlayer : public HostKVObservable
{
public:
    static std::shared_ptr<HostPlayer> PlayerWithPlayerItem(const std::shared_ptr<HostPlayerItem>& item);
    ~HostPlayer() override;

    const std::shared_ptr<HostPlayerItem>& CurrentItem() const { return m_Item; }
    /// The new item starts at time zero, paused or playing as the player was.
    void ReplaceCurrentItemWithPlayerItem(const std::shared_ptr<HostPlayerItem>& item);
    float Rate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    /// To time within the item (clamped to its duration once that is known).
    void SeekToTime(const HostCMTime& time);
    /// In nanoseconds (timescale 1000000000).
    HostCMTime CurrentTime() const;
    void SetAllowsExternalPlayback(bool allow) { m_AllowsExternalPlayback = allow; }
    bool AllowsExternalPlayback() const { return m_AllowsExternalPlayback; }
    /// Null: the main run loop's clock.
    void SetMasterClock(HostClock* clock);
    /// Every player alive, oldest first (main thread).
    static std::vector<HostPlayer*> LivePlayers();

protected:
    HostKVChange CurrentValue(const std::string& keyPath) const override;

private:
    HostPlayer();
    HostClock& Clock() const;
    int64_t ItemNanoseconds() const;
    void Reanchor();
    void ScheduleEnd();
    void ReachEnd();

    std::shared_ptr<HostPlayerItem> m_Item;
    HostClock* m_MasterClock = nullptr;
    float m_Rate = 0.0f;
    int64_t m_AnchorItem = 0;  ///< item time at the anchor
    int64_t m_AnchorClock = 0; ///< clock time at the anchor
    bool m_AllowsExternalPlayback = true;
    bool m_Ended = false;
    HostTimerID m_EndTimer = 0;
    std::shared_ptr<bool> m_Alive;
};

// ---- asset reader ----
enum HostAVAssetReaderStatus : int
{
    kHostAVAssetReaderStatusUnknown = 0,
    kHostAVAssetReaderStatusReading = 1,
    kHostAVAssetReaderStatusCompleted = 2,
    kHostAVAssetReaderStatusFailed = 3,
    kHostAVAssetReaderStatusCancelled = 4,
};

/// A decoded frame: a retained image buffer and its presentation time.
class HostSampleBuffer : public HostCVObject
{
public:
    ~HostSampleBuffer() override { HostCFRelease(m_Image); }
    HostPixelBuffer* ImageBuffer() const { return m_Image; }
    HostCMTime PresentationTimeStamp() const { return m_Time; }

private:
    friend class HostAssetReader;
    friend class HostCaptureVideoDataOutput;
    HostSampleBuffer() = default;
    HostPixelBuffer* m_Image = nullptr;
    HostCMTime m_Time;
};
inline HostPixelBuffer* HostCMSampleBufferGetImageBuffer(const HostSampleBuffer* s) { return s ? s->ImageBuffer() : nullptr; }

class HostAssetReader;
class HostAssetReaderTrackOutput
{
public:
    /// outputPixelFormat: the pixel format of the output settings (0: none given).
    HostAssetReaderTrackOutput(const HostAVAssetTrack* track, uint32_t outputPixelFormat);
    ~HostAssetReaderTrackOutput();
    HostAssetReaderTrackOutput(const HostAssetReaderTrackOutput&) = delete;
    HostAssetReaderTrackOutput& operator=(const HostAssetReaderTrackOutput&) = delete;
    void SetAlwaysCopiesSampleData(bool copies) { m_AlwaysCopies = copies; }
    bool AlwaysCopiesSampleData() const { return m_AlwaysCopies; }
    /// The next frame in the reader's time range, retained for the caller; null at the end
    /// (the reader completed) or on a frame that does not decode (the reader failed).
    HostSampleBuffer* CopyNextSampleBuffer();
    bool HasTrack() const { return m_HasTrack; }
    uint32_t PixelFormat() const { return m_Format; }

private:
    friend class HostAssetReader;
    HostPixelBuffer* TakeBuffer(uint32_t width, uint32_t height);
    bool m_HasTrack = false;
    HostAVAssetTrack m_Track;
    uint32_t m_Format = 0;
    bool m_AlwaysCopies = true;
    HostAssetReader* m_Reader = nullptr;
    std::vector<HostPixelBuffer*> m_Pool; ///< retained; reused once no caller holds one
};

class HostAssetReader
{
public:
    /// Null with *error for an asset that is not loaded and playable.
    static std::shared_ptr<HostAssetReader> AssetReaderWithAsset(const std::shared_ptr<HostURLAsset>& asset,
                                                                 HostAVErrorRef* error);
    ~HostAssetReader();
    void SetTimeRange(const HostCMTime& start, const HostCMTime& duration);
    /// False for an output without a track of this asset's video, a pixel format other than
    /// 32BGRA, a second output or a reader that already started.
    bool CanAddOutput(const HostAssetReaderTrackOutput& output) const;
    void AddOutput(HostAssetReaderTrackOutput* output);
    bool StartReading();
    int Status() const { return m_Status; }
    HostAVErrorRef Error() const { return m_Error; }
    void CancelReading();

private:
    friend class HostAssetReaderTrackOutput;
    HostAssetReader() = default;
    HostSampleBuffer* Next();

    std::shared_ptr<HostURLAsset> m_Asset;
    std::shared_ptr<const HostVideoClip> m_Clip;
    HostAssetReaderTrackOutput* m_Output = nullptr;
    int m_Status = kHostAVAssetReaderStatusUnknown;
    HostAVErrorRef m_Error;
    HostCMTime m_Start = HostCMTimeZero(), m_Duration;
    size_t m_Next = 0;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

/// Frames every asset reader of the process decoded so far.
uint64_t HostAVDecodedFrameCount();

// ---- audio session ----
inline constexpr const char kHostAVAudioSessionRouteChangeNotification[] = "AVAudioSessionRouteChangeNotification";
/// The old route went away (headphones unplugged): playback pauses.
constexpr int kHostAVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2;

class HostAudioSession
{
public:
    static HostAudioSession& SharedInstance();
    bool SetActive(bool active, HostAVErrorRef* error);
    bool IsActive() const { return m_Active; }
    /// The device's route changes: with the old device gone every player and movie player
    /// pauses, then the notification (user info "AVAudioSessionRouteChangeReasonKey") is posted.
    void ChangeRoute(int reason);

private:
    bool m_Active = false;
};

// ---- views ----
class HostPlayerLayer
{
public:
    const std::shared_ptr<HostPlayer>& GetPlayer() const { return m_Player; }
    void SetPlayer(std::shared_ptr<HostPlayer> player) { m_Player = std::move(player); }

private:
    std::shared_ptr<HostPlayer> m_Player;
};

// ---- movie player controller ----
inline constexpr const char kHostMPMoviePlayerPlaybackDidFinishNotification[] = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char kHostMPMoviePlayerDidExitFullscreenNotification[] = "MPMoviePlayerDidExitFullscreenNotification";

class HostMoviePlayerController
{
public:
    /// Null for a URL the asset layer cannot take.
    static std::unique_ptr<HostMoviePlayerController> InitWithContentURL(const HostURLRef& url);
    ~HostMoviePlayerController();
    const HostURLRef& ContentURL() const { return m_URL; }
    HostView* View() const { return m_View.get(); }
    HostView* BackgroundView() const { return m_Background.get(); }
    int ControlStyle() const { return m_ControlStyle; }
    void SetControlStyle(int style) { m_ControlStyle = style; }
    int ScalingMode() const { return m_ScalingMode; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    /// Loads the movie; playback starts on a later turn of the main run loop once it is
    /// loaded. A movie that fails to load or plays to its end posts the did-finish
    /// notification (object: this controller).
    void PrepareToPlay();
    void Play();
    void Pause();
    void Stop();
    /// The player underneath once loaded; null before.
    HostPlayer* Player() const { return m_Player.get(); }
    int PlayCount() const { return m_PlayCount; }

private:
    HostMoviePlayerController() = default;
    HostURLRef m_URL;
    std::unique_ptr<HostView> m_View, m_Background;
    int m_ControlStyle = 1;
    int m_ScalingMode = 1;
    bool m_Prepared = false;
    bool m_Stopped = false;
    int m_PlayCount = 0;
    std::shared_ptr<HostPlayer> m_Player;
    uint64_t m_EndObserver = 0;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

// ---- the player view controller's framework ----
inline constexpr const char kHostAVKitBundlePath[] = "/System/Library/Frameworks/AVKit.framework";

class HostPlayerViewController : public HostViewController
{
public:
    HostPlayerViewController();
    ~HostPlayerViewController() override;
    const std::shared_ptr<HostPlayer>& GetPlayer() const { return m_Layer.GetPlayer(); }
    void SetPlayer(std::shared_ptr<HostPlayer> player) { m_Layer.SetPlayer(std::move(player)); }
    bool ShowsPlaybackControls() const { return m_ShowsControls; }
    void SetShowsPlaybackControls(bool shows) { m_ShowsControls = shows; }

private:
    std::unique_ptr<HostView> m_OwnView;
    HostPlayerLayer m_Layer;
    bool m_ShowsControls = true;
};

/// A class found in a framework bundle: alloc and init of the player view controller.
class HostPlayerViewControllerClass
{
public:
    std::unique_ptr<HostPlayerViewController> New() const { return std::make_unique<HostPlayerViewController>(); }
};

class HostFrameworkBundle
{
public:
    /// bundleWithPath: the AVKit bundle unless the device profile says avkit=0; null for any
    /// other path.
    static HostFrameworkBundle* BundleWithPath(const char* path);
    /// classNamed: "AVPlayerViewController"; null for any other name.
    const HostPlayerViewControllerClass* ClassNamed(const char* name) const;
    void Unload() { m_Unloaded = true; }
    bool IsUnloaded() const { return m_Unloaded; }

private:
    bool m_Unloaded = false;
};
