/*
 * Loads and parses video clips, plays them against a clock and decodes their frames. An asset
 * parses its clip on a worker thread and publishes the result under its mutex; an item takes
 * status and duration from the asset, and a player derives the item's time from an anchor pair of
 * item time and clock time. That pair has to be renewed before the rate or the clock changes.
 * Reading is a separate path: an output is added to a reader, StartReading picks the first frame,
 * and each pull then decodes one. The movie controller ties loading to playing through posts to
 * the main run loop.
 */
#include "Platform/Host/HostAV.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostNotificationCenter.h"

namespace
{
constexpr int32_t kNanoTimescale = 1000000000;
// Audio tracks are numbered on from here, so a clip with two of them has track IDs 1, 2 and 3.
constexpr int32_t kVideoTrackID = 1;
// Limits only what an output keeps for reuse; TakeBuffer still makes further buffers when these
// are all in use.
constexpr size_t kOutputPoolSize = 3;
std::atomic<uint64_t> g_DecodedFrames{0};

HostAVErrorRef MakeError(int code, std::string description, std::string reason = std::string())
{
    auto e = std::make_shared<HostAVError>();
    e->code = code;
    e->localizedDescription = std::move(description);
    e->localizedFailureReason = std::move(reason);
    return e;
}

// An invalid time gives 0, the same as a true zero, so callers for whom that matters check
// validity first. Results outside the int64_t range are held at its ends, because converting them
// directly would be undefined.
int64_t ToNanoseconds(const HostCMTime& t)
{
    if (!HostCMTimeIsValid(t) || t.timescale <= 0)
        return 0;
    const long double ns = (long double)t.value * kHostNanosecondsPerSecond / t.timescale;
    if (ns > (long double)INT64_MAX)
        return INT64_MAX;
    if (ns < (long double)INT64_MIN)
        return INT64_MIN;
    return int64_t(ns);
}

// Holds plain pointers without owning them: the constructor of a player adds it and the destructor
// takes it out. New entries go to the back, which keeps the oldest first.
std::vector<HostPlayer*>& Players()
{
    static std::vector<HostPlayer*> s_Players;
    return s_Players;
}

std::vector<HostMoviePlayerController*>& MoviePlayers()
{
    static std::vector<HostMoviePlayerController*> s_Movies;
    return s_Movies;
}
} // namespace

// ---- media time ----
HostCMTime HostCMTimeMake(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return HostCMTime();
    return HostCMTime{value, timescale, kHostCMTimeFlagsValid};
}

HostCMTime HostCMTimeMakeWithSeconds(double seconds, int32_t timescale)
{
    if (std::isnan(seconds) || timescale <= 0)
        return HostCMTime();
    // For example, 1.5 seconds at timescale 30 gives 45 units. The limits of 9.2e18 lie just
    // inside the int64_t range, so huge and infinite inputs become the largest or smallest value
    // instead of an undefined conversion.
    const double units = std::round(seconds * double(timescale));
    const int64_t value = units >= 9.2e18 ? INT64_MAX : units <= -9.2e18 ? INT64_MIN : int64_t(units);
    return HostCMTimeMake(value, timescale);
}

int HostCMTimeCompare(const HostCMTime& a, const HostCMTime& b)
{
    const bool va = HostCMTimeIsValid(a), vb = HostCMTimeIsValid(b);
    if (!va || !vb)
        return va == vb ? 0 : va ? -1 : 1;
    // a.value / a.timescale against b.value / b.timescale without overflow.
    const __int128 l = (__int128)a.value * b.timescale, r = (__int128)b.value * a.timescale;
    // Cross-multiplying keeps the comparison exact: 1/2 against 2/4 compares 1*4 with 2*2 and
    // gives 0. It relies on both timescales being positive, since a negative one would turn the
    // order round.
    return l < r ? -1 : l > r ? 1 : 0;
}

double HostCMTimeGetSeconds(const HostCMTime& t)
{
    if (!HostCMTimeIsValid(t))
        return std::nan("");
    return double(t.value) / double(t.timescale);
}

// ---- key-value observation ----
void HostKVObservable::AddObserver(HostKVObserver* observer, const char* keyPath, int options, intptr_t context)
{
    // The observer is kept as a plain pointer, so it must be removed before it dies. It is stored
    // before the initial call below, which lets it remove itself from within that call. The same
    // pair may be added twice and is then told twice.
    m_Observations.push_back({observer, keyPath, options, context});
    if (options & kHostKVOptionInitial)
        observer->ObserveValueForKeyPath(keyPath, this, CurrentValue(keyPath), context);
}

