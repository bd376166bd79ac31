/*
 * Runs a capture session on a camera and passes its frames to the engine as native textures.
 * InitCapture picks the frame rate and preset and wires device, input, output and session
 * together; Start lets frames flow, and the delegate callback samples each one and reports it with
 * the record set as user data. The session pointer marks a configured controller: Start and Pause
 * do nothing without it. The free functions create, drive and delete the controller, so a
 * successful start must end in OrvexStopCameraCapture.
 */
#include "Classes/Orvex/CameraCapture.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostURL.h"
#include "Runtime/Graphics/CameraCaptureRecord.h"

namespace
{
struct PresetEntry
{
    int width;
    const char* preset;
};

/// The session presets in order of their widths, named once a process.
const PresetEntry* PresetTable()
{
    static const PresetEntry s_Table[4] = {
        {352, kHostAVCaptureSessionPreset352x288},
        {640, kHostAVCaptureSessionPreset640x480},
        {1280, kHostAVCaptureSessionPreset1280x720},
        {1920, kHostAVCaptureSessionPreset1920x1080},
    };
    return s_Table;
}

/// fps truncated to a whole timescale; 0 (an invalid time) where it has none.
int32_t WholeFramesPerSecond(float fps)
{
    // 29.97 gives 29 and 0.5 gives 0. The upper bound is the largest float under 2^31, so the
    // conversion cannot overflow, and NaN fails the comparison and gives 0.
    return fps >= 1.0f && fps < 2147483520.0f ? int32_t(fps) : 0;
}
} // namespace

int GetCaptureAuthorizationStatus(int mediaKind)
{
    if (!HostCaptureDevice::RespondsToAuthorizationStatusForMediaType())
        return kCaptureAuthorizationAuthorized;
    const char* type = mediaKind == kCaptureMediaVideo   ? kHostAVMediaTypeVideo
                       : mediaKind == kCaptureMediaAudio ? kHostAVMediaTypeAudio
                                                         : nullptr;
    if (!type)
        return kCaptureAuthorizationDenied;
    switch (HostCaptureDevice::AuthorizationStatusForMediaType(type))
    {
        case kHostAVAuthorizationStatusNotDetermined: return kCaptureAuthorizationNotDetermined;
        case kHostAVAuthorizationStatusAuthorized: return kCaptureAuthorizationAuthorized;
        default: return kCaptureAuthorizationDenied;
    }
}

CameraCaptureController::~CameraCaptureController()
{
    if (m_CaptureSession)
        Stop();
}

bool CameraCaptureController::InitCapture(HostCaptureDevice* device, int width, int height, float fps)
{
    // An undetermined status passes, so set-up goes on before the user has answered.
    if (GetCaptureAuthorizationStatus(kCaptureMediaVideo) == kCaptureAuthorizationDenied)
        return false;
    // A second set-up replaces the first session whole; its cache would leak otherwise.
    if (m_CaptureSession)
        Stop();

    // PickFrameRateRange reads this member, so it is set before the rate is chosen.
    m_CaptureDevice = device;
    m_CaptureInput = HostCaptureDeviceInput::DeviceInputWithDevice(device, nullptr);
    m_CaptureOutput = HostCaptureVideoDataOutput::New();
    if (!m_CaptureOutput || !m_CaptureInput)
        return false;
    m_CaptureOutput->SetAlwaysDiscardsLateVideoFrames(true);

    // AVFoundation takes frame durations only under this lock; when the lock fails, no rate is set
    // at all.
    if (device->LockForConfiguration(nullptr))
    {
        // The device gets both ends of the range rather than fps itself: a range of 2 to 30 frames
        // per second gives durations from 1/30 to 1/2 second.
        if (const HostFrameRateRange* range = PickFrameRateRange(fps))
        {
            if (device->RespondsToActiveVideoMinFrameDuration())
                device->SetActiveVideoMinFrameDuration(range->minFrameDuration);
            if (device->RespondsToActiveVideoMaxFrameDuration())
                device->SetActiveVideoMaxFrameDuration(range->maxFrameDuration);
        }
        else
        {
            // No range was found, so the output is limited to the requested rate instead: 30 gives
            // a minimum duration of 1/30 second.
            m_CaptureOutput->SetMinFrameDuration(HostCMTimeMake(1, WholeFramesPerSecond(fps)));
        }
        device->UnlockForConfiguration();
    }

    m_CaptureOutput->SetSampleBufferDelegate(this, &GetHostMainRunLoop());
    m_CaptureOutput->SetVideoSettings(kHostCVPixelFormat32BGRA);

    m_CaptureSession = HostCaptureSession::New();
    m_CaptureSession->AddInput(m_CaptureInput);
    m_CaptureSession->AddOutput(m_CaptureOutput);
    // Comes after the session exists and has its input, because the pick asks the session which
    // presets it can set, and that depends on the input.
    m_CaptureSession->SetSessionPreset(PickPresetFromWidth(width, height));

    InitializeVideoSampling(&m_CMVideoSampling);
    m_Width = m_Height = 0;
    return true;
}

