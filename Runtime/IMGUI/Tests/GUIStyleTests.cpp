// GUIStyle drawing, measuring, caret and selection on a CPU-side dynamic VBO: every texture
// the GUI draws (backgrounds, images, caret and selection bars) is one chunk whose vertices
// give the rectangle, with the clip rectangle in force when it was drawn. Text is measured
// with the fixed test font (letters advance 10, lines 10 high).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace
{
// Pins the screen to 1024 by 768, so nothing the GUI code derives from the screen size depends on
// a real display.
class StyleTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
};

// One drawn texture as a test sees it, rebuilt by QuadDevice::Quads from a chunk's vertices. The
// rectangle is the bounding box of the vertex positions, so neither vertex order nor topology
// matters.
struct DrawnQuad
{
    Rectf rect;
    ColorRGBA32 color;
    Rectf clip; ///< the GUI clip rectangle in force
};

/// Remembers, with each chunk, the clip rectangle the clip texture matrix stands for.
class ClipRecordingVBO : public CpuDynamicVBO
{
public:
    explicit ClipRecordingVBO(GfxDevice& device) : m_Device(device) {}
    // Records the clip first and then forwards to the base class. Quads pairs clips[i] with
    // chunks[i], so exactly one clip has to be stored for each chunk the base adds.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicVBOChunkHandle& handle) override
    {
        // The matrix is read at the moment the chunk is requested, so the result is right only if
        // the drawing code sets its clip before it asks for a chunk. Elements 0 and 5 are the x
        // and y scales, 12 and 13 the translations.
        const Matrix4x4f& m = m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatGUIClipTexture);
        // The matrix maps the rect onto [1/16, 15/16]: invert that along each axis.
        const float sx = m[0], sy = m[5], tx = m[12], ty = m[13];
        // For a clip starting at x = 10 and 100 wide, sx is 0.875 / 100 = 0.00875 and tx is 0.0625
        // - 10 * sx = -0.025. Inverting gives (0.0625 + 0.025) / 0.00875 = 10 for the start, and
        // 0.875 / 0.00875 = 100 for the width, 0.875 being the distance from 1/16 to 15/16.
        const float x0 = (0.0625f - tx) / sx, y0 = (0.0625f - ty) / sy;
        clips.push_back(Rectf(x0, y0, 0.875f / sx, 0.875f / sy));
        return CpuDynamicVBO::GetChunk(stride, vertexCount, indexCount, topology, handle);
    }
    // Runs parallel to the base's chunks: same length, same index. Whoever clears one must clear
    // the other, as QuadDevice::Clear does.
    std::vector<Rectf> clips;

private:
    GfxDevice& m_Device;
};

// A memory-backed device that hands out the recording VBO and turns what it collected into
// DrawnQuads. Quads accumulate over draws until Clear is called, so a test that wants the result
// of one draw clears first.
class QuadDevice : public CpuMemoryDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override
    {
        // The new VBO gets this device because it reads the clip matrix from the device's built-in
        // parameters. clipVBO and vbo point at the same object; the typed pointer gives access to
        // the clips.
        clipVBO = ORVEX_NEW(ClipRecordingVBO, kMemGfxDevice)(*this);
        vbo = clipVBO;
        return vbo;
    }
    std::vector<DrawnQuad> Quads()
    {
        std::vector<DrawnQuad> out;
        // Until a VBO has been created nothing can have been drawn, so the answer is an empty list
        // and not an error.
        if (!clipVBO)
            return out;
        for (size_t i = 0; i < clipVBO->chunks.size(); ++i)
        {
            const CpuDynamicVBO::Chunk& chunk = clipVBO->chunks[i];
            // Starting from opposite infinities lets the first vertex set all four bounds,
            // including for rectangles at negative or very large coordinates.
            constexpr float kFar = std::numeric_limits<float>::infinity();
            float x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
            ColorRGBA32 color;
            for (uint32_t v = 0; v < chunk.vertexCount; ++v)
            {
                // The stride counts bytes. A vertex begins with its position as three floats, and
                // the packed colour takes the four bytes after them, at float index 3; a change to
                // the GUI vertex layout has to be followed here.
                const float* p = reinterpret_cast<const float*>(&chunk.vertices[size_t(v) * chunk.stride]);
                x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
                y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
                // The bytes are copied because the slot holds a packed colour and not a float.
                // Each vertex overwrites the one before, so the quad reports its last vertex's
                // colour, which stands for the whole quad when the tint is uniform.
                std::memcpy(&color, &p[3], 4);
            }
            out.push_back({Rectf(x0, y0, x1 - x0, y1 - y0), color, clipVBO->clips[i]});
        }
        return out;
    }
    // Empties both lists together to keep their indices paired, and does nothing when no VBO
    // exists yet.
    void Clear()
    {
        if (clipVBO)
            clipVBO->chunks.clear(), clipVBO->clips.clear();
    }
    ClipRecordingVBO* clipVBO = nullptr;
};

// Compares with a small tolerance, since clip rectangles come back through a float division. The
// checks are non-fatal, so one failure still reports all four values.
void ExpectRect(const Rectf& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_NEAR(r.x, x, 1e-3) << what;
    EXPECT_NEAR(r.y, y, 1e-3) << what;
    EXPECT_NEAR(r.width, w, 1e-3) << what;
    EXPECT_NEAR(r.height, h, 1e-3) << what;
}