bool HostKVObservable::RemoveObserver(HostKVObserver* observer, const char* keyPath)
{
    // Takes out only the first match, so an observation added twice needs two removals. Returning
    // right after the erase matters because the erase invalidates the iterator.
    for (auto it = m_Observations.begin(); it != m_Observations.end(); ++it)
        if (it->observer == observer && it->keyPath == keyPath)
        {
            m_Observations.erase(it);
            return true;
        }
    return false;
}

void HostKVObservable::DidChangeValueForKey(const char* keyPath)
{
    // A copy: observers may remove themselves (or others) while they hear the change.
    const std::vector<Observation> observations = m_Observations;
    for (const Observation& o : observations)
    {
        // An observer registered with the initial option alone heard its value in AddObserver and
        // is not told of later changes.
        if (o.keyPath != keyPath || !(o.options & kHostKVOptionNew))
            continue;
        // The copy can name an observer that an earlier callback of this same pass removed and
        // perhaps destroyed, so the live list is asked again before each call. Observers added
        // during the pass wait for the next change.
        const bool stillThere = std::any_of(m_Observations.begin(), m_Observations.end(), [&](const Observation& x) {
            return x.observer == o.observer && x.keyPath == o.keyPath;
        });
        if (stillThere)
            o.observer->ObserveValueForKeyPath(keyPath, this, CurrentValue(keyPath), o.context);
    }
}

