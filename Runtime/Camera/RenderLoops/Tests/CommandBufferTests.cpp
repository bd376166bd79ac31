// Command buffers replayed on the recording device: streams written in the exact layout by
// the test writer, targets and temporaries, the built-in types through the current camera,
// the once-per-text messages and the streams that end inside an entry.
#include <cmath>
#include <cstring>

#include "Runtime/Camera/RenderEventCommandBuffers.h"
#include "Runtime/Camera/RenderLoops/Tests/CommandStreamWriter.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderTextureLoopTest.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace renderlooptest
{
namespace
{
// The plugin callback is a plain function that receives nothing but the event id, so the ids are
// gathered in a function-local static. It outlives a test, which is why SetUp empties it.
std::vector<int>& PluginEvents()
{
    static std::vector<int> s_Events;
    return s_Events;
}
void RecordPluginEvent(int eventID) { PluginEvents().push_back(eventID); }

class CommandBufferTest : public RenderTextureLoopTest
{
protected:
    void SetUp() override
    {
        RenderTextureLoopTest::SetUp();
        // The set of messages already logged once lasts across tests. Without emptying it, a text
        // logged by an earlier test would be swallowed here and the log expectations would fail.
        ClearLogMessageOnceSet();
        PluginEvents().clear();
    }
    void TearDown() override
    {
        // Drops the reference each buffer was created with, before the base fixture goes. A test
        // that retains a buffer must have given that extra reference back by now.
        for (RenderingCommandBuffer* buffer : m_Buffers)
            buffer->ReleaseAndDelete();
        RenderTextureLoopTest::TearDown();
    }

    RenderingCommandBuffer& Buffer(const CommandStreamWriter& writer, const char* name = "Test buffer")
    {
        // The list holds pointers, so the returned reference stays good when a later call makes
        // the list grow. The name appears in the executor's messages.
        m_Buffers.push_back(new RenderingCommandBuffer(name));
        writer.WriteTo(*m_Buffers.back());
        return *m_Buffers.back();
    }
    /// The camera the built-in types are answered by, rendering to the back buffer.
    Camera& CurrentCamera()
    {
        Camera& camera = MakeCamera();
        SetCurrentCameraForTest(&camera);
        return camera;
    }
    static int Name(const char* name) { return FastPropertyName(name).index; }
    static std::string ActiveName()
    {
        RenderTexture* active = RenderTexture::GetActive(0);
        return active ? active->GetName() : "<back buffer>";
    }

    std::vector<RenderingCommandBuffer*> m_Buffers;
};

const float kGreen[4] = {0, 1, 0, 1};

/// Element `element` of the float, vector or matrix value of that name; NaN when absent.
float ValueOf(const ShaderPropertySheet& sheet, int name, int element = 0)
{
    // A negative offset means the sheet has no value of that type under the name, and the first
    // type found wins. Offsets count bytes, so element 2 of a vector lies 8 bytes after its start.
    for (int32_t offset : {sheet.FindFloatProperty(name), sheet.FindVectorProperty(name), sheet.FindMatrixProperty(name)})
        if (offset >= 0)
            return sheet.GetFloatAt(offset + 4 * element);
    // NaN equals nothing, itself included, so an EXPECT_EQ on a missing property fails whatever
    // number it expects.
    return std::nanf("");
}
} // namespace

TEST_F(CommandBufferTest, AWrittenStreamReplaysInOrderAndPutsTheDeviceStateBack)
{
    RenderTexture& target = MakeTarget("target");
    const float v[4] = {1, 2, 3, 4};
    Matrix4x4f m;
    m.SetTranslation(Vector3f(5, 6, 7));
    CommandStreamWriter writer;
    writer.SetGlobalFloat(Name("_F"), 0.25f);
    writer.SetGlobalVector(Name("_V"), v);
    writer.SetGlobalMatrix(Name("_M"), m);
    writer.IssuePluginEvent(&RecordPluginEvent, 42);
    // A target given by instance ID leaves the built-in type at 0 and the temporary's name at -1.
    // The tests set one of the three at a time.
    writer.SetRenderTarget(target.GetInstanceID(), 0, -1);
    writer.ClearRenderTarget(kGreen, 1, 0.5f, 3);
    RenderingCommandBuffer& buffer = Buffer(writer);

    RenderTexture& before = MakeTarget("before");
    ASSERT_TRUE(RenderTexture::SetActive(&before));
    Matrix4x4f world;
    world.SetTranslation(Vector3f(1, 0, 0));
    device.SetWorldMatrix(world);
    device.log.clear();
    ShaderPassContext& context = GetSharedPassContext();
    buffer.Execute(context);

    // The recorded clear lists flags, colour, depth and stencil, while the stream holds the colour
    // ahead of the flags. The two binds look alike because the log shows no texture name; the
    // check on the active name below tells them apart.
    EXPECT_EQ(device.LogOf({"SetRenderTargets", "Clear"}),
              (std::vector<std::string>{"SetRenderTargets(1,0,-1)", "Clear(1,0,1,0,1,0.5,3)",
                                        "SetRenderTargets(1,0,-1)"}))
        << "the clear goes to the buffer's target; the one before comes back after it";
    EXPECT_EQ(ActiveName(), "before");
    EXPECT_EQ(PluginEvents(), std::vector<int>{42});
    EXPECT_EQ(ValueOf(context.properties, Name("_F")), 0.25f);
    EXPECT_EQ(ValueOf(context.properties, Name("_V"), 2), 3.0f);
    // Matrices are stored by columns, so the translation (5, 6, 7) sits in elements 12, 13 and 14,
    // and element 13 is the 6.
    EXPECT_EQ(ValueOf(context.properties, Name("_M"), 13), 6.0f);
    EXPECT_EQ(device.world.GetPosition().x, 1.0f) << "the world matrix is restored";
    EXPECT_EQ(context.commandBufferFlag, 0);
}

TEST_F(CommandBufferTest, AnEmptyBufferTouchesNothing)
{
    RenderingCommandBuffer& buffer = Buffer(CommandStreamWriter());
    device.log.clear();
    buffer.Execute(GetSharedPassContext());
    // The streamed message is evaluated just when the expectation fails, so front() is not reached
    // with an empty log.
    EXPECT_TRUE(device.log.empty()) << device.log.front();
}

TEST_F(CommandBufferTest, ATargetLeftSetIsReplacedByTheOneBoundBefore)
{
    RenderTexture& before = MakeTarget("before");
    RenderTexture& other = MakeTarget("other");
    ASSERT_TRUE(RenderTexture::SetActive(&before));
    CommandStreamWriter writer;
    writer.SetRenderTarget(other.GetInstanceID(), 0, -1);
    writer.ClearRenderTarget(kGreen, 1, 1, 0);
    Buffer(writer).Execute(GetSharedPassContext());
    EXPECT_EQ(ActiveName(), "before");
}

TEST_F(CommandBufferTest, TemporariesAreKeptPerTakeAndReleasedFirstFirst)
{
    const int temp = Name("_Temp");
    CommandStreamWriter writer;
    // Releasing a name that was never taken must not stop the stream: the takes after it still
    // have to run.
    writer.ReleaseTemporaryRT(Name("_NeverTaken"));
    writer.GetTemporaryRT(temp, 8, 8);
    writer.GetTemporaryRT(temp, 4, 4);
    // Two textures are held under one name here, 8x8 and then 4x4. The release takes the older
    // record, so the 4x4 one is left both in the buffer's list and in the pool's count.
    writer.ReleaseTemporaryRT(temp);
    RenderingCommandBuffer& buffer = Buffer(writer);
    buffer.Execute(GetSharedPassContext());
    ASSERT_EQ(buffer.GetTemporaryRTs().size(), 1u);
    EXPECT_EQ(buffer.GetTemporaryRTs()[0].texture->GetDataWidth(), 4) << "the first record was released";
    EXPECT_EQ(GetRenderTexturePool().GetTakenCount(), 1u);
    // Temporaries outlive Execute; this is the call that hands the ones still held back to the
    // pool.
    buffer.ReleaseTemporaryRTs();
    EXPECT_TRUE(buffer.GetTemporaryRTs().empty());
    EXPECT_EQ(GetRenderTexturePool().GetTakenCount(), 0u);
}

TEST_F(CommandBufferTest, BuiltinTypesComeFromTheCurrentCamera)
{
    CurrentCamera();
    RenderTexture& before = MakeTarget("before");
    ASSERT_TRUE(RenderTexture::SetActive(&before));
    LogCapture log;
    CommandStreamWriter writer;
    writer.SetRenderTarget(0, 2, -1); // the camera's target: the back buffer
    writer.ClearRenderTarget(kGreen, 1, 1, 0);
    writer.SetRenderTarget(0, 4, -1); // the depth-normals slot, empty
    // The same failing entry twice gives a single message, since the text is identical and is
    // logged once.
    writer.SetRenderTarget(0, 4, -1);
    writer.SetRenderTarget(0, 0, Name("_Missing"));
    RenderingCommandBuffer& buffer = Buffer(writer, "Builtins");
    device.log.clear();
    buffer.Execute(GetSharedPassContext());
    // Of the five entries just the first two reach the device. The three targets that cannot be
    // found are passed over without a bind, and the third call is the executor putting "before"
    // back.
    EXPECT_EQ(device.LogOf({"SetRenderTargets", "Clear"}).size(), 3u) << "bind, clear, restore; nothing else bound";
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "CommandBuffer: built-in render texture type 4 not found while executing Builtins "
                             "(SetRenderTarget)",
                             "CommandBuffer: temporary render texture _Missing not found while executing Builtins "
                             "(SetRenderTarget)"}));
    EXPECT_EQ(ActiveName(), "before");
}