// Gives each test a recording device, a GUI state with a repaint event, and a style that uses the
// fixed font. Tests change m_Style, m_Event and State(), draw, and then read m_Device.Quads().
class GUIStyleTest : public FontTest
{
protected:
    static void SetUpTestSuite()
    {
        FontTest::SetUpTestSuite();
        // Class registration is global to the process and another suite may have done it already,
        // so only missing classes are registered.
        for (auto [id, registerClass] : {std::pair{ClassID(Mesh), &RegisterClass_Mesh},
                                         std::pair{ClassID(Material), &RegisterClass_Material},
                                         std::pair{ClassID(Cubemap), &RegisterClass_Cubemap},
                                         std::pair{ClassID(Texture3D), &RegisterClass_Texture3D}})
            if (!Object::GetClassRTTI(id))
                registerClass();
        // Has to come after the registrations, so that the table includes the classes just added.
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        FontTest::SetUp();
        // The device is installed before the built-in textures are created and before anything is
        // drawn, so both use the recording one.
        SetGfxDevice(&m_Device);
        SetScreenManagerFactory([]() -> ScreenManager* { return new StyleTestScreen(); });
        CreateScreenManager();
        TextRendering::CreateTextMeshGeneratorCache();
        TextRendering::CreateTextRenderingModule();
        CreateGUIStates();
        // Caret and selection bars are the white texture.
        CreateBuiltinTextures();
        m_Font = &MakeFixedFont();
        // The style names its font by instance ID, as it does its backgrounds, and not by pointer.
        m_Style.font = m_Font->GetInstanceID();
        m_Style.richText = false;
        DisplayGUIState& state = GetCurrentGUIState();
        m_Event.type = kGUIEventRepaint;
        // The mouse starts outside the visible area, so a test sees a hover only if it asks for
        // one or moves the mouse itself.
        m_Event.mousePositionX = m_Event.mousePositionY = -100;
        state.currentEvent = &m_Event;
        // The event is a member of the fixture, so the state must not be told that it owns it.
        state.ownsEvent = false;
        state.clipStack.Begin(m_Event);
        // Drops whatever the setup itself may have drawn, so a test's first count starts at zero.
        m_Device.Clear();
    }
    void TearDown() override
    {
        // The clip stack and the event pointer are released while the GUI state still exists. The
        // rest then goes in roughly the reverse order of SetUp, with the base fixture last because
        // it was set up first.
        GetCurrentGUIState().clipStack.Reset();
        GetCurrentGUIState().currentEvent = nullptr;
        DestroyGUIStates();
        TextRendering::DestroyTextRenderingModule();
        TextRendering::DestroyTextMeshGeneratorCache();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        FontTest::TearDown();
    }

    // The pixels are left unset, as the tests look only at rectangles and colours of the vertices.
    // The size matters for images, whose layout depends on it, and not for backgrounds, which fill
    // the control.
    Texture2D& MakeTexture(int width, int height)
    {
        Texture2D& texture = Make<Texture2D>();
        texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1);
        return texture;
    }
    // Builds a content whose characters stay valid for the whole test, whether or not UTF16String
    // copies them: the string is stored in m_Texts and the pointer is taken from the stored copy,
    // not from the argument.
    GUIContent Text(const std::u16string& text)
    {
        m_Texts.push_back(text);
        GUIContent content;
        content.text = UTF16String(reinterpret_cast<const uint16_t*>(m_Texts.back().data()),
                                   uint32_t(m_Texts.back().size()));
        return content;
    }
    DisplayGUIState& State() { return GetCurrentGUIState(); }

    QuadDevice m_Device;
    Font* m_Font = nullptr;
    GUIStyle m_Style;
    InputEvent m_Event;
    // A list, because adding to it never moves earlier elements. In a vector, growth would move
    // short strings, whose characters lie inside the string object, and pointers from earlier Text
    // calls would dangle.
    std::list<std::u16string> m_Texts;
};

// A look is chosen only if its inputs ask for it and it has a background; otherwise the choice
// falls back to a plainer one. Only normal, active and on-normal have backgrounds here, so each
// case shows one step of that fallback.
TEST_F(GUIStyleTest, BackgroundAndStateChoice)
{
    Texture2D& normal = MakeTexture(8, 8);
    Texture2D& active = MakeTexture(8, 8);
    Texture2D& onNormal = MakeTexture(8, 8);
    m_Style.states[kGUIStyleNormal].background = normal.GetInstanceID();
    m_Style.states[kGUIStyleActive].background = active.GetInstanceID();
    m_Style.states[kGUIStyleOnNormal].background = onNormal.GetInstanceID();
    struct Case
    {
        bool hover, active, on, keyboard;
        int enabled;
        const GUIStyleState* expected;
    };
    const Case cases[] = {
        {true, false, false, false, 1, &m_Style.states[kGUIStyleNormal]}, // hover without background
        {true, true, false, false, 1, &m_Style.states[kGUIStyleActive]},
        {false, true, false, false, 1, &m_Style.states[kGUIStyleNormal]}, // active needs hover
        {true, true, false, false, 0, &m_Style.states[kGUIStyleNormal]},  // disabled
        {false, false, false, true, 1, &m_Style.states[kGUIStyleNormal]}, // no focused or hover look
        {true, true, true, false, 1, &m_Style.states[kGUIStyleOnNormal]}, // on active has none
        {false, false, true, false, 0, &m_Style.states[kGUIStyleOnNormal]},
    };
    for (const Case& c : cases)
    {
        State().enabled = c.enabled;
        // Addresses are compared, not values, because two states with equal contents would
        // otherwise pass for each other.
        EXPECT_EQ(&ChooseState(m_Style, State(), c.hover, c.active, c.on, c.keyboard), c.expected)
            << c.hover << c.active << c.on << c.keyboard << c.enabled;
    }
    // The on look wins on the strength of its own background, even when normal has none. With both
    // gone, the normal state is still returned, so the caller gets a valid state in every case.
    m_Style.states[kGUIStyleNormal].background = 0;
    State().enabled = 1;
    EXPECT_EQ(&ChooseState(m_Style, State(), false, false, true, false), &m_Style.states[kGUIStyleOnNormal]);
    m_Style.states[kGUIStyleOnNormal].background = 0;
    EXPECT_EQ(&ChooseState(m_Style, State(), false, false, true, false), &m_Style.states[kGUIStyleNormal]);
}