// ---- file URLs ----
HostURLRef HostFileURLWithPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "file://";
    for (unsigned char c : path)
    {
        // Slashes stay as they are so that the path keeps its parts. Other bytes outside the list
        // are written as two hex digits, high half first: a space, 0x20, becomes "%20".
        if (std::isalnum(c) || std::strchr("/-._~", c))
            text += char(c);
        else
        {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    return HostURL::URLWithString(text);
}

std::string HostFileURLPath(const HostURL& url)
{
    const std::string& p = url.path();
    std::string out;
    for (size_t i = 0; i < p.size(); ++i)
    {
        // The digit checks keep std::stoi from throwing, and a percent sign without two hex digits
        // after it is copied as it stands. Text is decoded once only: "%2520" gives "%20", not a
        // space.
        if (p[i] == '%' && i + 2 < p.size() && std::isxdigit((unsigned char)p[i + 1]) &&
            std::isxdigit((unsigned char)p[i + 2]))
        {
            out += char(std::stoi(p.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += p[i];
    }
    return out;
}

// ---- assets ----
struct HostURLAsset::Fetch : HostURLConnectionDelegate
{
    // Together with the asset's m_Fetch this forms a cycle on purpose: asset and transfer keep
    // each other alive until Done breaks it, even if the caller drops the asset.
    std::shared_ptr<HostURLAsset> asset;
    std::function<void()> completion;
    std::shared_ptr<HostURLConnection> connection;
    std::vector<uint8_t> bytes;
    // The starting value counts as success, so a response that is not HTTP is judged by its data
    // alone.
    int status = 200;

    void DidReceiveResponse(HostURLConnection&, const HostURLResponse& response) override
    {
        if (response.IsHTTP())
            status = static_cast<const HostHTTPURLResponse&>(response).statusCode;
    }
    void DidReceiveData(HostURLConnection&, const uint8_t* data, size_t length) override
    {
        // Data is collected up to 1 GiB. A chunk that would pass it is dropped, and the status of
        // -1 falls outside 200 to 299, so DidFinishLoading reports an error.
        if (bytes.size() + length <= (size_t(1) << 30))
            bytes.insert(bytes.end(), data, data + length);
        else
            status = -1;
    }
    void DidFailWithError(HostURLConnection&, const HostURLError& error) override
    {
        Done(MakeError(error.code, "The operation could not be completed", error.localizedDescription));
    }
    void DidFinishLoading(HostURLConnection&) override
    {
        Done(status >= 200 && status < 300
                 ? nullptr
                 : MakeError(kHostAVErrorFileNotFound, "Cannot Open", "The server did not answer with the clip."));
    }
    // Ends the transfer for success and failure alike, then hands the bytes to a worker so that
    // parsing does not hold up the run loop.
    void Done(HostAVErrorRef error)
    {
        // The last reference to this transfer may be the asset's: keep it for the call.
        std::shared_ptr<Fetch> self = asset->m_Fetch;
        // Moving the asset out and resetting m_Fetch breaks the cycle. The worker's copy of owner
        // keeps the asset alive until Finish has returned.
        std::shared_ptr<HostURLAsset> owner = std::move(asset);
        owner->m_Fetch.reset();
        std::thread([owner, data = std::move(bytes), error, done = std::move(completion)]() mutable {
            owner->Finish(std::move(data), error, std::move(done));
        }).detach();
    }
};

std::shared_ptr<HostURLAsset> HostURLAsset::URLAssetWithURL(const HostURLRef& url)
{
    if (!url)
        return nullptr;
    const std::string& scheme = url->scheme();
    if (!url->isFileURL() && scheme != "http" && scheme != "https")
        return nullptr;
    std::shared_ptr<HostURLAsset> asset(new HostURLAsset());
    asset->m_URL = url;
    return asset;
}

HostURLAsset::~HostURLAsset() = default;

// The keys are not looked at, since one load serves them all. The completion also runs when
// loading fails, so it has to ask the asset for the outcome.
void HostURLAsset::LoadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only an unknown status moves to loading; one that is already settled stays visible until
        // Finish replaces it.
        if (m_Status == kHostAVKeyValueStatusUnknown)
            m_Status = kHostAVKeyValueStatusLoading;
    }
    std::shared_ptr<HostURLAsset> self = shared_from_this();
    if (!m_URL->isFileURL())
    {
        // The connection gets a plain pointer to the transfer as its delegate, so m_Fetch must own
        // the transfer before the connection is made.
        m_Fetch = std::make_shared<Fetch>();
        m_Fetch->asset = self;
        m_Fetch->completion = std::move(completion);
        HostURLRequest request;
        request.url = m_URL;
        m_Fetch->connection = HostURLConnection::ConnectionWithRequest(request, m_Fetch.get());
        return;
    }
    std::thread worker([self, done = std::move(completion)]() mutable {
        std::vector<uint8_t> bytes;
        EngineString error;
        HostAVErrorRef readError;
        if (!ReadHostVideoClipFile(HostFileURLPath(*self->m_URL).c_str(), bytes, error))
            readError = MakeError(kHostAVErrorFileNotFound, "Cannot Open",
                                  std::string("The clip cannot be read: ") + error.c_str() + ".");
        self->Finish(std::move(bytes), readError, std::move(done));
    });
    // For a file on a virtual clock the completion has run by the time this call returns, so a
    // caller must not hold a lock that its completion takes.
    if (GetHostMainRunLoop().GetClock().IsVirtual())
        worker.join();
    else
        worker.detach();
}

// Common end of file and http loads. A fetch error is passed on without parsing, and a clip that
// fails to parse is dropped, so the asset has either a clip or an error.
void HostURLAsset::Finish(std::vector<uint8_t> bytes, HostAVErrorRef fetchError, std::function<void()> completion)
{
    std::shared_ptr<HostVideoClip> clip;
    HostAVErrorRef error = fetchError;
    if (!error)
    {
        clip = std::make_shared<HostVideoClip>();
        EngineString reason;
        if (!ParseHostVideoClip(std::move(bytes), *clip, reason))
        {
            error = MakeError(kHostAVErrorDecodeFailed, "Cannot Open", std::string("The clip is damaged: ") + reason.c_str() + ".");
            clip.reset();
        }
    }
    {
        // Parsing is done before the lock is taken, so readers on other threads do not wait for
        // it. Status, error and clip change under one lock and cannot be seen half updated.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = error ? kHostAVKeyValueStatusFailed : kHostAVKeyValueStatusLoaded;
        m_Error = error;
        m_Clip = clip;
    }
    // Called after the lock is released: the completion may ask IsPlayable or StatusOfValueForKey,
    // which lock the same mutex and would deadlock.
    if (completion)
        completion();
}

int HostURLAsset::StatusOfValueForKey(const std::string&, HostAVErrorRef* error) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (error)
        *error = m_Status == kHostAVKeyValueStatusFailed ? m_Error : nullptr;
    return m_Status;
}

bool HostURLAsset::IsPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Clip != nullptr;
}

std::vector<HostAVAssetTrack> HostURLAsset::TracksWithMediaType(const char* mediaType) const
{
    std::vector<HostAVAssetTrack> tracks;
    const HostVideoClip* clip = Clip();
    if (!clip)
        return tracks;
    if (std::strcmp(mediaType, kHostAVMediaTypeVideo) == 0 && clip->videoTracks == 1)
        tracks.push_back({kVideoTrackID, kHostAVMediaTypeVideo, {double(clip->width), double(clip->height)}});
    if (std::strcmp(mediaType, kHostAVMediaTypeAudio) == 0)
        for (uint32_t i = 0; i < clip->audioTracks; ++i)
            tracks.push_back({int32_t(kVideoTrackID + 1 + i), kHostAVMediaTypeAudio, {}});
    return tracks;
}