TEST_F(CommandBufferTest, AnUnknownCommandStopsTheBuffer)
{
    LogCapture log;
    CommandStreamWriter writer;
    writer.Raw(16);
    writer.ClearRenderTarget(kGreen, 1, 1, 0);
    CommandStreamWriter later;
    later.ClearRenderTarget(kGreen, 1, 1, 0);
    later.Raw(99);
    device.log.clear();
    Buffer(writer, "First").Execute(GetSharedPassContext());
    Buffer(later, "Second").Execute(GetSharedPassContext());
    EXPECT_EQ(device.Count("Clear"), 1) << "only the second buffer's clear, before its unknown entry";
    // With nothing ahead of it, an unknown entry is named as its own predecessor, so the first
    // message has 16 twice. In the second buffer the predecessor is the clear, whose type is 7.
    EXPECT_EQ(log.Get(), (std::vector<std::string>{
                             "Unknown RenderingCommandBuffer command: 16 (previous command: 16) in First",
                             "Unknown RenderingCommandBuffer command: 99 (previous command: 7) in Second"}));
}

TEST_F(CommandBufferTest, PluginEventsAreAlignedToEightAfterTheirType)
{
    EXPECT_EQ(PluginEventEntrySize(0), 24u) << "4 bytes of padding after the type";
    EXPECT_EQ(PluginEventEntrySize(8), 24u);
    EXPECT_EQ(PluginEventEntrySize(12), 20u) << "the callback lands on 16 without padding";
    CommandStreamWriter writer;
    // An entry is type, optional padding, callback, id and 4 bytes of tail. At 0 the type ends at
    // 4, so 4 bytes of padding make it 24 long. At 36 the type ends at 40, already a multiple of
    // 8, so it is 20 long and the next starts at 56. There the type ends at 60 and padding is
    // needed again: 56 + 24 = 80.
    writer.IssuePluginEvent(&RecordPluginEvent, 1);     // at 0
    writer.SetGlobalFloat(Name("_F"), 1);               // at 24
    writer.IssuePluginEvent(&RecordPluginEvent, 2);     // at 36
    writer.IssuePluginEvent(&RecordPluginEvent, 3);     // at 56
    ASSERT_EQ(writer.Bytes().size(), 80u);
    uint32_t padding;
    std::memcpy(&padding, writer.Bytes().data() + 4, 4);
    EXPECT_EQ(padding, 0u);
    RenderPluginEventCallback callback;
    // The callback is copied out because a byte vector gives no promise that this address suits a
    // pointer read.
    std::memcpy(&callback, writer.Bytes().data() + 8, sizeof(callback));
    EXPECT_EQ(callback, &RecordPluginEvent);
    Buffer(writer).Execute(GetSharedPassContext());
    EXPECT_EQ(PluginEvents(), (std::vector<int>{1, 2, 3}));
}

