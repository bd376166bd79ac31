#pragma once
// The null device as the main-thread device for the mesh tests, recording the layouts it
// is asked to declare, with the caps' default-channel mask set per test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class DeclarationRecordingDevice : public GfxDeviceNull
{
public:
    ~DeclarationRecordingDevice() override { DestroyImmediateAndScratchBuffers(); }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        requested.push_back(layout);
        declarations.emplace_back(new VertexDeclaration{layout});
        return declarations.back().get();
    }

    std::vector<VertexChannelsLayout> requested;
    std::vector<std::unique_ptr<VertexDeclaration>> declarations;
};

class MeshDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMask = GetGraphicsCaps().defaultChannelMask;
        m_Previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(m_Previous);
        GetGraphicsCaps().defaultChannelMask = m_SavedMask;
    }

    DeclarationRecordingDevice m_Device;

private:
    GfxDevice* m_Previous = nullptr;
    int32_t m_SavedMask = 0;
};