TEST_F(GUIStyleTest, DrawnRectangleFixedSizeCullingOverflowAndDisabledAlpha)
{
    Texture2D& normal = MakeTexture(8, 8);
    m_Style.states[kGUIStyleNormal].background = normal.GetInstanceID();
    m_Style.fixedWidth = 100;
    // The left edge 10.4 goes to 10 and the top 20.6 to 21. The fixed width replaces 300, so the
    // right edge 110.4 goes to 110 and the quad is 100 wide.
    DrawWithStates(m_Style, State(), Rectf(10.4f, 20.6f, 300, 30), GUIContent(), true, false, false, false);
    std::vector<DrawnQuad> quads = m_Device.Quads();
    ASSERT_EQ(quads.size(), 1u);
    ExpectRect(quads[0].rect, 10, 21, 100, 30, "fixed width");
    EXPECT_EQ(quads[0].color.a, 255);

    m_Style.fixedWidth = 0;
    // The order is left, right, top, bottom. The rectangle (10, 20, 50, 30) grows to x = 10 - 2, y
    // = 20 - 4, width 50 + 2 + 3 = 55 and height 30 + 4 + 5 = 39.
    m_Style.overflow = {2, 3, 4, 5};
    State().enabled = 0;
    m_Device.Clear();
    DrawWithStates(m_Style, State(), Rectf(10, 20, 50, 30), GUIContent(), false, false, false, false);
    quads = m_Device.Quads();
    ASSERT_EQ(quads.size(), 1u);
    ExpectRect(quads[0].rect, 8, 16, 55, 39, "overflow");
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(quads[0].color.a, 128) << "half alpha when disabled";

    // Wholly above or below the visible rect: nothing, and the mouse is not marked used.
    State().enabled = 1;
    // Control rectangles are relative to the pushed clip, which is 100 high: the one at -50 ends
    // at -20 and the one at 120 starts past the bottom. Taken as screen coordinates, 120 would lie
    // inside the clip.
    State().clipStack.Push(m_Event, Rectf(0, 100, 500, 100), Vector2f(0, 0), Vector2f(0, 0));
    m_Device.Clear();
    m_Event.mousePositionX = m_Event.mousePositionY = 5;
    for (float y : {-50.0f, 120.0f})
        DrawWithStates(m_Style, State(), Rectf(0, y, 50, 30), GUIContent(), true, false, false, false);
    EXPECT_TRUE(m_Device.Quads().empty());
    EXPECT_EQ(State().mouseUsed, 0);
}

/// Where the GUI texture draw puts an edge: the nearest pixel, halves up.
float Snapped(float v)
{
    // This differs from std::round on negative halves: -3.5 gives -3 here, where std::round gives
    // -4.
    return std::floor(v + 0.5f);
}

