/*
 * Simulates camera capture: a session driven by a main run loop timer has its output build
 * generated images and pass them to a delegate. The input wraps the one shared camera, whose
 * authorization and largest width come from the device profile. A session needs its input before a
 * preset can be set, and both input and output before StartRunning has an effect. Each Tick works
 * out from the clock which frames are due, so a late timer does not shift the numbering. The
 * m_Alive flags reveal whether an object was destroyed while a delegate ran or a delivery was
 * waiting.
 */
#include "Platform/Host/HostCapture.h"

#include <cstring>

#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Platform/Host/HostURL.h"
#include "Platform/Host/HostVideoClip.h"

namespace
{
constexpr int32_t kDurationTimescale = 1000000;
constexpr int kHostAVErrorDeviceInUseByAnotherApplication = -11804;

struct SizedPreset
{
    const char* name;
    int width, height;
};
// Widths must stay in ascending order: PresetSize lets the last fitting row win for the high
// preset.
constexpr SizedPreset kSizedPresets[] = {
    {kHostAVCaptureSessionPreset352x288, 352, 288},
    {kHostAVCaptureSessionPreset640x480, 640, 480},
    {kHostAVCaptureSessionPreset1280x720, 1280, 720},
    {kHostAVCaptureSessionPreset1920x1080, 1920, 1080},
};

// One version gate for the authorization, format and frame duration calls; below 7.0 FrameInterval
// passes over the device's duration too.
bool CaptureCallsExist()
{
    return HostSystemVersionAtLeast("7.0");
}

HostCMTime DurationOfRate(double framesPerSecond)
{
    return framesPerSecond > 0 ? HostCMTimeMakeWithSeconds(1.0 / framesPerSecond, kDurationTimescale) : HostCMTime();
}

int64_t Nanoseconds(const HostCMTime& t)
{
    const double s = HostCMTimeGetSeconds(t);
    // Zero means "not set" to FrameInterval, so zero, negative and not-a-number durations, and
    // those of an hour or more, all fall through to its next source. A duration of 0.05 s gives
    // 50,000,000.
    return s > 0 && s < 3600 ? int64_t(s * double(kHostNanosecondsPerSecond)) : 0;
}
} // namespace

HostFrameRateRange HostMakeFrameRateRange(double minFrameRate, double maxFrameRate)
{
    HostFrameRateRange r;
    r.minFrameRate = minFrameRate;
    r.maxFrameRate = maxFrameRate;
    // Rate and duration are inverse, so the bounds swap: rates 2 to 30 give a shortest duration of
    // about 1/30 s and a longest of 0.5 s.
    r.minFrameDuration = DurationOfRate(maxFrameRate);
    r.maxFrameDuration = DurationOfRate(minFrameRate);
    return r;
}

// ---- device ----
HostCaptureDevice::HostCaptureDevice()
{
    m_Format.videoSupportedFrameRateRanges = {HostMakeFrameRateRange(2, 30)};
}

HostCaptureDevice* HostCaptureDevice::DefaultDeviceWithMediaType(const char* mediaType)
{
    // Created once and never deleted, so the plain device pointers held by inputs stay valid.
    static HostCaptureDevice* s_Camera = new HostCaptureDevice();
    return mediaType && std::strcmp(mediaType, kHostAVMediaTypeVideo) == 0 ? s_Camera : nullptr;
}

bool HostCaptureDevice::RespondsToAuthorizationStatusForMediaType()
{
    return CaptureCallsExist();
}

int HostCaptureDevice::AuthorizationStatusForMediaType(const char*)
{
    return GetHostDeviceProfile().cameraAuthorization;
}

bool HostCaptureDevice::RespondsToActiveFormat() const
{
    return CaptureCallsExist();
}

void HostCaptureDevice::SetActiveFormat(const HostCaptureDeviceFormat* format)
{
    m_HasFormat = format != nullptr;
    m_Format = format ? *format : HostCaptureDeviceFormat();
}

bool HostCaptureDevice::LockForConfiguration(HostAVErrorRef* error)
{
    if (m_FailNextLock)
    {
        // The failure is used up by one call; the next lock succeeds.
        m_FailNextLock = false;
        if (error)
        {
            auto e = std::make_shared<HostAVError>();
            e->code = kHostAVErrorDeviceInUseByAnotherApplication;
            e->localizedDescription = "Cannot Record";
            *error = e;
        }
        return false;
    }
    m_Locked = true;
    return true;
}

bool HostCaptureDevice::RespondsToActiveVideoMinFrameDuration() const
{
    return CaptureCallsExist();
}

bool HostCaptureDevice::RespondsToActiveVideoMaxFrameDuration() const
{
    return CaptureCallsExist();
}

