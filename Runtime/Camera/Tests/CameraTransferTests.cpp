/*
 * Checks a camera's serialized form in three ways: values written by one camera read back into
 * another, the type tree dumps to a fixed text, and data in an older layout still loads. The older
 * layout is described by two small local structs whose Transfer methods name and order the fields
 * as stored. SafeReadFrom takes such a struct and reads it into a live Camera, where the getters
 * show what arrived.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
/// A camera saved before "orthographic" was renamed, with a layer mask of version 1.
struct OldBitField
{
    uint32_t m_Bits = 0x20;
    // The same type name as in the current tree, so the stored mask is matched by type. No version
    // is declared here, while the current tree shows v2.
    static const char* GetTypeString() { return "BitField"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Bits, "m_Bits"); }
};
struct OldCamera
{
    bool isOrthoGraphic = true;
    OldBitField mask;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(isOrthoGraphic, "is ortho graphic");
        // The bool takes less room than the 32-bit mask, so the stream is aligned before the mask
        // is stored.
        transfer.Align();
        transfer.Transfer(mask, "m_CullingMask");
    }
};
} // namespace

TEST_F(CameraTest, WrittenCameraReadsBackThroughEveryReader)
{
    Camera& written = MakeCamera();
    written.SetClearFlags(2);
    written.SetBackgroundColor(ColorRGBAf(0.19f, 0.30f, 0.47f, 1));
    written.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.6f));
    written.SetNear(0.5f);
    written.SetFar(200);
    written.SetFov(45);
    written.SetOrthographic(true);
    written.SetOrthographicSize(3);
    written.SetCullingMask(0x1234);
    written.SetRenderingPath(1);
    Camera& scratch = MakeCamera();
    ExpectRoundTripsByTree(written, scratch, "Camera");
    // Relies on the helper leaving its last read in scratch.
    EXPECT_EQ(scratch.GetCullingMask(), 0x1234u);
    EXPECT_TRUE(scratch.GetOrthographic());
    EXPECT_EQ(scratch.GetBackgroundColor(), written.GetBackgroundColor());
}

TEST_F(CameraTest, TypeTreeNamesTheFieldsInOrderWithTheirFlags)
{
    Camera& camera = MakeCamera();
    const std::string dump = Dump(TreeOf(camera, "Camera"));
    // Compared as exact text, so adding, moving, renaming or retyping a field, or changing its
    // flags or version, fails here. Two spaces of indent mark one level of nesting.
    const char* expected =
        "Base Camera v2 8000\n"
        "  m_GameObject PPtr<GameObject> 10041\n"
        "    m_FileID int 10041\n"
        "    m_PathID SInt64 10041\n"
        "  m_Enabled UInt8 4101\n"
        "  m_ClearFlags unsigned int 800\n"
        "  m_BackGroundColor ColorRGBA 200800\n"
        "    r float 200801\n"
        "    g float 200801\n"
        "    b float 200801\n"
        "    a float 200801\n"
        "  m_NormalizedViewPortRect Rectf v2 0\n"
        "    x float 0\n"
        "    y float 0\n"
        "    width float 0\n"
        "    height float 0\n"
        "  near clip plane float 0\n"
        "  far clip plane float 0\n"
        "  field of view float 800\n"
        "  orthographic bool 4000\n"
        "  orthographic size float 0\n"
        "  m_Depth float 0\n"
        "  m_CullingMask BitField v2 0\n"
        "    m_Bits unsigned int 400001\n"
        "  m_RenderingPath int 0\n"
        "  m_TargetTexture PPtr<RenderTexture> 0\n"
        "    m_FileID int 1\n"
        "    m_PathID SInt64 1\n"
        "  m_TargetDisplay int 0\n"
        "  m_TargetEye int 0\n"
        "  m_HDR bool 0\n"
        "  m_OcclusionCulling bool 4000\n"
        "  m_StereoConvergence float 0\n"
        "  m_StereoSeparation float 0\n"
        "  m_StereoMirrorMode bool 0\n";
    EXPECT_EQ(dump, expected);
}

TEST_F(CameraTest, OldDataReadsTheRenamedFieldAndWidensAVersionOneMask)
{
    OldCamera stored;
    Camera& camera = MakeCamera();
    ASSERT_TRUE(SafeReadFrom(stored, "Camera", camera));
    EXPECT_TRUE(camera.GetOrthographic()) << "\"is ortho graphic\" is read into \"orthographic\"";
    // Bit 5 is set in 0x20, so the upper 16 bits are filled in: 0x20 | 0xFFFF0000 = 0xFFFF0020.
    EXPECT_EQ(camera.GetCullingMask(), 0xFFFF0020u);

    // 0x10 is bit 4 alone, so the same read must leave the mask as stored.
    stored.mask.m_Bits = 0x10;
    ASSERT_TRUE(SafeReadFrom(stored, "Camera", camera));
    EXPECT_EQ(camera.GetCullingMask(), 0x10u) << "without bit 5 nothing is added";
}