TEST_F(GUIStyleTest, EachEdgeOfTheControlRectRoundsHalfUpOnItsOwn)
{
    // x, y, width and height all differ so that an edge taken from another shows; beyond
    // 2^23 a float is whole already and the sum is kept, not converted (past 2^31 it could
    // not be).
    Texture2D& normal = MakeTexture(8, 8);
    m_Style.states[kGUIStyleNormal].background = normal.GetInstanceID();
    struct Case
    {
        Rectf rect;
        // Zero means no fixed size, in which case the rectangle's own width or height applies.
        float fixedWidth, fixedHeight;
    };
    const Case cases[] = {
        {Rectf(10.5f, 20.5f, 30.25f, 14.5f), 0, 0},   {Rectf(-2.7f, -3.5f, 5.0f, 4.2f), 0, 0},
        {Rectf(-0.5f, -0.25f, 7.5f, 0.75f), 0, 0},    {Rectf(1.0e7f, 5.4f, 3.0f, 2.6f), 0, 0},
        {Rectf(-9.0e6f, -7.6f, 2.5f, 9.5f), 0, 0},    {Rectf(3.49f, 8.51f, 100, 100), 12.5f, 6.25f},
        {Rectf(0.4999f, 1.5f, 2.5f, 3.5f), 0, 4.75f}, {Rectf(3.0e9f, 2.5f, 1024, 3), 0, 0},
    };
    for (const Case& c : cases)
    {
        m_Style.fixedWidth = c.fixedWidth;
        m_Style.fixedHeight = c.fixedHeight;
        m_Device.Clear();
        DrawWithStates(m_Style, State(), c.rect, GUIContent(), false, false, false, false);
        const std::vector<DrawnQuad> quads = m_Device.Quads();
        ASSERT_EQ(quads.size(), 1u) << c.rect.x;
        // The fixed size replaces the rectangle's before any rounding. For x = 3.49 with a fixed
        // width of 12.5, the right edge is 15.99 and snaps to 16; the left snaps to 3, so the quad
        // is 13 wide.
        const float w = c.fixedWidth != 0 ? c.fixedWidth : c.rect.width;
        const float h = c.fixedHeight != 0 ? c.fixedHeight : c.rect.height;
        const float x = Snapped(c.rect.x), y = Snapped(c.rect.y);
        // The right edge is snapped from the unrounded position plus width, not from a rounded
        // width: 10.5 + 30.25 = 40.75 gives 41, and with the left edge at 11 the width is 30. The
        // outer Snapped repeats the rounding that the texture draw applies to start plus width; it
        // changes nothing for ordinary whole values.
        const float right = Snapped(x + (Snapped(c.rect.x + w) - x));
        const float bottom = Snapped(y + (Snapped(c.rect.y + h) - y));
        // Exact comparison is intended, since snapped edges are whole numbers and a tolerance
        // could hide a wrong rounding.
        EXPECT_EQ(quads[0].rect.x, x) << c.rect.x;
        EXPECT_EQ(quads[0].rect.y, y) << c.rect.y;
        EXPECT_EQ(quads[0].rect.x + quads[0].rect.width, right) << c.rect.x;
        EXPECT_EQ(quads[0].rect.y + quads[0].rect.height, bottom) << c.rect.y;
    }
}

TEST_F(GUIStyleTest, TheImageLandsWhereTheLayoutPutsItBesideTheText)
{
    // Drawn content against LayoutContent over the rounded control's content rect: an image
    // with text, in each position, alignment and offset.
    Texture2D& normal = MakeTexture(8, 8);
    // Width and height differ, so swapped axes would show.
    Texture2D& image = MakeTexture(20, 12);
    m_Style.states[kGUIStyleNormal].background = normal.GetInstanceID();
    m_Style.padding = {3, 4, 2, 5};
    GUIContent content = Text(u"ABC");
    content.image = image.GetInstanceID();
    // With no padding and position 3, text only, CalcSize returns the bare size of the text, which
    // LayoutContent needs below.
    GUIStyle plain = m_Style;
    plain.padding = {};
    plain.imagePosition = 3;
    const Vector2f textSize = CalcSize(plain, content);
    // Three letters of 10 each. It is fatal because the expected layouts below are computed from
    // this size.
    ASSERT_EQ(textSize.x, 30.0f);
    const Rectf rect(10.3f, 20.6f, 120, 40);
    // What the control rounds to: 10.3 to 10, 20.6 to 21, and the far edges 130.3 and 60.6 to 130
    // and 61, which leaves 120 by 40.
    const Rectf rounded(10, 21, 120, 40);
    for (int position : {0, 1, 2, 3})
        for (int alignment : {0, 4, 8})
            for (Vector2f offset : {Vector2f(0, 0), Vector2f(1.5f, -2.25f)})
            {
                m_Style.imagePosition = position;
                m_Style.alignment = alignment;
                m_Style.contentOffset = offset;
                m_Device.Clear();
                DrawWithStates(m_Style, State(), rect, content, false, false, false, false);
                const std::vector<DrawnQuad> quads = m_Device.Quads();
                const std::string what = "position " + std::to_string(position) + " alignment " +
                                         std::to_string(alignment) + " offset " + std::to_string(offset.x);
                if (position == 3)
                {
                    EXPECT_EQ(quads.size(), 1u) << what << ": text only, the background";
                    continue;
                }
                ASSERT_EQ(quads.size(), 2u) << what;
                // The layout runs on the content rect of the already rounded control, here (13,
                // 23, 113, 33) after padding. Laying out the unrounded rectangle first could land
                // the image a pixel away. With position 2 no text takes part, so its size is
                // passed as zero.
                const Rectf expected =
                    LayoutContent(m_Style.ContentRect(rounded), Vector2f(20, 12),
                                  position == 2 ? Vector2f(0, 0) : textSize, position, alignment, offset)
                        .imageRect;
                // An empty image rectangle would make the edge checks below meaningless, so the
                // test stops here.
                ASSERT_GT(expected.width, 0.0f) << what;
                EXPECT_EQ(quads[1].rect.x, Snapped(expected.x)) << what;
                EXPECT_EQ(quads[1].rect.y, Snapped(expected.y)) << what;
                EXPECT_EQ(quads[1].rect.x + quads[1].rect.width, Snapped(expected.x + expected.width))
                    << what;
                EXPECT_EQ(quads[1].rect.y + quads[1].rect.height, Snapped(expected.y + expected.height))
                    << what;
            }
}

