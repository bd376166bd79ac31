// Pooled GL buffers on FakeGL: the reuse window, the three-frame rule, size-weighted
// eviction, range clearing through a mapping, and constant buffers that upload only changes.
#include <cstring>

#include "Runtime/GfxDevice/Tests/opengles/FakeGLDeviceFixture.h"

namespace
{
// Checks how GL buffers are pooled, filled and thrown away, using a fake GL that records calls and
// keeps buffer contents. Tests acquire a buffer from the shared pool, give it storage, mark it
// used and release it, while AdvanceTo moves the frame number that decides whether it is in
// flight, free or due for eviction. Other tests change the caps directly to choose between GL
// paths, then compare the call log and the stored bytes. The last part covers constant buffers,
// which keep a shadow copy to avoid needless uploads.
class DataBufferGLESTest : public FakeGLDeviceTest
{
protected:
    // A buffer with storage, idle since long before the current frame, given back to the pool.
    DataBufferGLES* FreeBuffer(int size, int usageClass = 1)
    {
        DataBufferGLES* buffer = Pool().Acquire(size, usageClass, false);
        buffer->Allocate(size, nullptr);
        buffer->Release();
        return buffer;
    }
    static DataBufferPoolGLES& Pool() { return DataBufferPoolGLES::Get(); }
};

TEST_F(DataBufferGLESTest, AcquireTakesTheSmallestFreeBufferUnderTwiceTheRequest)
{
    FreeBuffer(900);
    DataBufferGLES* middle = FreeBuffer(1500);
    FreeBuffer(2500);
    // For a request of 1000 the buffer of 900 is too small and the one of 2500 is over the limit
    // of 2000, which leaves 1500.
    EXPECT_EQ(Pool().Acquire(1000, 1, false), middle);
    EXPECT_EQ(Pool().FreeCount(1), 2u);
    middle->Release();

    // Emptying the pool leaves the next buffer as the only candidate. At exactly twice the request
    // it is still refused, so the upper bound is exclusive.
    DataBufferPoolGLES::Destroy();
    DataBufferGLES* twice = FreeBuffer(2000);
    DataBufferGLES* fresh = Pool().Acquire(1000, 1, false);
    EXPECT_NE(fresh, twice);
    // A fresh buffer knows its size but has no GL storage until Allocate or an upload.
    EXPECT_FALSE(fresh->HasStorage());
    EXPECT_EQ(fresh->GetSize(), 1000);
    // Another class's free buffers are not taken.
    EXPECT_NE(Pool().Acquire(2000, 0, false), twice);
}

TEST_F(DataBufferGLESTest, ABufferUsedInTheLastThreeFramesWaitsInFlight)
{
    AdvanceTo(10);
    DataBufferGLES* buffer = Pool().Acquire(64, 2, false);
    buffer->MarkUsed();
    AdvanceTo(12);
    EXPECT_TRUE(buffer->IsInUse());
    buffer->Release();
    // Last used in frame 10 and released in frame 12, the buffer has to wait. In frame 13 it is
    // three frames old and still held; in frame 14 it becomes free.
    EXPECT_EQ(Pool().InFlightCount(), 1u);
    AdvanceTo(13);
    EXPECT_FALSE(Pool().IsFree(buffer));
    AdvanceTo(14);
    EXPECT_TRUE(Pool().IsFree(buffer));
    EXPECT_EQ(Pool().InFlightCount(), 0u);
}

TEST_F(DataBufferGLESTest, EvictionEveryTenthFrameWeighsIdleFramesBySize)
{
    AdvanceTo(12);
    DataBufferGLES* older = Pool().Acquire(9000, 1, false);
    older->Allocate(9000, nullptr);
    older->MarkUsed();
    AdvanceTo(13);
    DataBufferGLES* newer = Pool().Acquire(9000, 1, false);
    newer->Allocate(9000, nullptr);
    newer->MarkUsed();
    // The name is read while the object is certain to exist, because older is the buffer that
    // eviction removes.
    const GLuint olderName = older->GetName();
    older->Release();
    newer->Release();
    AdvanceTo(69);
    EXPECT_EQ(Pool().FreeCount(1), 2u);
    fake.ClearCalls();
    // In frame 70 older has been idle for 58 frames and newer for 57. At the same size of 9000
    // only the first is evicted, so one frame of idling decides it.
    AdvanceTo(70);
    EXPECT_TRUE(Pool().IsFree(newer));
    EXPECT_EQ(Pool().FreeCount(1), 1u);
    EXPECT_EQ(fake.CallsTo("glDeleteBuffers"), std::vector<std::string>{"glDeleteBuffers(1, ptr)"});
    EXPECT_NE(newer->GetName(), olderName);
}

TEST_F(DataBufferGLESTest, UsageClassesGiveHintsAndBindingKinds)
{
    struct Case
    {
        bool exact, copy;
        int usageClass;
        GLenum hint;
        uint32_t kind;
    };
    // Class 0 goes to the copy-write target unless exact binding is on, when it becomes an array
    // buffer. Class 3 stays on copy-write either way, and classes 2 and 6 show the targets used
    // without buffer copies. Class 11 is outside the known range and gets a default hint but no
    // target.
    const Case cases[] = {
        {false, true, 0, GL_STATIC_DRAW, kGLESBufferCopyWrite},  {true, true, 0, GL_STATIC_DRAW, kGLESBufferArray},
        {false, false, 2, GL_STREAM_DRAW, kGLESBufferArray},     {false, true, 3, GL_STATIC_COPY, kGLESBufferCopyWrite},
        {true, true, 3, GL_STATIC_COPY, kGLESBufferCopyWrite},   {false, true, 5, GL_DYNAMIC_DRAW, kGLESBufferCopyWrite},
        {false, false, 6, GL_STREAM_DRAW, kGLESBufferElementArray}, {true, true, 4, GL_STATIC_DRAW, kGLESBufferElementArray},
        {false, false, 10, GL_DYNAMIC_DRAW, kGLESBufferArray},   {false, true, 11, GL_DYNAMIC_DRAW, kDataBufferNoBindingKind},
    };
    for (const Case& c : cases)
    {
        Caps().hasTargetExactBufferBinding = c.exact;
        Caps().hasCopyBuffer = c.copy;
        EXPECT_EQ(DataBufferUsageHintGLES(c.usageClass), c.hint) << c.usageClass;
        EXPECT_EQ(DataBufferBindingKindGLES(c.usageClass), c.kind) << c.usageClass << " exact " << c.exact;
    }
}

TEST_F(DataBufferGLESTest, AnInvalidUsageClassIsReportedAndNeverBound)
{
    ConsoleCapture console;
    DataBufferGLES* buffer = Pool().Acquire(16, 11, false);
    EXPECT_TRUE(console.Contains("ERROR: Invalid DataBufferGLES usage: 11"));
    EXPECT_EQ(buffer->GetUsageHint(), GLenum(GL_DYNAMIC_DRAW));
    const uint8_t data[16] = {};
    buffer->Upload(0, 16, data);
    // With no target to bind to, the upload is dropped and the mapping returns null. No GL name is
    // ever generated, so the call log stays empty.
    EXPECT_EQ(buffer->Map(0, 16, GL_MAP_WRITE_BIT), nullptr);
    EXPECT_EQ(buffer->GetName(), 0u);
    EXPECT_TRUE(fake.CallsExceptQueries().empty());
    buffer->Release();
}

TEST_F(DataBufferGLESTest, UploadAllocatesWholeWritesAndSubUploadsPartialOnes)
{
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DataBufferGLES* whole = Pool().Acquire(8, 1, false);
    whole->Upload(0, 8, data);
    // A write covering the whole buffer passes its data along with the allocation. This check
    // comes before the partial write, whose sub-upload would land in the same log.
    EXPECT_TRUE(fake.CallsTo("glBufferSubData").empty());
    EXPECT_EQ(fake.buffers[whole->GetName()], std::vector<uint8_t>(data, data + 8));

    DataBufferGLES* part = Pool().Acquire(8, 1, false);
    part->Upload(4, 4, data);
    // The storage is created at its full size first, so the four bytes land at offset 4 and the
    // rest stays zero.
    EXPECT_EQ(fake.buffers[part->GetName()], (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4}));
    whole->Release();
    part->Release();
}

