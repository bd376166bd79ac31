#pragma once
// Camera capture of our own: one pretend camera whose frames are the clip test pattern
// (HostVideoClip.h) with the frame number in its first row, delivered as BGRA sample buffers
// from a timer on the main run loop, so that a headless run on the virtual clock sees the
// same frames at the same times every run. Main thread only.
//
// The device answers the frame-duration and active-format calls and the authorization query
// on system 7.0 and later only. Profile keys: cameraAuthorization (notDetermined, restricted,
// denied or authorized, the default) and cameraMaxWidth (the widest preset the camera
// takes, 1 to 16384, default 1920).
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Host/HostAV.h"
#include "Platform/Host/HostRunLoop.h"

enum HostAVAuthorizationStatus : int
{
    kHostAVAuthorizationStatusNotDetermined = 0,
    kHostAVAuthorizationStatusRestricted = 1,
    kHostAVAuthorizationStatusDenied = 2,
    kHostAVAuthorizationStatusAuthorized = 3,
};

inline constexpr const char kHostAVCaptureSessionPreset352x288[] = "AVCaptureSessionPreset352x288";
inline constexpr const char kHostAVCaptureSessionPreset640x480[] = "AVCaptureSessionPreset640x480";
inline constexpr const char kHostAVCaptureSessionPreset1280x720[] = "AVCaptureSessionPreset1280x720";
inline constexpr const char kHostAVCaptureSessionPreset1920x1080[] = "AVCaptureSessionPreset1920x1080";
inline constexpr const char kHostAVCaptureSessionPresetHigh[] = "AVCaptureSessionPresetHigh";

struct HostFrameRateRange
{
    double minFrameRate = 0, maxFrameRate = 0;
    HostCMTime minFrameDuration, maxFrameDuration; ///< 1 / maxFrameRate and 1 / minFrameRate
};
/// The range from min to max frames a second with its two durations.
HostFrameRateRange HostMakeFrameRateRange(double minFrameRate, double maxFrameRate);

struct HostCaptureDeviceFormat
{
    std::vector<HostFrameRateRange> videoSupportedFrameRateRanges;
};

class HostCaptureDevice
{
public:
    /// A camera with one format of 2 to 30 frames a second.
    HostCaptureDevice();
    /// The process's camera for video; null for any other media type.
    static HostCaptureDevice* DefaultDeviceWithMediaType(const char* mediaType);
    static bool RespondsToAuthorizationStatusForMediaType();
    /// The profile's status (for either media type).
    static int AuthorizationStatusForMediaType(const char* mediaType);

    bool RespondsToActiveFormat() const;
    /// Null when the device has none.
    const HostCaptureDeviceFormat* ActiveFormat() const { return m_HasFormat ? &m_Format : nullptr; }
    void SetActiveFormat(const HostCaptureDeviceFormat* format);

    bool LockForConfiguration(HostAVErrorRef* error);
    void UnlockForConfiguration() { m_Locked = false; }
    bool IsLockedForConfiguration() const { return m_Locked; }
    /// The next lock is refused (a camera another process holds).
    void FailNextLockForConfiguration() { m_FailNextLock = true; }

    bool RespondsToActiveVideoMinFrameDuration() const;
    bool RespondsToActiveVideoMaxFrameDuration() const;
    /// Invalid until set. Setting needs the lock (refused, with an assertion, without it).
    HostCMTime ActiveVideoMinFrameDuration() const { return m_MinFrameDuration; }
    HostCMTime ActiveVideoMaxFrameDuration() const { return m_MaxFrameDuration; }
    void SetActiveVideoMinFrameDuration(const HostCMTime& duration);
    void SetActiveVideoMaxFrameDuration(const HostCMTime& duration);

    /// The profile's cameraMaxWidth.
    int MaxWidth() const;

private:
    HostCaptureDeviceFormat m_Format;
    bool m_HasFormat = true;
    bool m_Locked = false, m_FailNextLock = false;
    HostCMTime m_MinFrameDuration, m_MaxFrameDuration;
};

class HostCaptureDeviceInput
{
public:
    /// Null for a null device.
    static std::shared_ptr<HostCaptureDeviceInput> DeviceInputWithDevice(HostCaptureDevice* device, HostAVErrorRef* error);
    HostCaptureDevice* Device() const { return m_Device; }

private:
    HostCaptureDevice* m_Device = nullptr;
};