/// The text module in place of the fixture's while it lives, keeping the settings of the last
/// lookup.
struct RecordingTextModule : TextRendering::TextRenderingModule
{
    // The initializer saves the current module before the body replaces it, so the destructor can
    // put it back. As a local of the test body, the object is gone before TearDown destroys the
    // fixture's module.
    RecordingTextModule() : previous(GetITextRendering()) { SetITextRendering(this); }
    ~RecordingTextModule() override { SetITextRendering(previous); }
    TextRendering::TextMeshGenerator* GetGenerator(const char16_t* text, int32_t length, Font* font,
                                                   const TextRendering::TextGenerationSettings& settings) override
    {
        last = settings;
        ++lookups;
        // Forwards to its own base class and not to previous, so generators come from this
        // module's own cache and the fixture's module is left untouched.
        return TextRenderingModule::GetGenerator(text, length, font, settings);
    }
    TextRendering::ITextRendering* previous;
    TextRendering::TextGenerationSettings last;
    int lookups = 0;
};

TEST_F(GUIStyleTest, TheTextIsLookedUpWithTheStyleAndStateAsTheyAreAtEachDraw)
{
    // One change at a time and then back: each lookup carries every field as it is now.
    RecordingTextModule module;
    const GUIContent content = Text(u"AB");
    const Rectf rect(0, 0, 80, 20);
    struct Case
    {
        const char* what;
        void (*change)(GUIStyle&, DisplayGUIState&);
    };
    const Case cases[] = {
        {"as made", [](GUIStyle&, DisplayGUIState&) {}},
        {"alignment", [](GUIStyle& s, DisplayGUIState&) { s.alignment = 5; }},
        {"rich text", [](GUIStyle& s, DisplayGUIState&) { s.richText = true; }},
        {"text colour", [](GUIStyle& s, DisplayGUIState&) { s.states[kGUIStyleNormal].textColor = {1, 0.5f, 0, 1}; }},
        {"word wrap", [](GUIStyle& s, DisplayGUIState&) { s.wordWrap = true; }},
        {"pixels per point", [](GUIStyle&, DisplayGUIState& g) { g.pixelsPerPoint = 2; }},
        {"font size", [](GUIStyle& s, DisplayGUIState&) { s.fontSize = 12; }},
        {"font style", [](GUIStyle& s, DisplayGUIState&) { s.fontStyle = 2; }},
        {"as made again", [](GUIStyle&, DisplayGUIState&) {}},
    };
    for (const Case& c : cases)
    {
        // Each case changes a fresh copy of the style, so its change is gone in the next one. The
        // GUI state is shared between cases, so pixelsPerPoint has to be set back by hand before
        // the change is applied.
        GUIStyle style = m_Style;
        style.padding = {3, 5, 1, 1};
        DisplayGUIState& state = State();
        state.pixelsPerPoint = 1;
        c.change(style, state);
        const int before = module.lookups;
        DrawWithStates(style, state, rect, content, false, false, false, false);
        // One draw makes exactly one lookup. Without this check, last could still hold the
        // settings of the case before.
        ASSERT_EQ(module.lookups, before + 1) << c.what;
        const TextRendering::TextGenerationSettings& s = module.last;
        // The style's alignment travels in anchor, while the alignment field of the settings keeps
        // the same value in every case.
        EXPECT_EQ(s.anchor, style.alignment) << c.what;
        EXPECT_EQ(s.alignment, 3) << c.what;
        EXPECT_EQ(s.richText, style.richText) << c.what;
        EXPECT_TRUE(s.pixelCorrect) << c.what;
        EXPECT_EQ(s.color.GetUInt32(), ColorRGBA32(style.states[kGUIStyleNormal].textColor).GetUInt32()) << c.what;
        // With word wrap the text wraps at the content width: 80 less the left and right padding
        // of 3 and 5 is 72. Zero stands for no wrapping.
        EXPECT_EQ(s.wrapWidth, style.wordWrap ? 72.0f : 0.0f) << c.what;
        EXPECT_EQ(s.tabSize, 16.0f) << c.what;
        EXPECT_EQ(s.lineSpacing, 1.0f) << c.what;
        EXPECT_EQ(s.pixelsPerUnit, state.pixelsPerPoint) << c.what;
        EXPECT_EQ(s.fontSize, style.fontSize) << c.what;
        EXPECT_EQ(s.fontStyle, style.fontStyle) << c.what;
    }
    State().pixelsPerPoint = 1;
}