TEST_F(DataBufferGLESTest, RangeClearingWithoutBufferClearingZeroesOneMappedWord)
{
    Caps().hasClearBuffer = false;
    Caps().hasMapBufferRange = true;
    const std::vector<uint8_t> ones(16, 0xFF);
    DataBufferGLES* buffer = Pool().Acquire(16, 8, false);
    // Filling with 0xFF first makes cleared bytes stand out: only bytes 8 to 11 may turn to zero,
    // and the other twelve must survive.
    buffer->Upload(0, 16, ones.data());
    fake.ClearCalls();
    api.ClearBufferRange(buffer->GetName(), kGLESBufferCopyWrite, 8, 4);
    EXPECT_EQ(fake.CallsTo("glMapBufferRange"),
              std::vector<std::string>{"glMapBufferRange(36663, 8, 4, " +
                                       std::to_string(GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT) + ")"});
    EXPECT_EQ(fake.CallsTo("glUnmapBuffer").size(), 1u);
    std::vector<uint8_t> expected = ones;
    std::memset(expected.data() + 8, 0, 4);
    EXPECT_EQ(fake.buffers[buffer->GetName()], expected);

    // Neither clearing nor range mapping: nothing at all.
    Caps().hasMapBufferRange = false;
    fake.ClearCalls();
    api.ClearBufferRange(buffer->GetName(), kGLESBufferCopyWrite, 0, 16);
    EXPECT_TRUE(fake.CallsExceptQueries().empty());
    buffer->Release();
}