HostCMTime HostURLAsset::Duration() const
{
    const HostVideoClip* clip = Clip();
    return clip ? HostCMTimeMake(clip->duration, clip->timescale) : HostCMTime();
}

// The lock covers only the reading of the pointer. What it points to stays valid while the asset
// lives and no later Finish replaces the clip.
const HostVideoClip* HostURLAsset::Clip() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Clip.get();
}

// ---- player items ----
std::shared_ptr<HostPlayerItem> HostPlayerItem::PlayerItemWithAsset(const std::shared_ptr<HostURLAsset>& asset)
{
    if (!asset)
        return nullptr;
    std::shared_ptr<HostPlayerItem> item(new HostPlayerItem());
    item->m_Asset = asset;
    // A local clip that is loaded settles before anyone can observe the item, so an observer needs
    // the initial option, or a look at Status(), to learn that it is ready.
    if (asset->URL()->isFileURL() && asset->IsPlayable())
        item->Settle();
    else
    {
        // Held weakly, so an item dropped before the next turn is not kept alive just to be
        // settled.
        std::weak_ptr<HostPlayerItem> weak = item;
        GetHostMainRunLoop().Post([weak] {
            if (std::shared_ptr<HostPlayerItem> i = weak.lock())
                i->Settle();
        });
    }
    return item;
}

void HostPlayerItem::Settle()
{
    HostAVErrorRef error;
    const int status = m_Asset->StatusOfValueForKey("playable", &error);
    if (status == kHostAVKeyValueStatusLoaded && m_Asset->IsPlayable())
        m_Status = kHostAVPlayerItemStatusReadyToPlay;
    else if (status == kHostAVKeyValueStatusFailed)
    {
        m_Status = kHostAVPlayerItemStatusFailed;
        m_Error = error;
    }
    else
        return; // still loading: the item waits for another asset
    DidChangeValueForKey("status");
}

// Players take an invalid duration to mean that the end is not known: they neither clamp the time
// nor schedule an end.
HostCMTime HostPlayerItem::Duration() const
{
    return m_Status == kHostAVPlayerItemStatusReadyToPlay ? m_Asset->Duration() : HostCMTime();
}

HostKVChange HostPlayerItem::CurrentValue(const std::string&) const
{
    HostKVChange c;
    c.integerValue = m_Status;
    return c;
}

// ---- players ----
HostPlayer::HostPlayer() : m_Alive(std::make_shared<bool>(true))
{
    Players().push_back(this);
}

HostPlayer::~HostPlayer()
{
    *m_Alive = false;
    // The timer's callback uses this player, so it must not stay in the run loop after the player
    // is gone.
    if (m_EndTimer)
        GetHostMainRunLoop().CancelTimer(m_EndTimer);
    Players().erase(std::remove(Players().begin(), Players().end(), this), Players().end());
}

std::vector<HostPlayer*> HostPlayer::LivePlayers()
{
    return Players();
}

std::shared_ptr<HostPlayer> HostPlayer::PlayerWithPlayerItem(const std::shared_ptr<HostPlayerItem>& item)
{
    std::shared_ptr<HostPlayer> player(new HostPlayer());
    player->m_Item = item;
    player->m_AnchorClock = player->Clock().NowNanoseconds();
    return player;
}

HostClock& HostPlayer::Clock() const
{
    return m_MasterClock ? *m_MasterClock : GetHostMainRunLoop().GetClock();
}

void HostPlayer::SetMasterClock(HostClock* clock)
{
    // The item time has to be read on the old clock. After the switch, the old anchor would be
    // subtracted from a clock with a different origin.
    const int64_t item = ItemNanoseconds();
    m_MasterClock = clock;
    m_AnchorItem = item;
    m_AnchorClock = Clock().NowNanoseconds();
    ScheduleEnd();
}

// The time is the anchor's item time plus the clock time since then, scaled by the rate. With the
// anchor at item 2 s and clock 10 s, rate 1 and the clock now at 13 s, it is 5 s; a 4 s clip holds
// it at 4 s. The lower bound of zero matters for negative rates.
int64_t HostPlayer::ItemNanoseconds() const
{
    int64_t t = m_AnchorItem;
    if (m_Rate != 0.0f)
        t += int64_t(double(Clock().NowNanoseconds() - m_AnchorClock) * double(m_Rate));
    if (m_Item)
    {
        const HostCMTime d = m_Item->Duration();
        if (HostCMTimeIsValid(d))
            t = std::min(t, ToNanoseconds(d));
    }
    return std::max<int64_t>(t, 0);
}

