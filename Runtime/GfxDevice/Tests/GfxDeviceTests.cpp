/*
 * Pins down what the device base class does by itself, mostly through a recording device that
 * lists the platform calls reaching it, so a test can tell work done in the base from work passed
 * on. The first test guards the order of the virtual table against the numbered operation list.
 * Others cover ID counters, the main and real device registry, surfaces, scratch buffers and
 * cached state, and the last ones cover free functions. Tests that register a device or change
 * hooks must undo it, since both are global.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceOperations.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// In the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte offset of its
// virtual-table slot, and the two destructors take slots 0 and 1.
template <typename F>
long VirtualSlot(F member)
{
    // Stops the build where a member pointer is not two words, as the decoding below would then
    // read the wrong thing. Only the first word is used.
    static_assert(sizeof(member) == 2 * sizeof(void*));
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    // A non-virtual member holds its function address here, which is taken to be even; the added 1
    // is what marks a virtual one.
    if ((words[0] & 1) == 0)
        return -1; // not virtual
    // With 8-byte pointers a word of 17 gives (17 - 1) / 8 = slot 2, the first one after the two
    // destructors.
    return long((words[0] - 1) / sizeof(void*));
}

struct SlotRow
{
    int number;
    const char* name;
    long slot;
};

// The operation list is expanded into one row per entry. C++ gives no pointer to a destructor, so
// those rows simply repeat their number as the slot; the slots of the operations are measured.
const SlotRow kSlots[] = {
#define GFX_DEVICE_DESTRUCTOR(number, name) {number, #name, number},
#define GFX_DEVICE_OPERATION(number, name, base) {number, #name, VirtualSlot(&GfxDevice::name)},
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_DEVICE_OPERATION
};
} // namespace

TEST(GfxDevice, EveryOperationSitsInTheSlotOfItsNumber)
{
    // Without this check an entry dropped from the list would go unnoticed, since the loop visits
    // only the rows that exist.
    ASSERT_EQ(int(sizeof(kSlots) / sizeof(kSlots[0])), kGfxDeviceOperationCount);
    for (const SlotRow& row : kSlots)
        EXPECT_EQ(row.slot, row.number) << row.name;
    // These two come after the slots inherited from GfxDevice, so a virtual function added to the
    // base would shift them.
    EXPECT_EQ(VirtualSlot(&GfxThreadableDevice::SetRenderingFromWorkerThread), 199);
    EXPECT_EQ(VirtualSlot(&GfxThreadableDevice::SetShadersThreadable), 200);
}

TEST(GfxDevice, TextureAndComputeIDsCountUpAndAreNeverReused)
{
    RecordingGfxDevice device;
    // Textures and compute buffers count separately: the first texture ID is 11, the first compute
    // buffer ID is 1.
    EXPECT_EQ(device.CreateTextureID().m_ID, 11);
    const TextureID second = device.CreateTextureID();
    EXPECT_EQ(second.m_ID, 12);
    // Freeing 12 does not hand it out again; the next ID is 13.
    device.FreeTextureID(second);
    EXPECT_EQ(device.CreateTextureID().m_ID, 13);
    const ComputeBufferID first = device.CreateComputeBufferID();
    EXPECT_EQ(first.m_ID, 1);
    device.FreeComputeBufferID(first);
    EXPECT_EQ(device.CreateComputeBufferID().m_ID, 2);

    // Sized before the threads start, so the references they hold stay valid. Each thread fills
    // its own vector, which leaves the device's counter as the only thing they compete for.
    std::vector<std::vector<int>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& ids : perThread)
        threads.emplace_back([&device, &ids] {
            for (int i = 0; i < 10000; ++i)
                ids.push_back(device.CreateTextureID().m_ID);
        });
    for (std::thread& t : threads)
        t.join();
    std::set<int> all;
    for (const auto& ids : perThread)
        all.insert(ids.begin(), ids.end());
    // Four threads of 10000 IDs each; a number given out twice would make the set smaller.
    EXPECT_EQ(all.size(), 40000u);
}

TEST(GfxDevice, RegistryWithoutARealDeviceAnswersTheMainDevice)
{
    RecordingGfxDevice device;
    // Relies on earlier tests having cleared the main device.
    EXPECT_FALSE(IsGfxDevice());
    SetGfxDevice(&device);
    EXPECT_TRUE(IsGfxDevice());
    EXPECT_EQ(&GetRealGfxDevice(), &device);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    bool otherThreadOwns = false;
    // With only a main device registered, another thread is told that it owns the device too.
    // Joining before the read makes a plain bool enough.
    std::thread([&] { otherThreadOwns = IsRealGfxDeviceThreadOwner(); }).join();
    EXPECT_TRUE(otherThreadOwns);

    // Made on the heap because DestroyRealGfxDevice deletes it, unlike the main device, which
    // lives on the stack.
    auto* real = NewGfxDevice<RecordingGfxDevice>();
    SetRealGfxDevice(real);
    EXPECT_EQ(&GetRealGfxDevice(), real);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    // Once a real device is set, ownership belongs to the thread that set it.
    std::thread([&] { otherThreadOwns = IsRealGfxDeviceThreadOwner(); }).join();
    EXPECT_FALSE(otherThreadOwns);
    DestroyRealGfxDevice();
    // With the real device gone, the lookup falls back to the main device.
    EXPECT_EQ(GetRealGfxDeviceUnchecked(), &device);
    // The registry must let go of the pointer before the stack device is destroyed.
    SetGfxDevice(nullptr);
}

TEST(GfxDevice, RenderSurfacesComeFromTheBaseAndBackBuffersStay)
{
    RecordingGfxDevice device;
    RenderSurfaceBase* null = nullptr;
    // A null surface is accepted and does not reach the platform.
    device.DestroyRenderSurface(&null);
    EXPECT_EQ(null, nullptr);
    EXPECT_EQ(device.Count("DestroyRenderSurfacePlatform"), 0);

    RenderSurfaceBase* color = device.CreateRenderColorSurface(TextureID(5), 32, 16, 2, 1, kTexDim2D, 0, 0);
    EXPECT_EQ(color->width, 32);
    EXPECT_EQ(color->samples, 2);
    EXPECT_EQ(color->colorSurface, 1);
    EXPECT_EQ(color->flags & kSurfaceCreateNoPlatformObject, 0u);

    // The device's back buffer is an object apart from color: destroying it is refused and leaves
    // the caller's pointer set, while color can still be destroyed as usual afterwards.
    device.SetBackBufferColorDepthSurface(color, nullptr);
    RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface();
    ASSERT_NE(backBuffer, nullptr);
    EXPECT_EQ(backBuffer->backBuffer, 1);
    device.DestroyRenderSurface(&backBuffer);
    EXPECT_EQ(backBuffer, device.GetBackBufferColorSurface());
    EXPECT_EQ(device.Count("DestroyRenderSurfacePlatform"), 0);

    device.DestroyRenderSurface(&color);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(device.Count("DestroyRenderSurfacePlatform"), 1);

    // When the platform part fails, a surface is still returned, carrying the flag that says it
    // has no platform object.
    device.platformSucceeds = false;
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID(), 8, 8, 1, kTexDim2D, 2, 0);
    EXPECT_EQ(depth->depth, 1);
    EXPECT_NE(depth->flags & kSurfaceCreateNoPlatformObject, 0u);
    device.DestroyRenderSurface(&depth);
    // DestroyRenderSurface leaves back buffers alone, so this one is released explicitly.
    device.DeallocRenderSurface(device.GetBackBufferColorSurface());
}

TEST(GfxDevice, ScratchBuffersGrowToPowersOfTwo)
{
    RecordingGfxDevice device;
    uint32_t stride = 0;
    // Three vertices round up to four, and 4 * 8 bytes of stride gives the 32 bytes uploaded.
    GfxBuffer* buffer = device.GetScratchVertexBuffer(1, 3, stride);
    EXPECT_EQ(stride, 8u);
    ASSERT_EQ(device.updates.size(), 1u);
    EXPECT_EQ(device.updates[0].size, 32u);
    const std::vector<int32_t> four(device.updates[0].words);
    // Each vertex is the same pair of words, so the contents are checked two at a time.
    for (size_t i = 0; i < four.size(); i += 2)
    {
        EXPECT_EQ(four[i], 0xFF0000);
        EXPECT_EQ(four[i + 1], 255);
    }
    // Three and four vertices both fit the room for four, so nothing is uploaded again.
    EXPECT_EQ(device.GetScratchVertexBuffer(1, 3, stride), buffer);
    EXPECT_EQ(device.GetScratchVertexBuffer(1, 4, stride), buffer);
    EXPECT_EQ(device.updates.size(), 1u);
    // Five vertices round up to eight: 8 * 8 = 64 bytes.
    device.GetScratchVertexBuffer(1, 5, stride);
    ASSERT_EQ(device.updates.size(), 2u);
    EXPECT_EQ(device.updates[1].size, 64u);

    // A count of 0 still yields room for one vertex. The other first argument selects a second
    // buffer with its own fill, and the creation count of 2 shows that growing the first one
    // reused its buffer object.
    device.GetScratchVertexBuffer(0, 0, stride);
    ASSERT_EQ(device.updates.size(), 3u);
    EXPECT_EQ(device.updates[2].words, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(device.GetBufferCount(kGfxBufferTargetVertex), 2);
    EXPECT_EQ(device.Count("CreateVertexBuffer"), 2);
}

TEST(GfxDevice, BaseOperationsForwardAsDocumented)
{
    RecordingGfxDevice device;
    // Type 4 turns the odd negative scale on and type 3 turns it off; in both cases the matrix is
    // set first.
    device.SetWorldMatrixAndType(Matrix4x4f(), TransformType(4));
    device.SetWorldMatrixAndType(Matrix4x4f(), TransformType(3));
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetWorldMatrix", "SetOddNegativeScale(true)", "SetWorldMatrix",
                                                       "SetOddNegativeScale(false)"}));

    device.calls.clear();
    device.PresentFrame();
    int userData = 0;
    // The base runs the callback before returning and passes nothing to the platform, as the call
    // list below shows.
    device.InvokeExternalCallback([](void* p) { *static_cast<int*>(p) = 7; }, &userData);
    EXPECT_EQ(userData, 7);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"PresentFramePlatform"}));

    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    // The limit itself is allowed, and one pixel more in either direction is refused.
    EXPECT_TRUE(device.IsRenderTargetConfigValid(maxSize, maxSize));
    EXPECT_FALSE(device.IsRenderTargetConfigValid(maxSize + 1, 1));
    EXPECT_FALSE(device.IsRenderTargetConfigValid(1, maxSize + 1));

    // Start at 0 so that the 1 in both entries is known to come from the call.
    int32_t tile[2] = {0, 0};
    device.CreateSparseTexture(TextureID(1), 4, 4, 0, 1, 0, tile);
    EXPECT_EQ(tile[0], 1);
    EXPECT_EQ(tile[1], 1);
    EXPECT_EQ(device.GetDefaultRTFormat(), 0);
    EXPECT_EQ(device.GetDefaultHDRRTFormat(), 2);
    EXPECT_EQ(device.ReservedFlagQuery(), 1);
    EXPECT_EQ(device.ReservedZeroQuery(), 0);
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_FALSE(device.HasRandomWriteTargets());

    RenderSurfaceBase target = {};
    target.width = 40;
    target.height = 30;
    // The current size is read from the active colour surface, here a plain struct on the stack.
    device.activeColor = &target;
    EXPECT_EQ(device.GetCurrentTargetWidth(), 40);
    EXPECT_EQ(device.GetCurrentTargetHeight(), 30);
}

TEST(GfxDevice, InvalidateStateForgetsCullingAndImmediateAttributes)
{
    RecordingGfxDevice device;
    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
    device.ImmediateTexCoord(3, 1.0f, 2.0f, 3.0f);
    device.InvalidateState();
    const ImmediateModeState& state = *device.GetImmediateModeState();
    // Colour goes back to 1 in the checked components, whereas texture coordinates go back to 0.
    EXPECT_EQ(state.current.color.x, 1.0f);
    EXPECT_EQ(state.current.color.w, 1.0f);
    EXPECT_EQ(state.current.texCoords[3].y, 0.0f);
    EXPECT_EQ(device.GetForcedCullMode(), kCullUnknown);
    EXPECT_FALSE(device.GetInvertCulling());
}

TEST(GfxDevice, InvertingTheProjectionTwiceNegatesOnce)
{
    RecordingGfxDevice device;
    Matrix4x4f& projection = device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatProj);
    projection.SetIdentity();
    projection.Get(1, 3) = 0.25f;
    device.SetInvertProjectionMatrix(true);
    // Repeating the same value must change nothing: a second negation would bring element (1, 1)
    // back to 1.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(projection.Get(1, 1), -1.0f);
    // A second element of the row is checked because flipping the diagonal alone would leave the
    // offset of 0.25 wrong.
    EXPECT_EQ(projection.Get(1, 3), -0.25f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(projection.Get(1, 1), 1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST(GfxDevice, ThreadableDeviceRefusesMainThreadShaders)
{
    struct Device : RecordingDevice<GfxThreadableDevice>
    {
        void SetShadersThreadable(const GpuProgramStages&, const uint8_t* const*) override {}
    } device;
    EXPECT_TRUE(device.IsThreadable());
    LogCapture log;
    // The recording device records the call; the threadable base refuses it.
    device.GfxThreadableDevice::SetShadersMainThread(GpuProgramStages(), nullptr, nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Get()[0], "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

TEST(GfxDevice, ReloadDeviceResourcesRunsTheStepsItsBitsAskFor)
{
    // Static, so that the hook lambdas can count without captures.
    static int textures = 0, renderTextures = 0;
    GfxDeviceResourceHooks saved = GetGfxDeviceResourceHooks();
    GetGfxDeviceResourceHooks().reloadAllTextures = [] { ++textures; };
    GetGfxDeviceResourceHooks().releaseAllRenderTextures = [] { ++renderTextures; };
    LogCapture log;
    ReloadDeviceResources(kReloadTextures | kReloadRenderTextures);
    EXPECT_EQ(textures, 1);
    EXPECT_EQ(renderTextures, 1);
    EXPECT_EQ(log.Count(), 0u);
    // The shader bit alone logs an error and does not run the texture step, so its count stays at
    // 1.
    ReloadDeviceResources(kReloadShaders);
    EXPECT_TRUE(log.Contains("Cannot reload shaders on this platform"));
    EXPECT_EQ(textures, 1);
    GetGfxDeviceResourceHooks() = saved;
}

TEST(GfxDevice, FlipRectVerticallyClipsToTheTarget)
{
    struct Case
    {
        RectInt in;
        int height;
        RectInt out;
    };
    // The new y is height - (y + rect height). In the first row 100 - (0 + 20) = 80. In the second
    // it is 100 - 110 = -10, so y becomes 0 and 10 rows are cut off the height. In the third it is
    // 100 - 10 = 90 and the height stays 20, although that reaches past 100. In the last, 30 rows
    // would be cut from 10, and the height stops at 0.
    const Case cases[] = {
        {{0, 0, 10, 20}, 100, {0, 80, 10, 20}},
        {{5, 90, 10, 20}, 100, {5, 0, 10, 10}},   // sticks out at the top
        {{0, -10, 10, 20}, 100, {0, 90, 10, 20}}, // below the bottom: u clips nothing here
        {{0, 120, 10, 10}, 100, {0, 0, 10, 0}},   // wholly outside
    };
    for (const Case& c : cases)
    {
        const RectInt r = FlipRectVertically(c.in, c.height);
        EXPECT_EQ(r, c.out) << c.in.y << " -> " << r.y << "," << r.height;
    }
}
