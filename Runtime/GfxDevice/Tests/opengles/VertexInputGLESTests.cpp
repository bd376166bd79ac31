// Vertex input and draw buffers on FakeGL: slot to location, the packed colour and integer
// formats, the attribute limit, base-vertex offsets, the disable pass, and how index and
// vertex buffers keep, swap and write their pooled GL buffers.
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"

namespace
{
// Checks how shader channel bindings and a vertex layout become attribute pointer calls, using one
// real vertex buffer on a recording GL. A test fills in the layout and the bindings, calls Setup
// and compares the recorded calls and the mask of enabled attributes. That mask lives in the API
// object and carries over from one Setup to the next, which the disable test depends on. The draw
// buffer tests further down leave attributes aside and follow a buffer through updates and writes
// to its pooled GL buffer.
class VertexInputGLESTest : public FakeGLDeviceTest
{
protected:
    void SetUp() override
    {
        FakeGLDeviceTest::SetUp();
        const std::vector<uint8_t> zeros(256, 0);
        // Made after the base SetUp, because the update below already needs the device's GL and
        // buffer pool.
        stream.reset(new VertexBufferGLES);
        stream->Update(0, 0, 256, zeros.data());
        streams[0].buffer = stream.get();
        // The stride appears in each expected pointer call and in the base vertex arithmetic.
        streams[0].stride = 32;
    }
    void TearDown() override
    {
        stream.reset(); // before the pool goes
        FakeGLDeviceTest::TearDown();
    }
    void Bind(int slot, ShaderChannel channel) { bindings.Bind(channel, slot); }
    // Describes a channel in stream 0. The dimension counts components, except that a packed
    // colour is given as 1 and still read as four bytes.
    void Channel(ShaderChannel channel, uint8_t offset, uint8_t format, uint8_t dimension)
    {
        declaration.layout.channels[channel] = {0, offset, format, dimension};
    }
    // Clears the log first, so a test that calls it repeatedly sees the calls of the latest setup.
    // One stream is passed, which makes stream index 1 out of range.
    void Setup(int baseVertex = 0)
    {
        fake.ClearCalls();
        SetupVertexAttributesGLES(bindings, declaration, streams, baseVertex, 1, 0);
    }
    // Builds the text the fake records for a pointer call, with the fixture's stride of 32 filled
    // in.
    std::string Pointer(int location, int size, GLenum type, int normalized, int offset) const
    {
        return "glVertexAttribPointer(" + std::to_string(location) + ", " + std::to_string(size) + ", " +
               std::to_string(type) + ", " + std::to_string(normalized) + ", 32, " + std::to_string(offset) + ")";
    }