HostCMTime HostPlayer::CurrentTime() const
{
    const int64_t t = ItemNanoseconds();
    // A player on a clock of its own notices its end when asked for the time.
    if (m_MasterClock && m_Rate > 0.0f && !m_Ended && m_Item && HostCMTimeIsValid(m_Item->Duration()) &&
        t >= ToNanoseconds(m_Item->Duration()))
    {
        std::weak_ptr<bool> alive = m_Alive;
        HostPlayer* self = const_cast<HostPlayer*>(this);
        // Posted rather than called, so that asking for the time does not run observers inside the
        // caller. Several queries may each post before the first one runs; the check of m_Ended
        // lets only the first act.
        GetHostMainRunLoop().Post([alive, self] {
            if (auto a = alive.lock(); a && *a && !self->m_Ended)
                self->ReachEnd();
        });
    }
    return HostCMTimeMake(t, kNanoTimescale);
}

// Makes the present position the new anchor. The item time comes first because its calculation
// still needs the old clock anchor.
void HostPlayer::Reanchor()
{
    m_AnchorItem = ItemNanoseconds();
    m_AnchorClock = Clock().NowNanoseconds();
}

void HostPlayer::SetRate(float rate)
{
    if (std::isnan(rate))
        return;
    // Time played so far must be counted at the old rate, so the anchor moves before m_Rate
    // changes. Otherwise 2 s played at rate 1 would become 0 s on a pause.
    Reanchor();
    m_Rate = rate;
    // Setting m_Ended here keeps ScheduleEnd from starting a timer, so the end is not announced a
    // second time. A seek or a new item clears it again.
    if (rate > 0.0f && m_Item && HostCMTimeIsValid(m_Item->Duration()) &&
        m_AnchorItem >= ToNanoseconds(m_Item->Duration()))
        m_Ended = true; // playing at the end plays nothing
    ScheduleEnd();
    DidChangeValueForKey("rate");
}

void HostPlayer::SeekToTime(const HostCMTime& time)
{
    if (!HostCMTimeIsValid(time))
        return;
    // The clock anchor is renewed before ItemNanoseconds clamps the target, or the time since the
    // old anchor would be added to it. A seek to 10 s in a 4 s clip lands at 4 s. The rate is left
    // alone, so a playing player plays on.
    m_AnchorItem = std::max<int64_t>(ToNanoseconds(time), 0);
    m_AnchorClock = Clock().NowNanoseconds();
    m_AnchorItem = ItemNanoseconds(); // clamped to the duration
    m_Ended = false;
    ScheduleEnd();
}

void HostPlayer::ReplaceCurrentItemWithPlayerItem(const std::shared_ptr<HostPlayerItem>& item)
{
    m_Item = item;
    m_AnchorItem = 0;
    m_AnchorClock = Clock().NowNanoseconds();
    m_Ended = false;
    ScheduleEnd();
    DidChangeValueForKey("currentItem");
}

// Replaces the end timer with one that fits the present state. It must run after every change of
// anchor, rate, item or clock, because the deadline is worked out from all of them.
void HostPlayer::ScheduleEnd()
{
    HostRunLoop& loop = GetHostMainRunLoop();
    if (m_EndTimer)
        loop.CancelTimer(m_EndTimer);
    m_EndTimer = 0;
    // A player with its own master clock gets no timer, since the run loop's timers follow another
    // clock; CurrentTime notices its end instead.
    if (m_MasterClock || m_Rate <= 0.0f || m_Ended || !m_Item || !HostCMTimeIsValid(m_Item->Duration()))
        return;
    const int64_t remaining = ToNanoseconds(m_Item->Duration()) - m_AnchorItem;
    // With 4 s of clip, the anchor at 1 s and rate 2, the remaining 3 s take 1.5 s of clock time,
    // counted from the clock anchor.
    const int64_t deadline = m_AnchorClock + int64_t(double(std::max<int64_t>(remaining, 0)) / double(m_Rate));
    std::weak_ptr<bool> alive = m_Alive;
    m_EndTimer = loop.AddTimerAt(deadline, 0, [alive, this] {
        if (auto a = alive.lock(); a && *a)
        {
            // This timer has fired, so its ID is forgotten and later calls do not try to cancel
            // it.
            m_EndTimer = 0;
            ReachEnd();
        }
    });
}

// Reached from the end timer or from the post in CurrentTime. The position is fixed while the old
// rate still applies, then the rate drops to zero. Rate observers hear of it before the
// did-play-to-end notification goes out.
void HostPlayer::ReachEnd()
{
    m_Ended = true;
    Reanchor();
    m_Rate = 0.0f;
    DidChangeValueForKey("rate");
    // The item may go with the notification's observers: hold it for the post.
    std::shared_ptr<HostPlayerItem> item = m_Item;
    if (item)
        GetHostNotificationCenter().Post(kHostAVPlayerItemDidPlayToEndTimeNotification, item.get());
}