void HostCaptureDevice::SetActiveVideoMinFrameDuration(const HostCMTime& duration)
{
    HostAssertMessage(m_Locked, "The capture device is not locked for configuration");
    // Raising an assertion does not stop execution, so the condition is tested again to leave the
    // duration unchanged.
    if (m_Locked)
        m_MinFrameDuration = duration;
}

void HostCaptureDevice::SetActiveVideoMaxFrameDuration(const HostCMTime& duration)
{
    HostAssertMessage(m_Locked, "The capture device is not locked for configuration");
    if (m_Locked)
        m_MaxFrameDuration = duration;
}

int HostCaptureDevice::MaxWidth() const
{
    return GetHostDeviceProfile().cameraMaxWidth;
}

// ---- input ----
std::shared_ptr<HostCaptureDeviceInput> HostCaptureDeviceInput::DeviceInputWithDevice(HostCaptureDevice* device,
                                                                                      HostAVErrorRef*)
{
    if (!device)
        return nullptr;
    auto input = std::make_shared<HostCaptureDeviceInput>();
    input->m_Device = device;
    return input;
}

// ---- output ----
void HostCaptureVideoDataOutput::SetSampleBufferDelegate(HostCaptureVideoDataOutputSampleBufferDelegate* delegate,
                                                         HostRunLoop* queue)
{
    // With a null delegate or queue, Deliver returns before it makes a buffer.
    m_Delegate = delegate;
    m_Queue = queue;
}

void HostCaptureVideoDataOutput::Deliver(uint32_t frame, int width, int height, const HostCMTime& time)
{
    if (!m_Delegate || !m_Queue)
        return;
    HostPixelBufferAttributes attributes;
    attributes.openGLESCompatible = attributes.metalCompatible = attributes.ioSurfaceBacked = true;
    HostPixelBuffer* buffer = nullptr;
    if (HostCVPixelBufferCreate(width, height, kHostCVPixelFormat32BGRA, attributes, &buffer) != kHostCVReturnSuccess)
        return;
    if (buffer->Lock() == kHostCVReturnSuccess)
    {
        const std::vector<uint8_t> pixels = HostVideoTestPatternFrame(uint32_t(width), uint32_t(height), frame, 30);
        std::memcpy(buffer->BaseAddress(), pixels.data(), pixels.size());
        buffer->Unlock();
    }
    HostSampleBuffer* sample = new HostSampleBuffer();
    sample->m_Image = buffer;
    sample->m_Time = time;
    // Tick already runs on the main loop, so a delegate there is called directly and has seen the
    // frame before Deliver returns.
    if (m_Queue == &GetHostMainRunLoop())
    {
        m_Delegate->CaptureOutputDidOutputSampleBuffer(this, sample);
        HostCFRelease(sample);
        return;
    }
    // The posted work may run after this output is gone. The flag is tested before m_Delegate
    // because reading the member needs a live object; the sample is released either way.
    std::weak_ptr<bool> alive = m_Alive;
    m_Queue->Post([this, alive, sample] {
        if (!alive.expired() && m_Delegate)
            m_Delegate->CaptureOutputDidOutputSampleBuffer(this, sample);
        HostCFRelease(sample);
    });
}

// ---- session ----
HostCaptureSession::~HostCaptureSession()
{
    // The timer's callback holds a plain pointer to this session, so it must be cancelled before
    // the session goes.
    StopRunning();
}

bool HostCaptureSession::CanAddInput(const std::shared_ptr<HostCaptureDeviceInput>& input) const
{
    // There is room for one input; a second is refused until RemoveInput is given the same object.
    return input && !m_Input;
}

void HostCaptureSession::AddInput(const std::shared_ptr<HostCaptureDeviceInput>& input)
{
    HostAssertMessage(CanAddInput(input), "The capture session cannot add that input");
    if (CanAddInput(input))
        m_Input = input;
}

void HostCaptureSession::RemoveInput(const std::shared_ptr<HostCaptureDeviceInput>& input)
{
    if (input && input == m_Input)
        m_Input = nullptr;
}

bool HostCaptureSession::CanAddOutput(const std::shared_ptr<HostCaptureVideoDataOutput>& output) const
{
    return output && !m_Output;
}

void HostCaptureSession::AddOutput(const std::shared_ptr<HostCaptureVideoDataOutput>& output)
{
    HostAssertMessage(CanAddOutput(output), "The capture session cannot add that output");
    if (CanAddOutput(output))
        m_Output = output;
}

void HostCaptureSession::RemoveOutput(const std::shared_ptr<HostCaptureVideoDataOutput>& output)
{
    if (output && output == m_Output)
        m_Output = nullptr;
}

bool HostCaptureSession::CanSetSessionPreset(const char* preset) const
{
    // Without an input there is no device width to compare with, so even the high preset is
    // refused.
    if (!preset || !m_Input || !m_Input->Device())
        return false;
    if (std::strcmp(preset, kHostAVCaptureSessionPresetHigh) == 0)
        return true;
    for (const SizedPreset& p : kSizedPresets)
        if (std::strcmp(preset, p.name) == 0)
            return p.width <= m_Input->Device()->MaxWidth();
    return false;
}