class HostCaptureVideoDataOutput;
class HostCaptureVideoDataOutputSampleBufferDelegate
{
public:
    virtual ~HostCaptureVideoDataOutputSampleBufferDelegate() = default;
    /// The sample is the output's until the call returns: retain it to keep it.
    virtual void CaptureOutputDidOutputSampleBuffer(HostCaptureVideoDataOutput* output, HostSampleBuffer* sample) = 0;
};

class HostCaptureVideoDataOutput
{
public:
    static std::shared_ptr<HostCaptureVideoDataOutput> New() { return std::make_shared<HostCaptureVideoDataOutput>(); }
    bool AlwaysDiscardsLateVideoFrames() const { return m_DiscardsLate; }
    void SetAlwaysDiscardsLateVideoFrames(bool discards) { m_DiscardsLate = discards; }
    HostCMTime MinFrameDuration() const { return m_MinFrameDuration; }
    void SetMinFrameDuration(const HostCMTime& duration) { m_MinFrameDuration = duration; }
    /// The pixel format of the video settings; 0 before any are set. Only 32BGRA is made.
    uint32_t PixelFormat() const { return m_PixelFormat; }
    void SetVideoSettings(uint32_t pixelFormat) { m_PixelFormat = pixelFormat; }
    /// Not owned. queue: where the delegate hears frames (the main run loop's turn itself
    /// when it is the main run loop, else posted there).
    void SetSampleBufferDelegate(HostCaptureVideoDataOutputSampleBufferDelegate* delegate, HostRunLoop* queue);
    HostCaptureVideoDataOutputSampleBufferDelegate* SampleBufferDelegate() const { return m_Delegate; }
    HostRunLoop* SampleBufferCallbackQueue() const { return m_Queue; }

private:
    friend class HostCaptureSession;
    void Deliver(uint32_t frame, int width, int height, const HostCMTime& time);

    bool m_DiscardsLate = true;
    HostCMTime m_MinFrameDuration;
    uint32_t m_PixelFormat = 0;
    HostCaptureVideoDataOutputSampleBufferDelegate* m_Delegate = nullptr;
    HostRunLoop* m_Queue = nullptr;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

class HostCaptureSession
{
public:
    static std::shared_ptr<HostCaptureSession> New() { return std::make_shared<HostCaptureSession>(); }
    ~HostCaptureSession();
    /// One input and one output each; a second is refused.
    bool CanAddInput(const std::shared_ptr<HostCaptureDeviceInput>& input) const;
    void AddInput(const std::shared_ptr<HostCaptureDeviceInput>& input);
    void RemoveInput(const std::shared_ptr<HostCaptureDeviceInput>& input);
    bool CanAddOutput(const std::shared_ptr<HostCaptureVideoDataOutput>& output) const;
    void AddOutput(const std::shared_ptr<HostCaptureVideoDataOutput>& output);
    void RemoveOutput(const std::shared_ptr<HostCaptureVideoDataOutput>& output);
    const std::shared_ptr<HostCaptureDeviceInput>& Input() const { return m_Input; }
    const std::shared_ptr<HostCaptureVideoDataOutput>& Output() const { return m_Output; }

    /// The four sized presets up to the input device's widest, and High, with an input.
    bool CanSetSessionPreset(const char* preset) const;
    /// A preset that cannot be set is refused with an assertion; the preset stays.
    void SetSessionPreset(const char* preset);
    const char* SessionPreset() const { return m_Preset; }
    /// The size frames have under the preset (High: the widest sized preset the device takes,
    /// else the device's own width at 4:3).
    void PresetSize(int* width, int* height) const;

    /// Frames reach the output every frame duration (the device's active minimum when it
    /// has one, else the output's minimum, else 1/30 s), frame numbers counting on across
    /// pauses. With late frames discarded only the latest of several due frames is made.
    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return m_Timer != 0; }

private:
    int64_t FrameInterval() const;
    void Tick();

    std::shared_ptr<HostCaptureDeviceInput> m_Input;
    std::shared_ptr<HostCaptureVideoDataOutput> m_Output;
    const char* m_Preset = kHostAVCaptureSessionPresetHigh;
    HostTimerID m_Timer = 0;
    int64_t m_Interval = 0, m_Anchor = 0;
    uint32_t m_FramesBefore = 0, m_Frame = 0;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