HostKVChange HostPlayer::CurrentValue(const std::string& keyPath) const
{
    // An unknown key gives the default change. The rate is passed as a whole number, 1 for playing
    // and 0 for paused, and a fraction is cut off.
    HostKVChange c;
    if (keyPath == "currentItem")
    {
        c.object = m_Item.get();
        c.isNull = m_Item == nullptr;
    }
    else if (keyPath == "rate")
        c.integerValue = int64_t(m_Rate);
    return c;
}

// ---- asset reader ----
HostAssetReaderTrackOutput::HostAssetReaderTrackOutput(const HostAVAssetTrack* track, uint32_t outputPixelFormat)
    : m_HasTrack(track != nullptr), m_Format(outputPixelFormat)
{
    if (track)
        m_Track = *track;
}

HostAssetReaderTrackOutput::~HostAssetReaderTrackOutput()
{
    // Reader and output point at each other without owning, and whichever dies first clears the
    // other's pointer. CopyNextSampleBuffer then returns null once the reader is gone.
    if (m_Reader)
        m_Reader->m_Output = nullptr;
    for (HostPixelBuffer* b : m_Pool)
        HostCFRelease(b);
}

// Returns a buffer with one reference for the caller, or null when none can be created. A retain
// count of 1 means that only the pool holds it, so no sample still shows the old pixels.
HostPixelBuffer* HostAssetReaderTrackOutput::TakeBuffer(uint32_t width, uint32_t height)
{
    // A buffer only the pool still holds may be written again.
    for (HostPixelBuffer* b : m_Pool)
        if (b->RetainCount() == 1 && uint32_t(b->Width()) == width && uint32_t(b->Height()) == height)
        {
            HostCFRetain(b);
            return b;
        }
    HostPixelBufferAttributes attributes;
    attributes.openGLESCompatible = attributes.metalCompatible = attributes.ioSurfaceBacked = true;
    HostPixelBuffer* buffer = nullptr;
    if (HostCVPixelBufferCreate(int(width), int(height), kHostCVPixelFormat32BGRA, attributes, &buffer) !=
        kHostCVReturnSuccess)
        return nullptr;
    // The new buffer's first reference goes to the caller and the pool adds its own. With three
    // already pooled, a further buffer is not kept and goes with its last user.
    if (m_Pool.size() < kOutputPoolSize)
    {
        HostCFRetain(buffer);
        m_Pool.push_back(buffer);
    }
    return buffer;
}

HostSampleBuffer* HostAssetReaderTrackOutput::CopyNextSampleBuffer()
{
    return m_Reader ? m_Reader->Next() : nullptr;
}

std::shared_ptr<HostAssetReader> HostAssetReader::AssetReaderWithAsset(const std::shared_ptr<HostURLAsset>& asset,
                                                                       HostAVErrorRef* error)
{
    if (error)
        *error = nullptr;
    if (!asset || !asset->IsPlayable())
    {
        if (error)
            *error = MakeError(kHostAVErrorFileNotFound, "Cannot Open", "The asset is not loaded.");
        return nullptr;
    }
    std::shared_ptr<HostAssetReader> reader(new HostAssetReader());
    reader->m_Asset = asset;
    // Unless SetTimeRange says otherwise, reading covers the clip from zero to its full duration.
    reader->m_Duration = asset->Duration();
    return reader;
}

HostAssetReader::~HostAssetReader()
{
    if (m_Output)
        m_Output->m_Reader = nullptr;
}

void HostAssetReader::SetTimeRange(const HostCMTime& start, const HostCMTime& duration)
{
    // The range is fixed once reading has started or the reader was cancelled; later calls are
    // ignored.
    if (m_Status != kHostAVAssetReaderStatusUnknown)
        return;
    m_Start = start;
    m_Duration = duration;
}

bool HostAssetReader::CanAddOutput(const HostAssetReaderTrackOutput& output) const
{
    return m_Status == kHostAVAssetReaderStatusUnknown && !m_Output && output.HasTrack() && !output.m_Reader &&
           output.m_Track.mediaType == kHostAVMediaTypeVideo && output.PixelFormat() == kHostCVPixelFormat32BGRA &&
           !m_Asset->TracksWithMediaType(kHostAVMediaTypeVideo).empty();
}

void HostAssetReader::AddOutput(HostAssetReaderTrackOutput* output)
{
    // An output that does not fit is ignored without an error, so callers ask CanAddOutput first.
    // StartReading fails later if no output was added.
    if (!output || !CanAddOutput(*output))
        return;
    m_Output = output;
    output->m_Reader = this;
}

