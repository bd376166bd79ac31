#pragma once
// Frames of one capture device as native textures for an engine camera record: a capture
// session asks for BGRA frames at a preset near the requested width and a frame rate range
// near the requested rate, and each frame that reaches the main queue goes through the same
// video sampling as the video player's, then to the record. Main thread only.
#include <cstdint>
#include <memory>

#include "Classes/Orvex/CMVideoSampling.h"
#include "Platform/Host/HostCapture.h"

struct CameraCaptureRecord;

enum CaptureMediaKind : int
{
    kCaptureMediaVideo = 1,
    kCaptureMediaAudio = 2,
};
enum CaptureAuthorization : int
{
    kCaptureAuthorizationNotDetermined = 0,
    kCaptureAuthorizationAuthorized = 1,
    kCaptureAuthorizationDenied = 2, ///< also restricted, and any other media kind
};
/// Authorized on systems without the query.
int GetCaptureAuthorizationStatus(int mediaKind);

class CameraCaptureController : public HostCaptureVideoDataOutputSampleBufferDelegate
{
public:
    CameraCaptureController() = default;
    ~CameraCaptureController() override;
    CameraCaptureController(const CameraCaptureController&) = delete;
    CameraCaptureController& operator=(const CameraCaptureController&) = delete;

    /// The session configured but not running; false (nothing made) when video capture is
    /// denied or restricted, or the device gives no input.
    bool InitCapture(HostCaptureDevice* device, int width, int height, float fps);
    void Start();
    void Pause();
    /// Tears the session down and releases every texture and the cache.
    void Stop();

    /// Only the width counts; the nearest preset the session can set, the smaller on ties.
    const char* PickPresetFromWidth(int width, int height);
    /// The range of the device's active format nearest fps, the first on ties; null without
    /// one.
    const HostFrameRateRange* PickFrameRateRange(float fps);

    void CaptureOutputDidOutputSampleBuffer(HostCaptureVideoDataOutput* output, HostSampleBuffer* sample) override;

    HostCaptureDevice* CaptureDevice() const { return m_CaptureDevice; }
    void SetCaptureDevice(HostCaptureDevice* device) { m_CaptureDevice = device; }
    const std::shared_ptr<HostCaptureSession>& CaptureSession() const { return m_CaptureSession; }
    void SetCaptureSession(std::shared_ptr<HostCaptureSession> s) { m_CaptureSession = std::move(s); }
    const std::shared_ptr<HostCaptureDeviceInput>& CaptureInput() const { return m_CaptureInput; }
    void SetCaptureInput(std::shared_ptr<HostCaptureDeviceInput> i) { m_CaptureInput = std::move(i); }
    const std::shared_ptr<HostCaptureVideoDataOutput>& CaptureOutput() const { return m_CaptureOutput; }
    void SetCaptureOutput(std::shared_ptr<HostCaptureVideoDataOutput> o) { m_CaptureOutput = std::move(o); }

    CameraCaptureRecord* UserData() const { return m_UserData; }
    void SetUserData(CameraCaptureRecord* record) { m_UserData = record; }
    const CMVideoSampling& VideoSampling() const { return m_CMVideoSampling; }
    uint64_t Width() const { return m_Width; }
    uint64_t Height() const { return m_Height; }

private:
    HostCaptureDevice* m_CaptureDevice = nullptr;
    std::shared_ptr<HostCaptureSession> m_CaptureSession;
    std::shared_ptr<HostCaptureDeviceInput> m_CaptureInput;
    std::shared_ptr<HostCaptureVideoDataOutput> m_CaptureOutput;
    CMVideoSampling m_CMVideoSampling;
    CameraCaptureRecord* m_UserData = nullptr;
    uint64_t m_Width = 0, m_Height = 0;
};

/// A running capture of the default camera into record (which InitCameraCaptureRecord gave
/// a texture ID); null when it cannot start.
CameraCaptureController* OrvexStartCameraCapture(int width, int height, float fps, CameraCaptureRecord* record);
void OrvexPauseCameraCapture(CameraCaptureController* capture);
void OrvexResumeCameraCapture(CameraCaptureController* capture);
/// Stops the capture, unregisters the record's texture and deletes the controller.
void OrvexStopCameraCapture(CameraCaptureController* capture);