void HostCaptureSession::SetSessionPreset(const char* preset)
{
    if (!CanSetSessionPreset(preset))
    {
        HostRaiseAssertion("The capture session cannot set that preset", __FILE__, __LINE__);
        return;
    }
    // m_Preset is pointed at the table's string, not at the argument, whose storage may not last.
    for (const SizedPreset& p : kSizedPresets)
        if (std::strcmp(preset, p.name) == 0)
            m_Preset = p.name;
    if (std::strcmp(preset, kHostAVCaptureSessionPresetHigh) == 0)
        m_Preset = kHostAVCaptureSessionPresetHigh;
}

void HostCaptureSession::PresetSize(int* width, int* height) const
{
    const int maxWidth = m_Input && m_Input->Device() ? m_Input->Device()->MaxWidth() : 0;
    int w = 0, h = 0;
    for (const SizedPreset& p : kSizedPresets)
    {
        const bool named = std::strcmp(m_Preset, p.name) == 0;
        // High has no break, so the widest fitting row remains: a limit of 1000 passes 352 and
        // 640, skips 1280 and yields 640x480.
        const bool high = std::strcmp(m_Preset, kHostAVCaptureSessionPresetHigh) == 0 && p.width <= maxWidth;
        if (named || high)
        {
            w = p.width;
            h = p.height;
        }
    }
    // Reached when no row applied, for example high on a camera narrower than 352: a limit of 320
    // gives 320x240. The height is kept at 1 or more.
    if (w == 0 && maxWidth > 0)
    {
        w = maxWidth;
        h = maxWidth * 3 / 4 > 0 ? maxWidth * 3 / 4 : 1;
    }
    *width = w;
    *height = h;
}

// The device's shortest frame duration comes first, then the output's, then 30 frames a second.
// The result is never zero, which matters because Tick divides by it.
int64_t HostCaptureSession::FrameInterval() const
{
    HostCaptureDevice* device = m_Input ? m_Input->Device() : nullptr;
    if (device && device->RespondsToActiveVideoMinFrameDuration())
        if (const int64_t ns = Nanoseconds(device->ActiveVideoMinFrameDuration()))
            return ns;
    if (m_Output)
        if (const int64_t ns = Nanoseconds(m_Output->MinFrameDuration()))
            return ns;
    return kHostNanosecondsPerSecond / 30;
}

void HostCaptureSession::StartRunning()
{
    // A nonzero m_Timer means running, so a second start changes nothing.
    if (m_Timer || !m_Input || !m_Output)
        return;
    HostRunLoop& loop = GetHostMainRunLoop();
    // Read once per start: a frame duration changed while running takes effect at the next start.
    m_Interval = FrameInterval();
    m_Anchor = loop.GetClock().NowNanoseconds();
    // Numbering goes on across a restart: after frame 90, the first tick, one interval later,
    // gives 91.
    m_FramesBefore = m_Frame;
    m_Timer = loop.AddTimerAt(m_Anchor + m_Interval, m_Interval, [this] { Tick(); });
}

void HostCaptureSession::StopRunning()
{
    if (!m_Timer)
        return;
    GetHostMainRunLoop().CancelTimer(m_Timer);
    m_Timer = 0;
}

void HostCaptureSession::Tick()
{
    if (!m_Output)
        return;
    const int64_t now = GetHostMainRunLoop().GetClock().NowNanoseconds();
    // Counted from the anchor rather than by adding one per tick: with an interval of 33,333,333
    // ns and 100,000,000 ns elapsed, three frames are due.
    const uint32_t due = m_FramesBefore + uint32_t((now - m_Anchor) / m_Interval);
    if (due <= m_Frame)
        return;
    int width = 0, height = 0;
    PresetSize(&width, &height);
    // Timers that fire late do not queue frames: all but the latest would be late.
    const uint32_t first = m_Output->AlwaysDiscardsLateVideoFrames() ? due : m_Frame + 1;
    // This reference keeps the output alive through the loop even if the delegate removes it from
    // the session.
    std::shared_ptr<HostCaptureVideoDataOutput> output = m_Output;
    const std::weak_ptr<bool> alive = m_Alive;
    for (uint32_t n = first; n <= due; ++n)
    {
        // Stored before delivery, since the delegate may destroy the session and no member may be
        // touched after that.
        m_Frame = n;
        output->Deliver(n, width, height, HostCMTimeMake(int64_t(n) * m_Interval, kHostNanosecondsPerSecond));
        // The flag is tested first, because m_Timer can be read only while the session exists.
        if (alive.expired() || !m_Timer) // the delegate stopped or dropped the session
            return;
    }
}