bool HostAssetReader::StartReading()
{
    // A reader starts once only. Starting without an output makes it fail for good, while a second
    // start returns false and leaves the status as it was.
    if (m_Status != kHostAVAssetReaderStatusUnknown || !m_Output)
    {
        if (m_Status == kHostAVAssetReaderStatusUnknown)
        {
            m_Status = kHostAVAssetReaderStatusFailed;
            m_Error = MakeError(kHostAVErrorDecodeFailed, "Cannot Decode", "The reader has no output.");
        }
        return false;
    }
    // This pointer shares ownership of the asset but points at its clip, so the clip lives as long
    // as the reader needs it without being copied.
    m_Clip = std::shared_ptr<const HostVideoClip>(m_Asset, m_Asset->Clip());
    m_Next = 0;
    // Skips to the first frame at or after the start, taking frame times to be in rising order.
    // With timescale 30, frames at 0, 15 and 30 and a start of 1 s, m_Next becomes 2. An invalid
    // start compares later than all frames, so none is left to read.
    while (m_Next < m_Clip->frames.size() &&
           HostCMTimeCompare(HostCMTimeMake(m_Clip->frames[m_Next].time, m_Clip->timescale), m_Start) < 0)
        ++m_Next;
    m_Status = kHostAVAssetReaderStatusReading;
    return true;
}

HostSampleBuffer* HostAssetReader::Next()
{
    if (m_Status != kHostAVAssetReaderStatusReading)
        return nullptr;
    if (m_Next >= m_Clip->frames.size())
    {
        m_Status = kHostAVAssetReaderStatusCompleted;
        return nullptr;
    }
    const HostCMTime t = HostCMTimeMake(m_Clip->frames[m_Next].time, m_Clip->timescale);
    // The end of the range is exclusive: with a start of 1 s and a duration of 2 s, a frame at
    // exactly 3 s completes the reader. An invalid duration sets no end.
    if (HostCMTimeIsValid(m_Duration) && ToNanoseconds(t) >= ToNanoseconds(m_Start) + ToNanoseconds(m_Duration))
    {
        m_Status = kHostAVAssetReaderStatusCompleted;
        return nullptr;
    }
    HostPixelBuffer* buffer = m_Output->TakeBuffer(m_Clip->width, m_Clip->height);
    EngineString reason;
    bool decoded = false;
    // The pixels are written only between Lock and Unlock. A missing buffer or a failed lock
    // leaves reason empty, which selects the general message below.
    if (buffer && buffer->Lock() == kHostCVReturnSuccess)
    {
        decoded = DecodeHostVideoFrame(*m_Clip, m_Next, static_cast<uint8_t*>(buffer->BaseAddress()), reason);
        buffer->Unlock();
    }
    if (!decoded)
    {
        HostCFRelease(buffer);
        m_Status = kHostAVAssetReaderStatusFailed;
        m_Error = MakeError(kHostAVErrorDecodeFailed, "Cannot Decode", reason.empty() ? "No pixel buffer." : reason.c_str());
        return nullptr;
    }
    ++m_Next;
    g_DecodedFrames.fetch_add(1, std::memory_order_relaxed);
    HostSampleBuffer* sample = new HostSampleBuffer();
    // The reference from TakeBuffer passes to the sample, whose destructor releases it; the pool
    // can then use the buffer again.
    sample->m_Image = buffer;
    sample->m_Time = t;
    return sample;
}

void HostAssetReader::CancelReading()
{
    // A completed or failed reader keeps its status, so a late cancel does not hide how reading
    // ended.
    if (m_Status == kHostAVAssetReaderStatusReading || m_Status == kHostAVAssetReaderStatusUnknown)
        m_Status = kHostAVAssetReaderStatusCancelled;
}

uint64_t HostAVDecodedFrameCount()
{
    return g_DecodedFrames.load(std::memory_order_relaxed);
}

// ---- audio session ----
HostAudioSession& HostAudioSession::SharedInstance()
{
    static HostAudioSession s_Session;
    return s_Session;
}

bool HostAudioSession::SetActive(bool active, HostAVErrorRef* error)
{
    if (error)
        *error = nullptr;
    m_Active = active;
    return true;
}

void HostAudioSession::ChangeRoute(int reason)
{
    if (reason == kHostAVAudioSessionRouteChangeReasonOldDeviceUnavailable)
    {
        // LivePlayers returns a copy, so the loop's iterators stay valid if a rate observer
        // creates a player. Pausing comes before the post, so listeners find playback already
        // stopped.
        for (HostPlayer* p : HostPlayer::LivePlayers())
            p->Pause();
        for (HostMoviePlayerController* m : MoviePlayers())
            m->Pause();
    }
    HostUserInfo info;
    info["AVAudioSessionRouteChangeReasonKey"] = reason;
    GetHostNotificationCenter().Post(kHostAVAudioSessionRouteChangeNotification, this, std::move(info));
}