    std::unique_ptr<VertexBufferGLES> stream;
    VertexStreamSource streams[1];
    ShaderChannelBindings bindings;
    // Starts zeroed, so a channel the test does not describe has dimension 0 and counts as absent.
    VertexDeclarationGLES declaration{};
};

TEST_F(VertexInputGLESTest, SlotsMapToFixedLocationsAndKinds)
{
    Channel(kShaderChannelVertex, 0, 0, 3);
    Channel(kShaderChannelColor, 12, 2, 1);
    Channel(kShaderChannelTangent, 16, 1, 4);
    Channel(kShaderChannelTexCoord1, 24, 4, 2);
    Bind(0, kShaderChannelVertex);
    Bind(1, kShaderChannelColor);
    Bind(6, kShaderChannelTangent);
    Bind(13, kShaderChannelTexCoord1);
    Setup();
    // Slot 6 lands on location 5, so slot and location are not the same number. Format 0 is read
    // as float, 1 as half float and 2 as normalised bytes.
    EXPECT_EQ(fake.CallsTo("glVertexAttribPointer"),
              (std::vector<std::string>{Pointer(0, 3, GL_FLOAT, 0, 0), Pointer(1, 4, GL_UNSIGNED_BYTE, 1, 12),
                                        Pointer(5, 4, GL_HALF_FLOAT, 0, 16)}));
    // A 32-bit integer channel is an integer attribute wherever it is bound.
    EXPECT_EQ(fake.CallsTo("glVertexAttribIPointer"),
              std::vector<std::string>{"glVertexAttribIPointer(1, 2, 5125, 32, 24)"});
    // Slots 1 and 13 both land on location 1, so four bindings leave three bits set.
    EXPECT_EQ(api.GetEnabledAttributes(), (1u << 0) | (1u << 1) | (1u << 5));
}

TEST_F(VertexInputGLESTest, TheReservedTexcoordSlotWarnsAndSetsNothing)
{
    Channel(kShaderChannelTexCoord0, 0, 0, 2);
    // The channel itself is valid; it is slot 3 that makes the setup warn and skip it.
    Bind(3, kShaderChannelTexCoord0);
    ConsoleCapture console;
    Setup();
    EXPECT_EQ(console.Count("Warning: unspecified texcoord bound\n"), 1u);
    EXPECT_TRUE(fake.CallsTo("glVertexAttribPointer").empty());
}

TEST_F(VertexInputGLESTest, LocationsAtTheLimitWarnOncePerDrawPerSlot)
{
    // Valid locations are now 0 to 10. Slot 20 maps to location 8 and is set, while slot 24 maps
    // past the limit and gives the one warning.
    Caps().maxVertexAttributes = 11;
    Channel(kShaderChannelTexCoord0, 8, 0, 4);
    Bind(20, kShaderChannelTexCoord0);
    Bind(24, kShaderChannelTexCoord0);
    ConsoleCapture console;
    Setup();
    EXPECT_EQ(fake.CallsTo("glVertexAttribPointer"), std::vector<std::string>{Pointer(8, 4, GL_FLOAT, 1, 8)});
    EXPECT_EQ(console.Count("Warning: Exceeds maximum vertex attributes.\n"), 1u);
}

TEST_F(VertexInputGLESTest, BaseVertexShiftsEveryOffsetByItsStride)
{
    Channel(kShaderChannelVertex, 0, 0, 3);
    Channel(kShaderChannelNormal, 12, 0, 3);
    Bind(0, kShaderChannelVertex);
    Bind(2, kShaderChannelNormal);
    // 100 vertices of 32 bytes move the start by 3200, so the normal at offset 12 ends up at 3212.
    Setup(100);
    EXPECT_EQ(fake.CallsTo("glVertexAttribPointer"),
              (std::vector<std::string>{Pointer(0, 3, GL_FLOAT, 0, 3200), Pointer(2, 3, GL_FLOAT, 0, 3212)}));
}

TEST_F(VertexInputGLESTest, UnsetLocationsAreDisabledExceptLocationZero)
{
    Channel(kShaderChannelVertex, 0, 0, 3);
    Channel(kShaderChannelNormal, 12, 0, 3);
    Bind(0, kShaderChannelVertex);
    Bind(2, kShaderChannelNormal);
    Setup();
    // Replaces all the bindings, so the position on location 0 is no longer bound. Location 0
    // stays enabled all the same.
    ShaderChannelBindings only;
    only.Bind(kShaderChannelNormal, 2);
    bindings = only;
    Setup();
    EXPECT_EQ(api.GetEnabledAttributes(), (1u << 0) | (1u << 2));

    // An absent channel, a stream past the given ones and a stream without a buffer are skipped.
    declaration.layout.channels[kShaderChannelNormal].stream = 1;
    // Only stream 0 was passed, so the normal has no source and location 2 is switched off.
    Setup();
    EXPECT_EQ(fake.CallsTo("glDisableVertexAttribArray"), std::vector<std::string>{"glDisableVertexAttribArray(2)"});
    declaration.layout.channels[kShaderChannelNormal].stream = 0;
    // The stream index is valid again but has no buffer, so no pointer is set and just location 0
    // remains enabled.
    streams[0].buffer = nullptr;
    Setup();
    EXPECT_TRUE(fake.CallsTo("glVertexAttribPointer").empty());
    EXPECT_EQ(api.GetEnabledAttributes(), 1u << 0);
}

class DrawBufferGLESTest : public FakeGLDeviceTest
{
};

TEST_F(DrawBufferGLESTest, ABufferIdleForThreeFramesIsKeptAndABusyOneReplaced)
{
    VertexBufferGLES buffer;
    buffer.Update(1, 0, 64, nullptr);
    DataBufferGLES* first = buffer.GetDataBuffer();
    EXPECT_EQ(buffer.GetUsageClass(), 1);
    // The GL buffer has not been used by a draw, so an update with the same mode and size keeps
    // it. The second argument is stored as it is and read back as the mode word.
    buffer.Update(1, 7, 64, nullptr);
    EXPECT_EQ(buffer.GetDataBuffer(), first);
    EXPECT_EQ(buffer.GetModeWord(), 7);

    // Marks the buffer as used in the current frame. Writing to it could now disturb a pending
    // draw, so the next update takes another one and the old one waits in flight.
    first->MarkUsed();
    buffer.Update(1, 0, 64, nullptr);
    EXPECT_NE(buffer.GetDataBuffer(), first);
    EXPECT_EQ(DataBufferPoolGLES::Get().InFlightCount(), 1u);

    // A new mode releases the old buffer first, and the new one comes from the new class.
    DataBufferGLES* second = buffer.GetDataBuffer();
    // Moves the frame count far enough on for the released buffer to count as idle. It then goes
    // straight to the free list and not in flight.
    AdvanceTo(10);
    buffer.Update(2, 0, 64, nullptr);
    EXPECT_EQ(buffer.GetUsageClass(), 2);
    EXPECT_TRUE(DataBufferPoolGLES::Get().IsFree(second));
    EXPECT_EQ(buffer.GetDataBuffer()->GetUsageClass(), 2);
}

TEST_F(DrawBufferGLESTest, WithoutRangeMappingWritesGoThroughTheCpuCopy)
{
    Caps().hasMapBufferRange = false;
    VertexBufferGLES buffer;
    buffer.Update(1, 0, 128, nullptr);
    // The arguments are offset and size, and the pointer refers to byte 64 of the buffer.
    uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(64, 32));
    ASSERT_NE(pointer, nullptr);
    for (int i = 0; i < 32; ++i)
        pointer[i] = uint8_t(i + 1);
    fake.ClearCalls();
    // Sends the 32 written bytes to offset 64 and not the whole 128.
    buffer.EndWrite(32);
    EXPECT_EQ(fake.CallsTo("glBufferSubData"),
              std::vector<std::string>{"glBufferSubData(" + std::to_string(GL_COPY_WRITE_BUFFER) + ", 64, 32, ptr)"});
    const std::vector<uint8_t>& contents = fake.buffers[buffer.GetDataBuffer()->GetName()];
    // Bytes 64 to 95 hold 1 to 32, as i - 63 gives, and the bytes on either side stay 0.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(contents[size_t(i)], i >= 64 && i < 96 ? i - 63 : 0) << i;
    EXPECT_TRUE(buffer.HasCpuCopy());