TEST_F(GUIStyleTest, TintsAndTheDisabledHalfAlphaReachEachDrawnPart)
{
    // The background under the global and background tints, the image under the global and
    // content tints, the text lookup under those and the state's text colour; disabled halves
    // only the alpha of each. Changed from draw to draw, nothing carries over.
    RecordingTextModule module;
    Texture2D& normal = MakeTexture(8, 8);
    Texture2D& image = MakeTexture(10, 10);
    m_Style.states[kGUIStyleNormal].background = normal.GetInstanceID();
    m_Style.states[kGUIStyleNormal].textColor = ColorRGBAf(1, 1, 0.5f, 1);
    m_Style.imagePosition = 0;
    GUIContent content = Text(u"A");
    content.image = image.GetInstanceID();
    struct Case
    {
        int enabled;
        ColorRGBAf color, background, contentTint;
    };
    // The second and third rows have the same tints and differ only in enabled, which isolates the
    // halved alpha. The last row repeats the first, so a tint or alpha kept from an earlier draw
    // would show.
    const Case cases[] = {
        {1, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {1, {0.5f, 1, 1, 1}, {1, 0.5f, 1, 0.5f}, {1, 1, 0.25f, 1}},
        {0, {0.5f, 1, 1, 1}, {1, 0.5f, 1, 0.5f}, {1, 1, 0.25f, 1}},
        {0, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {1, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    // Multiplies in floats and converts to bytes once at the end, so no rounding from a middle
    // step enters. In the third row the background is (0.5, 0.5, 1, 0.5) before the alpha is
    // halved to 0.25.
    auto expected = [](const ColorRGBAf& a, const ColorRGBAf& b, int enabled) {
        ColorRGBAf c(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
        if (!enabled)
            c.a *= 0.5f;
        return ColorRGBA32(c).GetUInt32();
    };
    for (const Case& c : cases)
    {
        State().enabled = c.enabled;
        State().color = c.color;
        State().backgroundColor = c.background;
        State().contentColor = c.contentTint;
        m_Device.Clear();
        DrawWithStates(m_Style, State(), Rectf(0, 0, 80, 20), content, false, false, false, false);
        const std::vector<DrawnQuad> quads = m_Device.Quads();
        ASSERT_EQ(quads.size(), 2u);
        const std::string what = std::to_string(c.enabled) + " " + std::to_string(c.color.r);
        EXPECT_EQ(quads[0].color.GetUInt32(), expected(c.color, c.background, c.enabled)) << what;
        EXPECT_EQ(quads[1].color.GetUInt32(), expected(c.color, c.contentTint, c.enabled)) << what;
        const ColorRGBAf tint(c.color.r * c.contentTint.r, c.color.g * c.contentTint.g, c.color.b * c.contentTint.b,
                              c.color.a * c.contentTint.a);
        // The text is checked through the lookup's colour, as it adds no quad. In the second row
        // (1, 1, 0.5, 1) under the tint (0.5, 1, 0.25, 1) gives (0.5, 1, 0.125, 1).
        EXPECT_EQ(module.last.color.GetUInt32(), expected(m_Style.states[kGUIStyleNormal].textColor, tint, c.enabled))
            << what;
    }
}

TEST_F(GUIStyleTest, ADeletedBackgroundOrImageIsNotDrawnFromAnEarlierLook)
{
    // Drawing remembers the objects it found: a deletion in between must be seen.
    auto produce = []() -> Texture2D&
    {
        // These two textures are deleted by the test itself partway through, so they are produced
        // directly and not through MakeTexture.
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1);
        return *texture;
    };
    Texture2D& background = produce();
    Texture2D& image = produce();
    m_Style.imagePosition = 2;
    m_Style.states[kGUIStyleNormal].background = background.GetInstanceID();
    GUIContent content;
    content.image = image.GetInstanceID();
    DrawWithStates(m_Style, State(), Rectf(0, 0, 50, 30), content, false, false, false, false);
    EXPECT_EQ(m_Device.Quads().size(), 2u) << "background and image";

    // The style and the content still hold the old instance IDs; only the objects behind them are
    // gone. The next draw has to look them up anew and find nothing.
    DeleteObject(&background);
    DeleteObject(&image);
    m_Device.Clear();
    DrawWithStates(m_Style, State(), Rectf(0, 0, 50, 30), content, false, false, false, false);
    EXPECT_TRUE(m_Device.Quads().empty());

    Texture2D& replacement = MakeTexture(8, 8);
    m_Style.states[kGUIStyleNormal].background = replacement.GetInstanceID();
    m_Device.Clear();
    DrawWithStates(m_Style, State(), Rectf(0, 0, 50, 30), content, false, false, false, false);
    // Only the background returns, because the content still names the deleted image.
    EXPECT_EQ(m_Device.Quads().size(), 1u);
}

TEST_F(GUIStyleTest, DrawControlMarksTheMouseUsedAndShowsHoverAndActive)
{
    Texture2D& normal = MakeTexture(8, 8);
    Texture2D& hover = MakeTexture(8, 8);
    m_Style.states[kGUIStyleNormal].background = normal.GetInstanceID();
    m_Style.states[kGUIStyleHover].background = hover.GetInstanceID();
    m_Style.states[kGUIStyleNormal].textColor = ColorRGBAf(1, 0, 0, 1);
    m_Event.mousePositionX = 20, m_Event.mousePositionY = 20;
    // The mouse position was changed after SetUp, so the clip stack is begun again with the event
    // as it now is. The point (20, 20) lies inside the control at (10, 10, 50, 20).
    State().clipStack.Begin(m_Event);
    State().shared->hotControl = 0;
    DrawControl(m_Style, State(), Rectf(10, 10, 50, 20), GUIContent(), 7, false);
    EXPECT_EQ(State().mouseUsed, 1);
    // Another control holds the mouse: no hover look.
    State().shared->hotControl = 3;
    // Counts the first draw alone, since the second has not happened yet. The device is not
    // cleared in between, so the later count of 2 covers both.
    ASSERT_EQ(m_Device.Quads().size(), 1u);
    DrawControl(m_Style, State(), Rectf(10, 10, 50, 20), GUIContent(), 7, false);
    State().shared->hotControl = 0;
    EXPECT_EQ(m_Device.Quads().size(), 2u);
}

TEST_F(GUIStyleTest, LayoutPlacesImageAndTextByPositionAndAlignment)
{
    // Image left of text: k = min(40 / 64, 30 / 64) gives 30 x 30, the text 1 pixel after it.
    GUIContentLayout l = LayoutContent(Rectf(0, 0, 80, 40), Vector2f(64, 64), Vector2f(50, 10), 0, 0, Vector2f(0, 0));
    // The text keeps its full 50 of the 80 pixels, which leaves 30 for the image. The 1 pixel gap
    // is not taken off first, so the text ends at 81. Its y of 10 centres it on the image's
    // height: (30 - 10) / 2.
    ExpectRect(l.imageRect, 0, 0, 30, 30, "image left");
    ExpectRect(l.textRect, 31, 10, 50, 10, "text after the image");
    // Image above text, centred in the column.
    l = LayoutContent(Rectf(0, 0, 100, 100), Vector2f(20, 20), Vector2f(50, 10), 1, 0, Vector2f(0, 0));
    // The column is as wide as the wider part, the text: (50 - 20) / 2 = 15. There is no gap in
    // this direction, so the text starts right at the image's bottom edge, 20.
    ExpectRect(l.imageRect, 15, 0, 20, 20, "image above");
    ExpectRect(l.textRect, 0, 20, 50, 10, "text below");
    struct Case
    {
        int alignment;
        float x, y;
    };
    // Alignment counts through three columns and then three rows. 4 is the middle, (100 - 50) / 2
    // = 25 and (100 - 10) / 2 = 45; 8 is the bottom right, 50 and 90; 2 is the top right. Values
    // outside 0 to 8 act like 0.
    for (const Case& c : {Case{4, 25, 45}, Case{8, 50, 90}, Case{9, 0, 0}, Case{-1, 0, 0}, Case{2, 50, 0}})
    {
        l = LayoutContent(Rectf(0, 0, 100, 100), Vector2f(0, 0), Vector2f(50, 10), 3, c.alignment, Vector2f(0, 0));
        ExpectRect(l.textRect, c.x, c.y, 50, 10, ("alignment " + std::to_string(c.alignment)).c_str());
    }
    // An image position outside the known ones yields an empty layout, although both image and
    // text have a size.
    l = LayoutContent(Rectf(0, 0, 100, 100), Vector2f(10, 10), Vector2f(50, 10), 7, 0, Vector2f(0, 0));
    EXPECT_EQ(l.width, 0.0f);
    EXPECT_EQ(l.imageRect.width, 0.0f);
}

TEST_F(GUIStyleTest, ClippingCutsOverflowingContentOnly)
{
    // Image above the text: the 200-wide text overflows the 100-wide content rect and the
    // 10 x 10 image is drawn under the clip.
    m_Style.clipping = 1;
    m_Style.imagePosition = 1;
    Texture2D& image = MakeTexture(10, 10);
    GUIContent content = Text(u"ABCDEFGHIJKLMNOPQRST"); // 200 wide
    content.image = image.GetInstanceID();
    DrawWithStates(m_Style, State(), Rectf(10, 10, 100, 30), content, false, false, false, false);
    std::vector<DrawnQuad> quads = m_Device.Quads();
    // The style has no background and text adds no chunk to the list, so the image is the only
    // quad.
    ASSERT_EQ(quads.size(), 1u) << "the image";
    ExpectRect(quads[0].clip, 10, 10, 100, 30, "cut at the content rect");

    m_Device.Clear();
    // Two letters are 20 wide, and the 10 high image with the 10 high line fits into the height of
    // 30, so nothing overflows and no clip is pushed.
    content = Text(u"AB");
    content.image = image.GetInstanceID();
    DrawWithStates(m_Style, State(), Rectf(10, 10, 100, 30), content, false, false, false, false);
    quads = m_Device.Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_GT(quads[0].clip.width, 1000.0f) << "fitting content keeps the visible rect";
}

TEST_F(GUIStyleTest, MeasuringTable)
{
    GUIStyle style = m_Style;
    style.padding = {2, 2, 2, 2};
    // Empty content still takes one line: 2 + 2 wide and 10 + 2 + 2 high.
    Vector2f size = CalcSize(style, GUIContent());
    EXPECT_EQ(size, Vector2f(4, 14)) << "the fixed font's line spacing is 10";
    m_Font->m_LineSpacing = 16;
    EXPECT_EQ(CalcSize(style, GUIContent()), Vector2f(4, 20));
    // The font is shared by all the styles below, so its line spacing is put back before going on.
    m_Font->m_LineSpacing = 10;
    style.fontSize = 20;
    // The style still has its padding here, so the result of 20 shows that GetLineHeight leaves it
    // out.
    EXPECT_EQ(GetLineHeight(style), 20.0f) << "scaled by the size over the font's own";

    GUIStyle fixed = m_Style;
    fixed.fixedWidth = 50;
    // Eight letters would measure 80, but the fixed width wins. No fixed height is set, so the
    // height is still measured.
    size = CalcSize(fixed, Text(u"ABCDEFGH"));
    EXPECT_EQ(size.x, 50.0f);
    EXPECT_GT(size.y, 0.0f);

    const Vector2f text = CalcSize(m_Style, Text(u"ABCD"));
    ASSERT_GT(text.x, 0.0f);
    Texture2D& square = MakeTexture(100, 100);
    GUIContent left = Text(u"ABCD");
    left.image = square.GetInstanceID();
    // The text is 40 wide and the limit 90, which leaves 50 for the image; the 100 by 100 square
    // shrinks to fit. The zero height does not limit anything.
    size = CalcSizeWithConstraints(m_Style, left, Vector2f(text.x + 50, 0));
    EXPECT_EQ(size, Vector2f(text.x + 50, 50)) << "image fitted to 50 x 50";

    Texture2D& wide = MakeTexture(100, 50);
    GUIStyle above = m_Style;
    above.imagePosition = 1;
    GUIContent image;
    image.image = wide.GetInstanceID();
    // Fitting a width of 100 into 40 scales by 0.4, so the height of 50 becomes 20.
    EXPECT_EQ(CalcSizeWithConstraints(above, image, Vector2f(40, 0)), Vector2f(40, 20));

    GUIStyle wrap = m_Style;
    wrap.wordWrap = true;
    float minWidth = -1, maxWidth = -1;
    CalcMinMaxWidth(wrap, Text(u"ABCDEFGHIJKL"), minWidth, maxWidth);
    // The minimum for wrapping text is well below the 120 its single unbroken word measures. The
    // maximum is the width without wrapping.
    EXPECT_EQ(minWidth, 32.0f);
    EXPECT_EQ(maxWidth, CalcSize(m_Style, Text(u"ABCDEFGHIJKL")).x);
    wrap.fixedWidth = 70;
    // A fixed width replaces both limits, whatever the text measures.
    CalcMinMaxWidth(wrap, Text(u"ABCDEFGHIJKL"), minWidth, maxWidth);
    EXPECT_EQ(minWidth, 70.0f);
    EXPECT_EQ(maxWidth, 70.0f);

    GUIStyle padded = m_Style;
    padded.padding = {3, 3, 1, 1};
    // One line of 10 plus 1 above and 1 below; the two letters do not wrap at 200.
    EXPECT_EQ(CalcHeight(padded, Text(u"AB"), 200), 12.0f);
}

TEST_F(GUIStyleTest, CaretAtTheRightEdgeMovesOnePixelLeft)
{
    const GUIContent content = Text(u"ABCDE");
    const Vector2f size = CalcSize(m_Style, content);
    // The control is exactly as wide as its text, so the caret after the last letter falls on the
    // right edge, where it would be outside the visible part.
    const Rectf rect(0, 0, size.x, 20);
    const Vector2f end = GetCursorPixelPosition(m_Style, rect, content, 5);
    // Makes sure the edge case really arises; otherwise the shift expected below would be checked
    // on an ordinary position.
    ASSERT_GE(end.x, rect.GetXMax());
    // Equal first and last indices mean there is no selection, so just the caret is drawn.
    DrawWithTextSelection(m_Style, rect, content, false, false, false, true, false, 5, 5, ColorRGBAf(1, 1, 1, 1),
                          ColorRGBAf(0, 0, 1, 1));
    std::vector<DrawnQuad> quads = m_Device.Quads();
    ASSERT_EQ(quads.size(), 1u);
    ExpectRect(quads[0].rect, end.x - 1, end.y, 1, 10, "caret");

    m_Device.Clear();
    DrawCursor(m_Style, rect, content, 2, ColorRGBAf(1, 1, 1, 1));
    quads = m_Device.Quads();
    ASSERT_EQ(quads.size(), 1u);
    const Vector2f p = GetCursorPixelPosition(m_Style, rect, content, 2);
    ExpectRect(quads[0].rect, p.x, p.y, 1, 10, "DrawCursor");
    // The way back from a point to an index: one pixel right of the caret and halfway down the
    // line is still nearest to index 2.
    EXPECT_EQ(GetCursorStringIndex(m_Style, rect, content, Vector2f(p.x + 1, p.y + 5)), 2);
}

TEST_F(GUIStyleTest, SelectionBarsPerLineAndNothingWhenDisabled)
{
    m_Style.wordWrap = true;
    const GUIContent content = Text(u"AAAA BBBB CCCC");
    // Each word is 40 wide and two with their space are 90, so a width of 45 puts one word on each
    // line.
    const Rectf rect(0, 0, 45, 100);
    // The counts below assume wrapped text, so the test first makes sure that index 12 is on a
    // lower line than index 1.
    ASSERT_GT(GetCursorPixelPosition(m_Style, rect, content, 12).y, GetCursorPixelPosition(m_Style, rect, content, 1).y);
    // Clears, draws the given range, and returns the number of bars. The style has no background,
    // so each quad is either a bar or the caret.
    auto bars = [&](int a, int b, bool composition = false) {
        m_Device.Clear();
        DrawWithTextSelection(m_Style, rect, content, false, false, false, true, composition, a, b,
                              ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 1, 1));
        return m_Device.Quads().size();
    };
    EXPECT_EQ(bars(1, 12), 3u) << "three lines";
    EXPECT_EQ(bars(12, 1), 3u) << "either direction";
    // Each of the first two lines takes four letters and a space, so index 10 is the start of the
    // third line. The selected part there has no width and gets no bar.
    EXPECT_EQ(bars(1, 10), 2u) << "the end at the left edge of the third line";
    EXPECT_EQ(bars(1, 3), 1u) << "one line";
    EXPECT_EQ(bars(1, 12, true), 4u) << "an underline per line and the caret";
    // Disabling the GUI suppresses composition underlines, the caret drawn for an empty range, and
    // the caret of DrawCursor alike.
    State().enabled = 0;
    EXPECT_EQ(bars(1, 12, true), 0u);
    EXPECT_EQ(bars(3, 3), 0u);
    m_Device.Clear();
    DrawCursor(m_Style, rect, content, 2, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(m_Device.Quads().empty());
}
} // namespace
