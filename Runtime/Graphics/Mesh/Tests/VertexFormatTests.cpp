/*
 * Checks how vertex layouts become shared formats, and how a format turns a channel request into a
 * device declaration. A manager returns one format per distinct layout, and a format caches its
 * declarations by the channels it can supply and the second format given. The test device records
 * the layouts it is asked to declare, so the tests inspect that record to see how missing channels
 * were filled. What is filled depends on the global defaultChannelMask, which therefore has to be
 * set before a declaration is requested.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestDevice.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

namespace
{
VertexChannelsLayout DefaultLayout(uint32_t mask)
{
    // The layout is zeroed first because the builder writes just the entries in the mask. Formats
    // are matched byte by byte, so leftover bytes would make equal layouts look different.
    VertexChannelsLayout layout = {};
    BuildDefaultChannelLayout(mask, kDefaultVertexChannelFormats, layout.channels);
    return layout;
}

class VertexFormatTest : public MeshDeviceTest
{
};
} // namespace

TEST_F(VertexFormatTest, ByteIdenticalLayoutsShareOneFormat)
{
    // A local manager starts with no formats, which makes the ids and counts below predictable.
    // The lazy format at the end goes through the global manager instead.
    MeshVertexFormatManager manager;
    const VertexChannelsLayout layout = DefaultLayout(kShaderChannelVertexMask | kShaderChannelTexCoord0Mask);
    VertexFormat* first = manager.GetVertexFormat(layout);
    EXPECT_EQ(first->GetID(), 1);
    EXPECT_EQ(first->GetAvailableChannels(), kShaderChannelVertexMask | kShaderChannelTexCoord0Mask);
    EXPECT_EQ(manager.GetVertexFormat(layout), first);
    EXPECT_EQ(manager.GetDefaultVertexFormat(kShaderChannelVertexMask | kShaderChannelTexCoord0Mask), first);

    // Any byte of any channel differing gives another format.
    for (int field = 0; field < 4; ++field)
    {
        VertexChannelsLayout changed = layout;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&changed.channels[kShaderChannelTexCoord0]);
        // A channel entry is four bytes, so the loop changes stream, offset, format and dimension
        // in turn. With the first format that makes five, and the next new layout gets id 6.
        bytes[field] = uint8_t(bytes[field] + 1);
        EXPECT_NE(manager.GetVertexFormat(changed), first) << field;
    }
    EXPECT_EQ(manager.GetFormatCount(), 5u);
    EXPECT_EQ(manager.GetVertexFormat(DefaultLayout(kShaderChannelVertexMask))->GetID(), 6);

    LazyVertexFormat lazy(kShaderChannelVertexMask);
    EXPECT_EQ(lazy.Get(), GetMeshVertexFormatManager().GetDefaultVertexFormat(kShaderChannelVertexMask));
}

TEST_F(VertexFormatTest, MissingTexCoordRepeatsTheLastOne)
{
    // With no default channels allowed, an absent texture coordinate can come only from one the
    // format has.
    GetGraphicsCaps().defaultChannelMask = 0;
    VertexFormat format(1, DefaultLayout(kShaderChannelVertexMask | kShaderChannelTexCoord0Mask), false);
    format.GetVertexDeclaration(kShaderChannelVertexMask | kShaderChannelTexCoord1Mask | kShaderChannelTexCoord2Mask,
                                nullptr);
    ASSERT_EQ(m_Device.requested.size(), 1u);
    const VertexChannelsLayout& declared = m_Device.requested[0];
    const ChannelInfo& uv0 = format.GetLayout().channels[kShaderChannelTexCoord0];
    // All four bytes are equal, so the second and third sets read the same stream and offset as
    // the first.
    EXPECT_EQ(std::memcmp(&declared.channels[kShaderChannelTexCoord1], &uv0, 4), 0);
    EXPECT_EQ(std::memcmp(&declared.channels[kShaderChannelTexCoord2], &uv0, 4), 0);
    EXPECT_FALSE(declared.channels[kShaderChannelTexCoord0].IsValid()) << "not requested";
}

TEST_F(VertexFormatTest, MissingChannelsReadDefaultStreamsOnlyUnderTheMask)
{
    VertexFormat format(1, DefaultLayout(kShaderChannelVertexMask), false);
    GetGraphicsCaps().defaultChannelMask = 0;
    format.GetVertexDeclaration(kShaderChannelVertexMask | kShaderChannelColorMask, nullptr);
    EXPECT_FALSE(m_Device.requested.back().channels[kShaderChannelColor].IsValid());

    // A new format starts with an empty declaration cache, so the request below is resolved under
    // the changed mask.
    VertexFormat other(2, DefaultLayout(kShaderChannelVertexMask), false);
    GetGraphicsCaps().defaultChannelMask = kShaderChannelColorMask | kShaderChannelNormalMask | kShaderChannelTangentMask;
    other.GetVertexDeclaration(kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelColorMask |
                                   kShaderChannelTangentMask,
                               nullptr);
    const VertexChannelsLayout& declared = m_Device.requested.back();
    const ChannelInfo& colour = declared.channels[kShaderChannelColor];
    const ChannelInfo& normal = declared.channels[kShaderChannelNormal];
    const ChannelInfo& tangent = declared.channels[kShaderChannelTangent];
    // Group 1 (normal, tangent) is needed first, in channel order: stream 1; group 0 next.
    EXPECT_EQ(normal.stream, 1);
    EXPECT_EQ(tangent.stream, 1) << "normal and tangent share one group-1 stream";
    EXPECT_EQ(colour.stream, 2);
    // The mesh itself occupies stream 0, so default streams are numbered from 1. Normal and
    // tangent take 4 bytes each, which gives offsets 0 and 4 and the stride of 8 checked below.
    EXPECT_EQ(normal.offset, 0);
    EXPECT_EQ(tangent.offset, 4);
    EXPECT_EQ(colour.offset, 0);
    EXPECT_EQ(colour.format, kChannelFormatColor);
    EXPECT_EQ(colour.dimension, 4);

    MeshBuffers buffers;
    AddDefaultStreams(m_Device, buffers, 3, kShaderChannelVertexMask | kShaderChannelNormalMask |
                                                kShaderChannelTangentMask | kShaderChannelTexCoord0Mask,
                      kShaderChannelVertexMask);
    ASSERT_EQ(buffers.streamCount, 1u) << "the texture coordinate is not under the mask";
    EXPECT_EQ(buffers.streams[0].stride, 8u);
    EXPECT_GE(buffers.streams[0].buffer->GetBufferSize(), 3u * 8);
    // This overload takes three vertex counts and sizes the buffers for their sum, 1 + 2 + 3 = 6.
    // Colour and normal belong to different groups, so two streams are added after the one already
    // present.
    AddDefaultStreams(m_Device, buffers, 1, 2, 3, kShaderChannelColorMask | kShaderChannelNormalMask, 0);
    EXPECT_EQ(buffers.streamCount, 3u);
    EXPECT_GE(buffers.streams[2].buffer->GetBufferSize(), 6u * 8);
}

TEST_F(VertexFormatTest, DeclarationsAreCachedPerRequestAndSecondFormat)
{
    GetGraphicsCaps().defaultChannelMask = 0;
    VertexFormat format(1, DefaultLayout(kShaderChannelVertexMask | kShaderChannelNormalMask), false);
    VertexChannelsLayout extraLayout = {};
    // The second layout numbers its own streams from 0, as the first does, so one of them has to
    // be shifted when the two are merged.
    extraLayout.channels[kShaderChannelColor] = {0, 0, kChannelFormatColor, 4};
    VertexFormat second(7, extraLayout, false);

    const uint32_t request = kShaderChannelVertexMask | kShaderChannelColorMask;
    // The first format has no colour and defaults are off, so this declaration leaves colour out,
    // while the next one takes it from the second format. The pointers differ, so the second
    // format must be part of the cache key.
    VertexDeclaration* alone = format.GetVertexDeclaration(request, nullptr);
    VertexDeclaration* merged = format.GetVertexDeclaration(request, &second);
    EXPECT_NE(alone, merged);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 2u);
    EXPECT_EQ(format.GetVertexDeclaration(request, nullptr), alone);
    EXPECT_EQ(format.GetVertexDeclaration(request, &second), merged);
    // Channels nobody has and no default supplies fold into the same key.
    EXPECT_EQ(format.GetVertexDeclaration(request | kShaderChannelTangentMask, nullptr), alone);
    // Five requests were made, but the device was asked twice; the other three came from the
    // cache.
    EXPECT_EQ(m_Device.requested.size(), 2u);
    EXPECT_EQ(m_Device.requested[1].channels[kShaderChannelColor].stream, 1) << "second layout follows the first";
}