    // Immutable buffers drop the copy once written.
    VertexBufferGLES once;
    once.Update(0, 0, 16, nullptr);
    // A size of 0 asks for the rest of the buffer, here all 16 bytes.
    std::memset(once.BeginWrite(0, 0), 1, 16);
    once.EndWrite(16);
    EXPECT_FALSE(once.HasCpuCopy());
}

TEST_F(DrawBufferGLESTest, MappedWritesFlushTheirBytesAndAppendUnsynchronised)
{
    Caps().hasMapBufferRange = true;
    VertexBufferGLES buffer;
    buffer.Update(2, 0, 256, nullptr);
    // With the explicit flush flag GL takes over only the ranges that are flushed, so EndWrite has
    // to name the bytes written.
    const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
    fake.ClearCalls();
    std::memset(buffer.BeginWrite(0, 64), 5, 64);
    buffer.EndWrite(64);
    // Starts where the first write ended. It touches no byte already handed over, so it can map
    // without waiting for the GPU.
    std::memset(buffer.BeginWrite(64, 64), 6, 64);
    buffer.EndWrite(32);
    const std::string target = std::to_string(GL_COPY_WRITE_BUFFER);
    EXPECT_EQ(fake.CallsTo("glMapBufferRange"),
              (std::vector<std::string>{
                  "glMapBufferRange(" + target + ", 0, 64, " + std::to_string(access) + ")",
                  "glMapBufferRange(" + target + ", 64, 64, " + std::to_string(access | GL_MAP_UNSYNCHRONIZED_BIT) + ")"}));
    // Flush offsets count from the start of the mapping, so the second one is 0 and not 64. Its
    // length is the 32 bytes given to EndWrite, not the 64 mapped.
    EXPECT_EQ(fake.CallsTo("glFlushMappedBufferRange"),
              (std::vector<std::string>{"glFlushMappedBufferRange(" + target + ", 0, 64)",
                                        "glFlushMappedBufferRange(" + target + ", 0, 32)"}));
    EXPECT_EQ(fake.buffers[buffer.GetDataBuffer()->GetName()][100], 6);
}

