// The clip stack: the mouse in clip coordinates and back, mouse-inside at the edges, the
// repaint projection onto the screen or a render texture, and the clip texture's matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// Gives the tests a known screen size, which the repaint test expects to see as the viewport.
class Screen1024x768 : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
};

// Runs each test against a recording graphics device and a fixed-size screen, then puts the
// previous device back so that later tests are not left with a pointer to a destroyed member.
class GUIClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGfxDeviceUnchecked();
        SetGfxDevice(&m_Device);
        // The factory has to be in place before CreateScreenManager, which is what brings the
        // fixed-size screen into use.
        SetScreenManagerFactory([]() -> ScreenManager* { return new Screen1024x768(); });
        CreateScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        SetGfxDevice(m_Previous);
    }
    static InputEvent Mouse(int type, float x, float y, float dx, float dy)
    {
        InputEvent event;
        event.type = type;
        event.mousePositionX = x, event.mousePositionY = y;
        event.deltaX = dx, event.deltaY = dy;
        return event;
    }
    /// A GUI point through the device's projection, in clip space.
    Vector2f Clip(float x, float y) const
    {
        const Vector3f p = m_Device.projection.MultiplyPoint3(Vector3f(x, y, 0));
        return Vector2f(p.x, p.y);
    }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GUIClipStack m_Stack;
};

TEST_F(GUIClipTest, TheRootClipShowsTheMouseAsItIsAndTheEndGivesItBack)
{
    InputEvent e = Mouse(kGUIEventMouseDrag, 100, 50, 3, 4);
    m_Stack.Begin(e);
    EXPECT_EQ(e.mousePositionX, 100.0f);
    EXPECT_EQ(e.mousePositionY, 50.0f);
    EXPECT_EQ(e.deltaX, 3.0f);
    EXPECT_EQ(e.deltaY, 4.0f);
    EXPECT_TRUE(m_Stack.IsMouseInside());

    // The clip starts at (40, 20), so the mouse at (100, 50) becomes (60, 30). The delta stays at
    // 3 because moving the origin does not change a distance.
    m_Stack.Push(e, Rectf(40, 20, 200, 100), Vector2f(0, 0), Vector2f(0, 0));
    EXPECT_EQ(e.mousePositionX, 60.0f) << "clip-local";
    EXPECT_EQ(e.mousePositionY, 30.0f);
    EXPECT_EQ(e.deltaX, 3.0f);
    // Unclip gives the event its screen position back while the clip is still on the stack, so the
    // Pop below is still needed.
    m_Stack.Unclip(e);
    EXPECT_EQ(e.mousePositionX, 100.0f);
    m_Stack.Pop(e);
    m_Stack.End(e);
    EXPECT_EQ(e.mousePositionX, 100.0f);
    EXPECT_EQ(e.mousePositionY, 50.0f);
    EXPECT_EQ(e.deltaX, 3.0f);
    EXPECT_EQ(e.deltaY, 4.0f);
    EXPECT_EQ(m_Stack.GetCount(), 0u);
    EXPECT_EQ(m_Stack.ToLocal(Vector2f(5, 5)).x, 0.0f) << "an empty stack maps everything to the origin";
}

TEST_F(GUIClipTest, AScrollWheelKeepsItsDeltaThroughAClip)
{
    InputEvent e = Mouse(kGUIEventScrollWheel, 100, 50, 0, 5);
    m_Stack.Begin(e);
    // The local position subtracts both the clip's origin and the scroll offset: 50 - 20 - (-30) =
    // 60. The wheel's delta is a scroll amount and must come through unchanged.
    m_Stack.Push(e, Rectf(40, 20, 200, 100), Vector2f(-10, -30), Vector2f(0, 0));
    EXPECT_EQ(e.deltaX, 0.0f);
    EXPECT_EQ(e.deltaY, 5.0f);
    EXPECT_EQ(e.mousePositionY, 60.0f) << "the scroll offset moves the content";
    m_Stack.Pop(e);
    m_Stack.End(e);
    EXPECT_EQ(e.deltaY, 5.0f);
}

