/*
 * Lets tests observe what mesh code asks of the graphics device. The device notes calls in public
 * members and passes buffer work on to the null device, while the fixture installs it for each
 * test and afterwards restores the global device and caps mask.
 */
#pragma once
// The null device as the main-thread device for the mesh tests, recording the layouts it
// is asked to declare, with the caps' default-channel mask set per test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class DeclarationRecordingDevice : public GfxDeviceNull
{
public:
    // Running this here and not leaving it to the base keeps the overrides and recording members
    // alive for any buffer deletion it causes.
    ~DeclarationRecordingDevice() override { DestroyImmediateAndScratchBuffers(); }
    // Nothing is cached, so each call adds an entry to both lists. The returned pointer stays
    // valid until the device is destroyed, as growing the vector moves only the owning pointers.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        requested.push_back(layout);
        declarations.emplace_back(new VertexDeclaration{layout});
        return declarations.back().get();
    }
    struct Update
    {
        GfxBuffer* buffer;
        GfxBufferMode usage;
        int hint;
        uint32_t size;
        bool sourceStaysValid;
    };
    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, int modeWord, uint32_t size, const void* data,
                      bool sourceStaysValid = false) override
    {
        updates.push_back(Update{buffer, mode, modeWord, size, sourceStaysValid});
        GfxDeviceNull::UpdateBuffer(buffer, mode, modeWord, size, data, sourceStaysValid);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Null is forwarded but not counted.
        deleted += buffer != nullptr;
        GfxDeviceNull::DeleteBuffer(buffer);
    }
    void ReleaseSharedMeshData(ThreadSharedObject* data) override
    {
        ++sharedDataReleases;
        GfxDeviceNull::ReleaseSharedMeshData(data);
    }
    /// The 16-bit contents of an index buffer.
    static std::vector<uint16_t> Indices(const GfxBuffer* buffer)
    {
        // The size is in bytes, so 12 bytes give 6 indices.
        const uint16_t* data = reinterpret_cast<const uint16_t*>(GetBufferData(buffer));
        return std::vector<uint16_t>(data, data + buffer->GetBufferSize() / 2);
    }

    void SetBufferName(GfxBuffer* buffer, const char* name) override { names[buffer] = name; }
    std::string GetBufferName(GfxBuffer* buffer) const
    {
        auto found = names.find(buffer);
        return found == names.end() ? std::string() : found->second;
    }

    // Entries outlive their buffers, because DeleteBuffer does not erase them.
    std::map<GfxBuffer*, std::string> names;
    std::vector<Update> updates;
    int deleted = 0;
    int sharedDataReleases = 0;

    std::vector<VertexChannelsLayout> requested;
    std::vector<std::unique_ptr<VertexDeclaration>> declarations;
};

class MeshDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both values are global and must be read before a test changes them.
        m_SavedMask = GetGraphicsCaps().defaultChannelMask;
        m_Previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The previous device goes back before `m_Device` is destroyed with the fixture.
        SetGfxDevice(m_Previous);
        GetGraphicsCaps().defaultChannelMask = m_SavedMask;
    }

    DeclarationRecordingDevice m_Device;

private:
    GfxDevice* m_Previous = nullptr;
    int32_t m_SavedMask = 0;
};