TEST_F(CommandBufferTest, AStreamEndingInsideAnEntryStopsBeforeIt)
{
    // The matrix entry is 4 + 4 + 64 = 72 bytes, so the cuts leave 64 and 71 of it. With a block
    // the fixed part of the mesh entry stays whole and the block behind it is 4 bytes short.
    struct Case
    {
        const char* what;
        size_t cut; ///< bytes taken off the end
        bool withBlock;
    } cases[] = {{"a fixed-size entry", 8, false}, {"a property block", 4, true}, {"one byte", 1, false}};
    for (const Case& c : cases)
    {
        // The three buffers share the name "Cut", so the message of one case could otherwise count
        // as already logged in the next.
        ClearLogMessageOnceSet();
        LogCapture log;
        CommandStreamWriter writer;
        writer.SetGlobalFloat(Name("_Before"), 1);
        ShaderPropertySheet properties(kMemTempAlloc);
        properties.SetFloat(Name("_Block"), 0, 2.0f);
        Matrix4x4f m;
        if (c.withBlock)
            writer.DrawMesh(m, 0, 0, 0, -1, &properties);
        else
            writer.SetGlobalMatrix(Name("_Cut"), m);
        // The cut comes off the last entry alone. The float entry in front stays complete, and its
        // value shows that the stream ran up to the broken one.
        writer.Bytes().resize(writer.Bytes().size() - c.cut);
        // A context of its own for each case, since "_Before" left over from the previous case
        // would satisfy the check without the stream having run.
        ShaderPassContext context(kMemTempAlloc);
        RenderingCommandBuffer& buffer = Buffer(writer, "Cut");
        buffer.Execute(context);
        EXPECT_EQ(ValueOf(context.properties, Name("_Before")), 1.0f) << c.what;
        EXPECT_FALSE(context.properties.HasProperty(Name("_Cut"))) << c.what;
        EXPECT_TRUE(log.Contains("ends inside an entry")) << c.what;
    }
}