TEST_F(GUIClipTest, TheRightAndBottomEdgesAreOutside)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The clip covers x from 10 up to 110 and y from 20 up to 70. The left and top edges belong to
    // it, so (10, 20) is inside, while x = 110 and y = 70 are already outside.
    const Case cases[] = {{10, 20, true}, {109.5f, 69.5f, true}, {110, 40, false}, {50, 70, false}, {9.9f, 40, false}};
    for (const Case& c : cases)
    {
        InputEvent e = Mouse(kGUIEventMouseDown, c.x, c.y, 0, 0);
        m_Stack.Begin(e);
        m_Stack.Push(e, Rectf(10, 20, 100, 50), Vector2f(0, 0), Vector2f(0, 0));
        EXPECT_EQ(m_Stack.IsMouseInside(), c.inside) << c.x << ", " << c.y;
        // Reset drops the root and the pushed clip at once, so each case starts from an empty
        // stack without a Pop and an End.
        m_Stack.Reset();
    }
}

TEST_F(GUIClipTest, TheRepaintProjectionCoversTheScreenOrTheActiveRenderTexture)
{
    // A repaint event is used because this test reads back the projection and viewport that Begin
    // sets on the device. Clip space runs from -1 to 1 with y pointing up, so the GUI's top left
    // corner maps to (-1, 1).
    InputEvent e = Mouse(kGUIEventRepaint, 0, 0, 0, 0);
    m_Stack.Begin(e);
    Vector2f topLeft = Clip(0, 0), bottomRight = Clip(1024, 768);
    EXPECT_NEAR(topLeft.x, -1, 1e-4);
    EXPECT_NEAR(topLeft.y, 1, 1e-4);
    EXPECT_NEAR(bottomRight.x, 1, 1e-4);
    EXPECT_NEAR(bottomRight.y, -1, 1e-4);
    EXPECT_EQ(m_Device.viewport.width, 1024);
    EXPECT_EQ(m_Device.viewport.height, 768);

    RenderSurfaceBase target{};
    target.width = target.height = 256;
    target.colorSurface = 1;
    m_Device.activeColor = &target;
    // Begin is called again so that the projection is worked out afresh with the 256 by 256
    // surface active; point (256, 256) is then the bottom right corner.
    m_Stack.Begin(e);
    bottomRight = Clip(256, 256);
    EXPECT_NEAR(bottomRight.x, 1, 1e-4);
    EXPECT_NEAR(bottomRight.y, -1, 1e-4);
    EXPECT_EQ(m_Device.viewport.width, 256);
    // The screen becomes the target again before the clip matrix is checked.
    m_Device.activeColor = nullptr;

    // The clip texture's matrix follows the visible rect of the applied clip.
    m_Stack.Push(e, Rectf(10, 20, 100, 50), Vector2f(0, 0), Vector2f(0, 0));
    const Matrix4x4f& clip = m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatGUIClipTexture);
    // The points are local to the clip: (0, 0) is its top left corner and (100, 50) its bottom
    // right, although the clip sits at (10, 20). The corners land on 1/16 and 15/16 of the
    // texture.
    EXPECT_FLOAT_EQ(clip.MultiplyPoint3(Vector3f(0, 0, 0)).x, 0.0625f);
    EXPECT_FLOAT_EQ(clip.MultiplyPoint3(Vector3f(100, 50, 0)).y, 0.9375f);
}

