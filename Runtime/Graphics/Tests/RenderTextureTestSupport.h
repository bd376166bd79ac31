/*
 * Lets render-texture code run without a GPU and leaves a record that tests can check.
 * RenderTextureDevice notes surface creations, resolves and grabs in call order, and
 * RenderTextureTest installs it as the current device for the length of one test. Class start-up
 * happens once per suite, while device, capabilities, render manager and, if needed, the job
 * system are set per test and put back afterwards. Tests describe textures with MakeTexture and
 * then call Create or SetActive, which is when surfaces reach the device's lists.
 */
#pragma once
// Render textures over a recording device with a back buffer, capabilities that allow
// render textures (masks of 1, 2 and 4 samples) and the render-texture class started as
// the player starts it; cameras on GameObjects for the camera-relative cases.
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"

#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/ProducedObjectsTest.h"

class RenderTextureDevice : public RecordingGfxDevice
{
public:
    // One entry per creation call, colour and depth in the same list, so tests can check the order
    // as well as the values. The format field holds the depth format when color is false.
    struct Surface
    {
        bool color;
        int textureID, width, height, samples, format;
        uint32_t flags;
    };

    RenderSurfaceBase* CreateRenderColorSurface(TextureID id, int width, int height, int samples, int depth,
                                                TextureDimension dim, int format, uint32_t flags) override
    {
        surfaces.push_back({true, id.m_ID, width, height, samples, format, flags});
        // Calls the GfxDevice version directly, so the surface returned is the one the base device
        // makes.
        return GfxDevice::CreateRenderColorSurface(id, width, height, samples, depth, dim, format, flags);
    }
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID id, int width, int height, int samples, TextureDimension dim,
                                                int depthFormat, uint32_t flags) override
    {
        surfaces.push_back({false, id.m_ID, width, height, samples, depthFormat, flags});
        return GfxDevice::CreateRenderDepthSurface(id, width, height, samples, dim, depthFormat, flags);
    }
    // Both sides must fit: with maxTargetSize at 2048, 4096x4096 is refused and 2048x2048 passes.
    // The single size 300x200 can be refused on request, to stand for a size that fails although
    // it is small.
    bool IsRenderTargetConfigValid(int width, int height) const override
    {
        return width <= maxTargetSize && height <= maxTargetSize && !(width == 300 && height == 200 && rejectOdd);
    }
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override
    {
        resolves.push_back(destination);
        RecordingGfxDevice::ResolveColorSurface(source, destination);
    }
    // Nothing is copied. The rectangle is kept as it arrives, after RenderTexture has clipped it.
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int x, int y, int width, int height) override
    {
        grabs.push_back({x, y, width, height});
    }

    std::vector<Surface> surfaces;
    std::vector<RenderSurfaceBase*> resolves;
    std::vector<RectInt> grabs;
    int maxTargetSize = 4096;
    bool rejectOdd = false;
};

class RenderTextureTest : public ProducedObjectsTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeObjectStatics();
        // RenderTexture stands for all four classes here: if it is registered, the others are
        // taken to be as well.
        if (!Object::GetClassRTTI(ClassID(RenderTexture)))
        {
            RegisterClass_GameObject();
            RegisterClass_Transform();
            RegisterClass_Camera();
            RegisterClass_RenderTexture();
            Object::BuildDerivationTable();
        }
        // Several suites share this fixture and each runs this function, but these steps must
        // happen once per process. The texture classes below are started for every suite, as
        // TearDownTestSuite stops them again.
        static bool s_Started = false;
        if (!s_Started)
        {
            s_Started = true;
            if (!GetMessageHandlerPtr())
                MessageHandler::Initialize();
            InitializeClass_Camera();
            GetMessageHandler().ResolveCallbacks();
            InitializeClass_GameObject();
        }
        InitializeClass_Texture();
        InitializeClass_RenderTexture();
    }
    static void TearDownTestSuite()
    {
        CleanupClass_RenderTexture();
        CleanupClass_Texture();
    }
    void SetUp() override
    {
        // Copied before anything is changed, since the tests alter the global capabilities freely
        // and TearDown writes this copy back.
        m_Caps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderTextures = true;
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        caps.hasRenderToCubemap = true;
        caps.hasDepthTextures = true;
        caps.hasMultiSampleRenderTextures = true;
        caps.usesOpenGLClipSpace = false;
        // Bit n stands for n samples: 1 << 1, 1 << 2 and 1 << 4 allow 1, 2 and 4. A request for 8
        // would need bit 8, which is not set.
        for (uint16_t& mask : caps.supportsRenderTextureFormat)
            mask = 2 | 4 | 16;
        m_Previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        RenderSurfaceBase color{}, depth{};
        color.width = depth.width = 640;
        color.height = depth.height = 480;
        color.colorSurface = 1;
        device.SetBackBufferColorDepthSurface(&color, &depth);
        RenderTexture::SetActive(nullptr);
        CreateRenderManager();
        // Rendering a camera culls it on the job queue.
        if (!GetJobQueue())
        {
            CreateJobSystem(1);
            // Remembered so that TearDown destroys only a job system made here and not one that
            // was already running.
            m_OwnsJobs = true;
        }
    }
    // Textures and cameras are destroyed while this device is still installed, because releasing
    // them calls into it. The device is a member of the fixture, so the global pointers must be
    // reset before the fixture itself goes.
    void TearDown() override
    {
        if (m_OwnsJobs)
            DestroyJobSystem();
        m_OwnsJobs = false;
        RenderTexture::SetActive(nullptr);
        GetRenderTexturePool().Cleanup();
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        ProducedObjectsTest::TearDown();
        DestroyRenderManager();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(m_Previous);
        GetGraphicsCaps() = m_Caps;
    }

    /// A described, awoken texture.
    RenderTexture& MakeTexture(int width, int height, int colorFormat = 0, int depthFormat = 2, int samples = 1)
    {
        // The setters come before AwakeAfterLoad, and no surface exists yet when this returns.
        // Once a texture is created its setters refuse.
        RenderTexture& texture = Make<RenderTexture>();
        texture.Reset();
        texture.SetWidth(width);
        texture.SetHeight(height);
        texture.SetColorFormat(colorFormat);
        texture.SetDepthFormat(depthFormat);
        texture.SetAntiAliasing(samples);
        texture.AwakeAfterLoad(4);
        return texture;
    }

    /// An active camera in the render manager whose target is a surface of the given size,
    /// made the manager's current camera by one render pass.
    Camera& MakeCurrentCamera(int width, int height, const Rectf& normalizedViewport = Rectf(0, 0, 1, 1))
    {
        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform =
            static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        auto* camera = static_cast<Camera*>(Object::Produce(ClassID(Camera), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(camera);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        gameObject->Activate();
        // TearDown destroys the object, and its components with it.
        m_Made.push_back(gameObject);
        m_CameraSurface.width = width;
        m_CameraSurface.height = height;
        // The surface is a fixture member, so the pointer handed to the camera stays valid for the
        // whole test. A second call resizes this same surface.
        RenderSurfaceBase* color = &m_CameraSurface;
        camera->SetTargetSurfaces(nullptr, 1, &color, nullptr, nullptr);
        camera->SetNormalizedViewportRect(normalizedViewport);
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(GetRenderManager().GetCurrentCamera(), camera);
        return *camera;
    }

    RenderTextureDevice device;

private:
    bool m_OwnsJobs = false;
    GraphicsCaps m_Caps;
    GfxDevice* m_Previous = nullptr;
    RenderSurfaceBase m_CameraSurface{};
    std::vector<GameObject*> m_Made;
};
