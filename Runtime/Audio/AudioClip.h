#pragma once
// The audio asset: a named object whose samples live in a region of a sound-bank resource
// file. SampleClip (271) holds the settings, the sound handle and the run-time load state;
// AudioClip (83) adds the serialized layout and the loading. Clips that preload get their
// kit sound while they load (made on the loading thread, integrated on the main thread);
// the others when a source first plays them. Legacy clips fed from a download, a movie or
// script callbacks are not made by anything in this system: they are not built.
#include <cstdint>
#include <string>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/NamedObject.h"

/// The "m_Resource" field: a StreamedResource in its stored form.
struct StreamedResourceTransfer
{
    StreamedResource& resource;
    static const char* GetTypeString() { return "StreamedResource"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        std::string source(resource.m_Source.c_str());
        transfer.Transfer(source, "m_Source");
        transfer.Align();
        transfer.Transfer(resource.m_Offset, "m_Offset");
        transfer.Transfer(resource.m_Size, "m_Size");
        if (transfer.IsReading())
            resource.m_Source.assign(source.c_str());
    }
};

class SampleClip : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)

    enum LoadType : int
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    ORVEX_DECLARE_SERIALIZE_WITH()

    /// 0 with audio disabled, else the handle's state.
    virtual int GetLoadState() const;

    SoundHandle& GetSoundHandle() { return m_Sound; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    ListNode<SampleClip>& GetModifiedClipNode() { return m_ModifiedClipNode; }
    bool IsAudioDataLoaded() const { return m_AudioDataLoaded; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    bool IsTrackerFormat() const { return m_IsTrackerFormat; }
    bool GetLegacy3D() const { return m_Legacy3D; }
    int GetLoadType() const { return m_LoadType; }
    int GetChannels() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    int GetSubsoundIndex() const { return m_SubsoundIndex; }
    int GetCompressionFormat() const { return m_CompressionFormat; }
    const StreamedResource& GetResource() const { return m_Resource; }

    // For the tools that write clips and for tests.
    void SetLoadType(int type) { m_LoadType = type; }
    void SetFormat(int channels, int frequency, int bitsPerSample, float seconds);
    void SetTrackerFormat(bool tracker) { m_IsTrackerFormat = tracker; }
    void SetSubsoundIndex(int index) { m_SubsoundIndex = index; }
    void SetPreloadAudioData(bool preload) { m_PreloadAudioData = preload; }
    void SetLoadInBackground(bool background) { m_LoadInBackground = background; }
    void SetLegacy3D(bool legacy) { m_Legacy3D = legacy; }
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }
    void SetCompressionFormat(int format) { m_CompressionFormat = format; }

protected:
    int m_LoadType = kDecompressOnLoad;
    int m_Channels = 1;
    int m_Frequency = 48000;
    int m_BitsPerSample = 16;
    float m_Length = 0;
    bool m_IsTrackerFormat = false;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;

    SoundHandle m_Sound;
    bool m_AudioDataLoaded = false;
    ListNode<SampleClip> m_ModifiedClipNode{this};
};

class AudioClip : public SampleClip
{
    ORVEX_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)

    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void AwakeAfterLoadThreaded() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    FMOD_MODE CalculateFMODMode() const;
    /// 2 (every channel needs its own kit sound) for streams and tracker clips of load type 1.
    uint32_t CalculateSoundFlags() const;
    bool LoadAudioData();
    bool UnloadAudioData();
    /// A channel on the clip's sound, made paused; a start time (DSP ticks) other than 0
    /// becomes its start delay.
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    float GetLength() const;
    void ReloadFromDisk();
    bool ReloadSound();
    /// Whether the sound exists and has loaded.
    bool IsSoundReady() const;
    /// Legacy clips are not built: there is never a byte queue to read from.
    bool GetQueuedAudioData(void** destination, unsigned int size);

private:
    SoundHandle CreateSoundFromResource();
    SoundHandle::Instance* m_PreparedInstance = nullptr;
};

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    StreamedResourceTransfer resource{m_Resource};
    transfer.Transfer(resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

/// The kit's sound type of a lower-case extension; 0 for anything else.
int GetFormatFromExtension(const std::string& extension);
/// The type is neither 0 nor Vorbis.
bool IsFormatSupported(const std::string& extension);

void RegisterClass_SampleClip();
void RegisterClass_AudioClip();