TEST_F(DataBufferGLESTest, ConstantBuffersUploadOnlyChangedBytes)
{
    ConstantBufferSetGLES set;
    set.Add(3, 16);
    // Adding the same name and size again must not create a second buffer.
    set.Add(3, 16);
    ASSERT_EQ(set.Count(), 1u);
    // A name matches only together with its size: 32 against the stored 16 finds nothing.
    EXPECT_EQ(set.Find(3, -1, 32), -1);
    const int position = set.Find(3, 2, 16);
    ASSERT_EQ(position, 0);

    const float value = 2.5f;
    set.Write(position, 4, &value, 4);
    fake.ClearCalls();
    set.Apply();
    EXPECT_EQ(fake.CallsTo("glBufferSubData").size(), 1u);
    // The 2 is the binding point given to Find above, so the lookup also decides where Apply binds
    // the buffer.
    EXPECT_EQ(fake.CallsTo("glBindBufferBase"), std::vector<std::string>{"glBindBufferBase(35345, 2, " +
                                                                          std::to_string(set.GetName(0)) + ")"});
    EXPECT_FALSE(set.IsDirty(position));
    EXPECT_EQ(std::memcmp(fake.buffers[set.GetName(0)].data() + 4, &value, 4), 0);

    // Writing the same bytes again leaves the buffer clean, and Apply then makes no GL calls, not
    // even to bind it.
    set.Write(position, 4, &value, 4);
    EXPECT_FALSE(set.IsDirty(position));
    fake.ClearCalls();
    set.Apply();
    EXPECT_TRUE(fake.CallsExceptQueries().empty());

    // A write running past the buffer is refused rather than overrunning the shadow.
    const uint8_t many[32] = {1};
    // Offset 8 plus 32 bytes reaches 40 in a buffer of 16, so nothing is written and the buffer is
    // not marked dirty.
    set.Write(position, 8, many, 32);
    EXPECT_FALSE(set.IsDirty(position));
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
}

TEST_F(DataBufferGLESTest, ForgetAllFreesPooledBuffersWithoutDeletingTheirNames)
{
    FreeBuffer(100);
    AdvanceTo(5);
    DataBufferGLES* busy = Pool().Acquire(200, 1, false);
    busy->Allocate(200, nullptr);
    // Being used in the current frame keeps this buffer in flight after its release, while the
    // first one is free, so ForgetAll has to empty both lists.
    busy->MarkUsed();
    busy->Release();
    fake.ClearCalls();
    Pool().ForgetAll();
    EXPECT_TRUE(fake.CallsTo("glDeleteBuffers").empty());
    EXPECT_EQ(Pool().InFlightCount(), 0u);
    EXPECT_EQ(Pool().FreeCount(1), 0u);
}
} // namespace