TEST(GUIClipTextureMatrix, MapsTheRectangleOntoTheInnerTexels)
{
    // For x the scale is 0.875 / 100 = 0.00875 and the offset 0.0625 - 10 * 0.00875 = -0.025, so
    // 10 maps to 0.0625 and 110 to 0.9375.
    const Matrix4x4f m = MakeGUIClipTextureMatrix(Rectf(10, 20, 100, 50));
    const Vector3f low = m.MultiplyPoint3(Vector3f(10, 20, 0)), high = m.MultiplyPoint3(Vector3f(110, 70, 0));
    EXPECT_FLOAT_EQ(low.x, 0.0625f);
    EXPECT_FLOAT_EQ(low.y, 0.0625f);
    EXPECT_FLOAT_EQ(high.x, 0.9375f);
    EXPECT_FLOAT_EQ(high.y, 0.9375f);
    EXPECT_EQ(m[10], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    // A width of zero and a negative height both give an infinite scale, so a negative size
    // behaves like an empty one rather than mirroring the texture.
    const Matrix4x4f empty = MakeGUIClipTextureMatrix(Rectf(10, 20, 0, -5));
    EXPECT_TRUE(std::isinf(empty[0]));
    EXPECT_TRUE(std::isinf(empty[5]));
}
} // namespace

TEST_F(GUIClipTest, NoClipMaterialWithoutItsBuiltInShader)
{
    EXPECT_EQ(GetGUIClipMaterial(), nullptr);
    EXPECT_EQ(GetGUIClipTextMaterial(), nullptr);
}

TEST_F(GUIClipTest, SetClipRectWritesTheMatrixUnlessItIsAlreadyInPlace)
{
    BuiltinShaderParamValues& params = m_Device.GetBuiltinParamValues();
    // Compares all sixteen elements exactly with a freshly built matrix, since a tolerance could
    // hide an element that was not rewritten.
    const auto inPlace = [&params](const Rectf& rect) {
        const Matrix4x4f& m = params.GetMatrixParam(kShaderMatGUIClipTexture);
        const Matrix4x4f wanted = MakeGUIClipTextureMatrix(rect);
        for (int i = 0; i < 16; ++i)
            if (m[i] != wanted[i])
                return false;
        return true;
    };
    // Identity differs from a clip matrix only in m[10]: a partial match must still be written.
    params.SetMatrixParam(kShaderMatGUIClipTexture, Matrix4x4f());
    // This rectangle gives a scale of 0.875 / 0.875 = 1 and an offset of 0.0625 - 0.0625 = 0,
    // which is the identity except for the 0 in m[10].
    SetGUIClipRect(Rectf(0.0625f, 0.0625f, 0.875f, 0.875f));
    EXPECT_TRUE(inPlace(Rectf(0.0625f, 0.0625f, 0.875f, 0.875f)));
    EXPECT_EQ(params.GetMatrixParam(kShaderMatGUIClipTexture)[10], 0.0f);
    SetGUIClipRect(Rectf(10, 20, 100, 50));
    EXPECT_TRUE(inPlace(Rectf(10, 20, 100, 50)));
    // The repeated call takes the case where the matrix is already in place, and must leave it
    // correct.
    SetGUIClipRect(Rectf(10, 20, 100, 50));
    EXPECT_TRUE(inPlace(Rectf(10, 20, 100, 50)));
    SetGUIClipRect(Rectf(10, 20, 0, 50));
    EXPECT_TRUE(std::isinf(params.GetMatrixParam(kShaderMatGUIClipTexture)[0]));

    // Any one element of the parameter written over, or any one edge of the rectangle changed,
    // is seen.
    const Rectf rect(10, 20, 100, 50);
    for (int i = 0; i < 16; ++i)
    {
        SetGUIClipRect(rect);
        // Exactly one element is made wrong behind the setter's back, so a comparison that left
        // out element i would skip the write and fail here.
        params.GetWritableMatrixParam(kShaderMatGUIClipTexture)[i] += 3;
        SetGUIClipRect(rect);
        EXPECT_TRUE(inPlace(rect)) << "element " << i;
    }
    // Each round first puts the original rectangle in place and then changes one of its four
    // values by 1, so a comparison that overlooked that value would keep the old matrix.
    for (int edge = 0; edge < 4; ++edge)
    {
        SetGUIClipRect(rect);
        Rectf moved = rect;
        (&moved.x)[edge] += 1;
        SetGUIClipRect(moved);
        EXPECT_TRUE(inPlace(moved)) << "edge " << edge;
    }
}