void CameraCaptureController::Start()
{
    if (m_CaptureSession)
        m_CaptureSession->StartRunning();
}

void CameraCaptureController::Pause()
{
    if (m_CaptureSession)
        m_CaptureSession->StopRunning();
}

void CameraCaptureController::Stop()
{
    if (m_CaptureSession)
    {
        m_CaptureSession->StopRunning();
        m_CaptureSession->RemoveInput(m_CaptureInput);
        m_CaptureSession->RemoveOutput(m_CaptureOutput);
    }
    // m_UserData stays, since OrvexStopCameraCapture reads it after this.
    m_CaptureDevice = nullptr;
    m_CaptureSession = nullptr;
    m_CaptureInput = nullptr;
    m_CaptureOutput = nullptr;
    UninitializeVideoSampling(&m_CMVideoSampling);
}

const char* CameraCaptureController::PickPresetFromWidth(int width, int)
{
    const PresetEntry* table = PresetTable();
    // Far enough below the table that the first settable preset wins at ordinary widths. For 1000
    // the distances are 648, 360, 280 and 920, so 1280x720 is picked if the session can set it;
    // for 960 the entries 640 and 1280 tie at 320 and the strict comparison keeps 640.
    int64_t bestWidth = -10000;
    const char* best = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        const int64_t distance = std::llabs(int64_t(width) - table[i].width);
        if (distance < std::llabs(int64_t(width) - bestWidth) && m_CaptureSession &&
            m_CaptureSession->CanSetSessionPreset(table[i].preset))
        {
            bestWidth = table[i].width;
            best = table[i].preset;
        }
    }
    if (best)
        return best;
    HostRaiseAssertion("Cannot pick capture preset", __FILE__, __LINE__);
    return kHostAVCaptureSessionPresetHigh;
}

const HostFrameRateRange* CameraCaptureController::PickFrameRateRange(float fps)
{
    if (!m_CaptureDevice || !m_CaptureDevice->RespondsToActiveFormat() || !m_CaptureDevice->ActiveFormat())
        return nullptr;
    const HostFrameRateRange* best = nullptr;
    double bestDifference = std::numeric_limits<double>::infinity();
    for (const HostFrameRateRange& range : m_CaptureDevice->ActiveFormat()->videoSupportedFrameRateRanges)
    {
        // Clamping gives the nearest rate the range can run, so the difference is 0 inside it.
        // Asking 60 of ranges up to 30 and up to 60 gives 30 and 0, and the second wins.
        const double clamped = std::fmin(std::fmax(double(fps), range.minFrameRate), range.maxFrameRate);
        const double difference = std::fabs(double(fps) - clamped);
        if (difference < bestDifference)
        {
            bestDifference = difference;
            best = &range;
        }
    }
    if (!best)
        HostRaiseAssertion("Cannot pick frame rate range", __FILE__, __LINE__);
    return best;
}

void CameraCaptureController::CaptureOutputDidOutputSampleBuffer(HostCaptureVideoDataOutput*, HostSampleBuffer* sample)
{
    int width = 0, height = 0;
    const uintptr_t texture = SampleVideoBuffer(&m_CMVideoSampling, sample, &width, &height);
    m_Width = uint64_t(width);
    m_Height = uint64_t(height);
    // A frame without a texture is still reported, with a null pointer.
    OrvexDidCaptureCameraFrame(reinterpret_cast<void*>(texture), m_UserData);
}

CameraCaptureController* OrvexStartCameraCapture(int width, int height, float fps, CameraCaptureRecord* record)
{
    auto capture = std::make_unique<CameraCaptureController>();
    capture->SetUserData(record);
    // On failure the unique_ptr deletes the controller; after the release below the caller owns
    // it.
    if (!capture->InitCapture(HostCaptureDevice::DefaultDeviceWithMediaType(kHostAVMediaTypeVideo), width, height, fps))
        return nullptr;
    capture->Start();
    return capture.release();
}

void OrvexPauseCameraCapture(CameraCaptureController* capture)
{
    if (capture)
        capture->Pause();
}

void OrvexResumeCameraCapture(CameraCaptureController* capture)
{
    if (capture)
        capture->Start();
}

void OrvexStopCameraCapture(CameraCaptureController* capture)
{
    if (!capture)
        return;
    capture->Stop();
    ForgetCameraCaptureTexture(capture->UserData());
    delete capture;
}
