#pragma once
// The OpenGL ES device on the executable's Mesa context, for fixtures that draw: the shell's
// side, fresh caps, the device made by its factory as the current one, and the display's colour
// and depth buffers as the shell hands them over; a target of its own with a depth buffer, read
// back as pixels. Mixed into a fixture beside its GoogleTest base.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/Color.h"

class MesaGLESDevice
{
protected:
    /// Fails the calling test fatally without GL or a device: call it in ASSERT_NO_FATAL_FAILURE.
    void StartDevice(int level, int width, int height)
    {
        m_Width = width;
        m_Height = height;
        GLContext* context = AcquireSharedGLTestContext();
        ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
        m_Shell = std::make_unique<TestShellGLES>(context);
        InitializeGraphicsCaps();
        device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(level));
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        backColor = device->CreateRenderColorSurface(TextureID(), width, height, 1, 1, kTexDim2D, 0, 0);
        backDepth = device->CreateRenderDepthSurface(TextureID(), width, height, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(backColor, backDepth);
    }
    /// Destroys what the fixture kept, then undoes as much as StartDevice got through.
    void StopDevice()
    {
        if (device)
        {
            for (GpuProgram* program : m_Programs)
                device->DestroyGpuProgram(program);
            m_Programs.clear();
            for (GfxBuffer* buffer : m_Buffers)
                device->DeleteBuffer(buffer);
            m_Buffers.clear();
            if (target)
            {
                device->DestroyRenderSurface(&target);
                device->DestroyRenderSurface(&targetDepth);
            }
            device->DestroyRenderSurface(&backColor);
            device->DestroyRenderSurface(&backDepth);
            DestroyRealGfxDevice();
            device = nullptr;
        }
        SetGfxDevice(nullptr);
        InitializeGraphicsCaps();
        m_Shell.reset();
    }

    /// A buffer holding the bytes, deleted by StopDevice.
    GfxBuffer* MakeBuffer(bool index, const void* data, uint32_t size)
    {
        GfxBuffer* buffer = index ? device->CreateIndexBuffer() : device->CreateVertexBuffer();
        device->UpdateBuffer(buffer, kGfxBufferModeImmutable, 0, size, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    /// The program, for StopDevice to destroy.
    GpuProgram* KeepProgram(GpuProgram* program)
    {
        m_Programs.push_back(program);
        return program;
    }

    /// One colour surface with a depth surface or none, on no cube face.
    static GfxRenderTargetSetup OneTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
    {
        GfxRenderTargetSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = -1;
        return setup;
    }
    /// A target of the back buffer's size with its own depth buffer, bound in a new frame.
    void BeginFrameOnTarget(TextureID id)
    {
        target = device->CreateRenderColorSurface(id, m_Width, m_Height, 1, 1, kTexDim2D, 0, 0);
        targetDepth = device->CreateRenderDepthSurface(TextureID(), m_Width, m_Height, 1, kTexDim2D, 2, 0);
        device->BeginFrame();
        device->SetRenderTargets(OneTarget(target, targetDepth));
        device->SetViewport({0, 0, m_Width, m_Height});
    }

    /// The active target, RGBA rows from the bottom.
    std::vector<uint8_t> ReadPixels()
    {
        ImageBuffer image(m_Width, m_Height, kTexFormatRGBA32);
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, m_Width, m_Height, 0, 0));
        std::vector<uint8_t> pixels(size_t(m_Width) * m_Height * 4);
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(&pixels[size_t(y) * m_Width * 4], image.GetRowPtr(y), size_t(m_Width) * 4);
        return pixels;
    }
    /// Red, green and blue of one read-back pixel, each within tolerance.
    void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const ColorRGBA32& expected, const char* what,
                     int tolerance = 0) const
    {
        const uint8_t* p = &pixels[(size_t(y) * m_Width + x) * 4];
        EXPECT_NEAR(p[0], expected.r, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(p[1], expected.g, tolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(p[2], expected.b, tolerance) << what << " at " << x << "," << y;
    }

    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* backColor = nullptr;
    RenderSurfaceBase* backDepth = nullptr;
    RenderSurfaceBase* target = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;

private:
    std::unique_ptr<TestShellGLES> m_Shell;
    std::vector<GpuProgram*> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
    int m_Width = 0, m_Height = 0;
};