TEST_F(CommandBufferTest, CopiesOwnTheirStreamsAndEventListsNeverShareBuffers)
{
    CommandStreamWriter writer;
    writer.SetGlobalFloat(Name("_F"), 3);
    RenderingCommandBuffer& buffer = Buffer(writer, "Original");
    RenderingCommandBuffer copy(buffer);
    // The copy has its own allocation with the same size, capacity and 64-byte alignment, so
    // changing or releasing one stream cannot touch the other.
    EXPECT_NE(copy.GetStream().data(), buffer.GetStream().data());
    EXPECT_EQ(copy.GetStream().size(), buffer.GetStream().size());
    EXPECT_EQ(copy.GetStream().capacity(), buffer.GetStream().capacity());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.GetStream().data()) % 64, 0u);
    EXPECT_EQ(std::memcmp(copy.GetStream().data(), buffer.GetStream().data(), buffer.GetStream().size()), 0);
    EXPECT_STREQ(copy.GetName(), "Original");

    RenderEventCommandBuffers source(4), target(4);
    // The list takes over one reference and RemoveAll drops it. Retaining first brings the count
    // to 2, so 1 is left for the fixture's own release in TearDown.
    buffer.Retain();
    source.GetBuffers(1).push_back(&buffer);
    // A null entry keeps its place when the lists are copied and is passed over when the event
    // executes.
    source.GetBuffers(1).push_back(nullptr);
    target.CopyFrom(source);
    ASSERT_EQ(target.GetBuffers(1).size(), 2u);
    EXPECT_NE(target.GetBuffers(1)[0], &buffer);
    EXPECT_EQ(target.GetBuffers(1)[1], nullptr);
    ShaderPassContext context(kMemTempAlloc);
    target.ExecuteEvent(1, &context);
    EXPECT_EQ(ValueOf(context.properties, Name("_F")), 3.0f);
    target.RemoveAll();
    source.RemoveAll();
    EXPECT_EQ(buffer.GetRefCount(), 1) << "the list's reference went with its event";
}
} // namespace renderlooptest