// ---- movie player controller ----
std::unique_ptr<HostMoviePlayerController> HostMoviePlayerController::InitWithContentURL(const HostURLRef& url)
{
    // The asset is made only to test the URL and is dropped at once; PrepareToPlay makes the one
    // that gets loaded.
    if (!HostURLAsset::URLAssetWithURL(url))
        return nullptr;
    std::unique_ptr<HostMoviePlayerController> c(new HostMoviePlayerController());
    c->m_URL = url;
    c->m_View = std::make_unique<HostView>();
    c->m_Background = std::make_unique<HostView>();
    c->m_View->AddSubview(c->m_Background.get());
    MoviePlayers().push_back(c.get());
    return c;
}

HostMoviePlayerController::~HostMoviePlayerController()
{
    *m_Alive = false;
    // The observer's callback uses this controller and would otherwise be called after its end.
    if (m_EndObserver)
        GetHostNotificationCenter().RemoveObserver(m_EndObserver);
    MoviePlayers().erase(std::remove(MoviePlayers().begin(), MoviePlayers().end(), this), MoviePlayers().end());
    m_Background->RemoveFromSuperview();
    m_View->RemoveFromSuperview();
}

void HostMoviePlayerController::PrepareToPlay()
{
    if (m_Prepared)
        return;
    m_Prepared = true;
    std::shared_ptr<HostURLAsset> asset = HostURLAsset::URLAssetWithURL(m_URL);
    std::weak_ptr<bool> alive = m_Alive;
    asset->LoadValuesAsynchronouslyForKeys({"tracks", "playable"}, [this, alive, asset] {
        // The completion may run on a worker, so it touches nothing of the controller and only
        // posts. The alive flag is checked on the main run loop, and a controller stopped in the
        // meantime neither plays nor reports a finish.
        GetHostMainRunLoop().Post([this, alive, asset] {
            if (auto a = alive.lock(); !a || !*a || m_Stopped)
                return;
            if (!asset->IsPlayable())
            {
                GetHostNotificationCenter().Post(kHostMPMoviePlayerPlaybackDidFinishNotification, this);
                return;
            }
            m_Player = HostPlayer::PlayerWithPlayerItem(HostPlayerItem::PlayerItemWithAsset(asset));
            // Bound to this player's item, so the end of another player's clip does not count as
            // this movie's end. It is registered before Play so that no end is missed.
            m_EndObserver = GetHostNotificationCenter().AddObserver(
                kHostAVPlayerItemDidPlayToEndTimeNotification, m_Player->CurrentItem().get(),
                [this](const HostNotification&) { GetHostNotificationCenter().Post(kHostMPMoviePlayerPlaybackDidFinishNotification, this); });
            Play();
        });
    });
}

void HostMoviePlayerController::Play()
{
    // Calls are counted even when nothing can play yet, and the automatic start after loading
    // counts as one too.
    ++m_PlayCount;
    if (m_Player && !m_Stopped)
        m_Player->Play();
}

void HostMoviePlayerController::Pause()
{
    if (m_Player)
        m_Player->Pause();
}

void HostMoviePlayerController::Stop()
{
    // Stopping is final: nothing clears the flag, so later calls to Play only raise the count.
    m_Stopped = true;
    if (m_Player)
        m_Player->Pause();
}

// ---- the player view controller's framework ----
HostPlayerViewController::HostPlayerViewController() : m_OwnView(std::make_unique<HostView>())
{
    SetView(m_OwnView.get());
}

HostPlayerViewController::~HostPlayerViewController()
{
    m_OwnView->RemoveFromSuperview();
}

HostFrameworkBundle* HostFrameworkBundle::BundleWithPath(const char* path)
{
    static HostFrameworkBundle s_AVKit;
    // Returns one shared bundle that the caller does not own. The path must match exactly; a
    // trailing slash already gives null.
    if (!path || std::strcmp(path, kHostAVKitBundlePath) != 0 || !GetHostDeviceProfile().hasAVKit)
        return nullptr;
    return &s_AVKit;
}

const HostPlayerViewControllerClass* HostFrameworkBundle::ClassNamed(const char* name) const
{
    static const HostPlayerViewControllerClass s_Class;
    return name && std::strcmp(name, "AVPlayerViewController") == 0 ? &s_Class : nullptr;
}