TEST_F(DrawBufferGLESTest, ModeThreeTakesItsClassesAndVertexStorageAtOnce)
{
    IndexBufferGLES indices;
    // Index classes begin at 4 and vertex classes at 0, so the two kinds do not share a class.
    // Each kind starts in its first class before any update.
    EXPECT_EQ(indices.GetUsageClass(), 4);
    indices.Update(3, 0, 32, nullptr);
    EXPECT_EQ(indices.GetUsageClass(), 5);

    VertexBufferGLES vertices;
    EXPECT_EQ(vertices.GetUsageClass(), 0);
    vertices.Update(3, 0, 48, nullptr);
    EXPECT_EQ(vertices.GetUsageClass(), 3);
    // Storage exists although no data was passed.
    EXPECT_TRUE(vertices.GetDataBuffer()->HasStorage());
    EXPECT_EQ(vertices.GetDataBuffer()->GetUsageHint(), GLenum(GL_STATIC_COPY));

    struct Case
    {
        int mode, index, vertex;
    };
    // Mode 9 is not a known mode and falls back to the classes of mode 1, 5 for indices and 1 for
    // vertices.
    for (const Case& c : {Case{0, 4, 0}, Case{1, 5, 1}, Case{2, 6, 2}, Case{3, 5, 3}, Case{9, 5, 1}})
    {
        EXPECT_EQ(IndexBufferUsageMapperGLES::Map(c.mode), c.index) << c.mode;
        EXPECT_EQ(VertexBufferUsageMapperGLES::Map(c.mode), c.vertex) << c.mode;
    }
}

TEST_F(DrawBufferGLESTest, TheDeclarationCacheKeepsOneDeclarationPerLayout)
{
    VertexDeclarationCacheGLES cache;
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    VertexDeclaration* first = cache.GetVertexDeclaration(layout);
    EXPECT_EQ(cache.GetVertexDeclaration(layout), first);
    // Changes the caller's layout after the first lookup. The cache goes by contents, so this
    // counts as a new layout and gets its own declaration.
    layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
    VertexDeclaration* second = cache.GetVertexDeclaration(layout);
    EXPECT_NE(second, first);
    EXPECT_EQ(std::memcmp(&second->layout, &layout, sizeof(layout)), 0);
    // Three lookups with two different layouts leave two entries.
    EXPECT_EQ(cache.GetCount(), 2u);
}
} // namespace
