// GUIText: its stored form in every transfer kind, the font and material it draws with, and
// where its block lands on the screen and in the camera's pixel matrix.
#include "Runtime/Camera/Tests/TypeTreeDump.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"

using namespace transfertest;

namespace
{
// The size matches the 800 x 600 rectangles the tests pass in and the factors in PixelOf; change
// all of them together.
class Screen800x600 : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

/// Keeps every view and projection matrix set, so a test reads those in force at the draw.
class MatrixLogDevice : public TexelDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& m) override
    {
        // The matrix is logged and then passed on, so the base device still holds the state that
        // the drawing code may read back.
        views.push_back(m);
        TexelDevice::SetViewMatrix(m);
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        projections.push_back(m);
        TexelDevice::SetProjectionMatrix(m);
    }
    std::vector<Matrix4x4f> views, projections;
};

/// A stored GUIText in the other byte order: each leaf of the layout reversed in place.
Bytes SwapGUIText(Bytes bytes)
{
    // The offset of the next leaf. The calls below must follow the stored order exactly, since
    // each one starts where the last one ended.
    size_t at = 0;
    auto leaf = [&](size_t size) {
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + size));
        at += size;
    };
    // Rounds the offset up to a multiple of four: 13 becomes 16, and 16 stays 16. Padding is
    // stepped over, not reversed.
    auto align = [&] { at = (at + 3) & ~size_t(3); };
    leaf(4), leaf(8), leaf(1), align(); // m_GameObject, m_Enabled
    int32_t length;
    // The length is read while it is still in native order. After the leaf(4) below it would come
    // out byte-swapped and send the offset far past the buffer.
    std::memcpy(&length, &bytes[at], 4);
    leaf(4), at += size_t(length), align(); // m_Text
    // The two 16-bit fields fill one word together, so no alignment is needed between them and the
    // floats: pixel offset x and y, line spacing and tab size.
    leaf(2), leaf(2), leaf(4), leaf(4), leaf(4), leaf(4); // anchor to tab size
    // A reference is a 4-byte file ID directly followed by an 8-byte path ID, with no padding even
    // where the second starts off an 8-byte boundary.
    leaf(4), leaf(8), leaf(4), leaf(8);                   // m_Font, m_Material
    leaf(4), leaf(4);                                     // size, style
    at += 4;                                              // m_Color: r, g, b, a in either order
    leaf(1), leaf(1);
    // Catches a field added to or dropped from the layout without a change here. For "Score 3" the
    // text ends at 27, is padded to 28, and the walk finishes at 86.
    EXPECT_EQ(at, bytes.size());
    return bytes;
}

// Sets up what a GUIText needs to draw: a logging device, a screen of known size, the text module
// with its generator cache, and a font with a default material. MakeText builds the element,
// PixelOf maps mesh points through the logged matrices, and GeneratorOf finds the mesh that was
// drawn.
class GUITextTest : public FontTest
{
protected:
    static void SetUpTestSuite()
    {
        FontTest::SetUpTestSuite();
        // Classes that already have type information are skipped, because another suite in the
        // same process may have registered them.
        for (auto [id, registerClass] : {std::pair{ClassID(Mesh), &RegisterClass_Mesh},
                                         std::pair{ClassID(Material), &RegisterClass_Material},
                                         std::pair{ClassID(GameObject), &RegisterClass_GameObject},
                                         std::pair{ClassID(Transform), &RegisterClass_Transform},
                                         std::pair{ClassID(GUIText), &RegisterClass_GUIText}})
            if (!Object::GetClassRTTI(id))
                registerClass();
        // Built after the registrations so that it covers the new classes; IsDerivedFrom in the
        // tests relies on it.
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        FontTest::SetUp();
        // Installed after the base set-up, so that nothing done there can put another device in
        // its place.
        SetGfxDevice(&m_Device);
        // The factory has to be in place before CreateScreenManager asks it for the manager.
        SetScreenManagerFactory([]() -> ScreenManager* { return new Screen800x600(); });
        CreateScreenManager();
        TextRendering::CreateTextMeshGeneratorCache();
        TextRendering::CreateTextRenderingModule();
        m_Font = &MakeFixedFont();
        m_Font->m_DefaultMaterial = &Make<Orvex::Material>();
    }
    void TearDown() override
    {
        // The fixture's own set-up is undone before the base class's, and the factory is cleared
        // only once the manager it made has been released.
        TextRendering::DestroyTextRenderingModule();
        TextRendering::DestroyTextMeshGeneratorCache();
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        ReleaseScreenManager();
        SetScreenManagerFactory(nullptr);
        FontTest::TearDown();
    }

    // Makes a game object with a transform and a GUIText, and records it for TearDown. The
    // position is a fraction of the screen, so the default of (0.5, 0.5) is pixel (400, 300).
    GUIText& MakeText(const char* text, Vector3f position = Vector3f(0.5f, 0.5f, 0))
    {
        auto* gameObject = static_cast<GameObject*>(
            Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform = static_cast<Transform*>(
            Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        auto* guiText =
            static_cast<GUIText*>(Object::Produce(ClassID(GUIText), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before the text and font are assigned below, so it cannot overwrite them.
        guiText->Reset();
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(guiText);
        m_Made.push_back(gameObject);
        transform->SetPosition(position);
        guiText->m_Text = text;
        guiText->m_Font = m_Font;
        return *guiText;
    }

    /// The pixel at which a mesh point lands under the matrices in force during the draw: the
    /// projection LoadPixelMatrix set and the element's view, on an 800 x 600 camera rect.
    Vector2f PixelOf(const Vector3f& point)
    {
        EXPECT_GE(m_Device.views.size(), 2u);
        EXPECT_GE(m_Device.projections.size(), 2u);
        // One more matrix is set once the mesh is drawn, so the entry before the last is the one
        // the draw used. Call this before another element is rendered, or it reads that element's
        // matrices.
        const Matrix4x4f& view = m_Device.views[m_Device.views.size() - 2];
        const Matrix4x4f& projection = m_Device.projections[m_Device.projections.size() - 2];
        // Clip coordinates run from -1 to 1 with y up: a clip x of 0 is pixel 400, and a clip y of
        // -1 is pixel 0 at the bottom edge.
        const Vector3f clip = (projection * view).MultiplyPoint3(point);
        return Vector2f((clip.x + 1) * 0.5f * 800, (clip.y + 1) * 0.5f * 600);
    }

    // Asks the cache with the same text, font and settings as the draw. Font size, style, line
    // spacing and tab size are not copied, so use it only for texts that leave those at their
    // Reset values.
    TextRendering::TextMeshGenerator* GeneratorOf(GUIText& text)
    {
        TextRendering::TextGenerationSettings s;
        s.anchor = text.m_Anchor;
        s.alignment = text.m_Alignment;
        s.richText = text.m_RichText;
        s.pixelCorrect = text.m_PixelCorrect;
        // Each char is widened to one UTF-16 unit, which is correct for ASCII text only.
        const std::u16string units(text.m_Text.begin(), text.m_Text.end());
        return TextRendering::GetTextMeshGeneratorCache().GetGenerator(
            reinterpret_cast<const uint16_t*>(units.data()), int32_t(units.size()), m_Font, s);
    }

    MatrixLogDevice m_Device;
    Font* m_Font = nullptr;
    // Holds the game objects from MakeText, which TearDown destroys; the pointers are not valid
    // after that.
    std::vector<GameObject*> m_Made;
};

TEST_F(GUITextTest, ConstructorAndResetValues)
{
    GUIText& text = MakeText("");
    EXPECT_EQ(text.m_Anchor, 0);
    EXPECT_EQ(text.m_Alignment, 0);
    EXPECT_EQ(text.m_LineSpacing, 1.0f);
    EXPECT_EQ(text.m_TabSize, 4.0f);
    EXPECT_TRUE(text.m_PixelCorrect);
    EXPECT_TRUE(text.m_RichText);
    EXPECT_EQ(text.m_FontSize, 0);
    EXPECT_EQ(text.m_Color.GetUInt32(), 0xFFFFFFFFu);
    // The ID is spelled as a number so that a change to the class's ID fails here.
    EXPECT_EQ(text.GetClassID(), 132);
    EXPECT_TRUE(text.IsDerivedFrom(ClassID(GUIElement)));
}

TEST_F(GUITextTest, StoredLayoutRoundTripsThroughEveryReader)
{
    GUIText& written = MakeText("Score 3");
    // Anchor, alignment, line spacing, font size, colour and both flags get values other than the
    // Reset ones, so a reader that skips one of them leaves scratch different from the original.
    written.m_Anchor = 4;
    written.m_Alignment = 2;
    written.m_PixelOffset = Vector2f(3, -4);
    written.m_LineSpacing = 1.5f;
    written.m_FontSize = 32;
    written.m_FontStyle = 1;
    written.m_Color = ColorRGBA32(0x11, 0x22, 0x33, 0x44);
    written.m_PixelCorrect = false;
    written.m_RichText = false;
    // A null font keeps the stored reference independent of the fixture's font, which exists only
    // in memory. Scratch starts with that font set, so the read also has to clear it.
    written.m_Font = PPtr<Font>::FromInstanceID(0);
    GUIText& scratch = MakeText("");
    // Native, then through the tree, then from a file of the other byte order.
    const Bytes bytes = Write(written);
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, scratch));
    // Writing scratch again and comparing bytes checks the whole stored form at once, including
    // fields without a check of their own below.
    EXPECT_EQ(Write(scratch), bytes);
    // Back to the defaults, so values left by the native read cannot make the tree read pass.
    scratch.Reset();
    ASSERT_TRUE(SafeRead(TreeOf(written, "GUIText"), bytes, scratch));
    EXPECT_EQ(Write(scratch), bytes);
    // Scratch still holds the right colour from the tree read. Zeroing it means the colour checks
    // below pass only if the swapped read stored it.
    scratch.m_Color = ColorRGBA32(0, 0, 0, 0);
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(SwapGUIText(bytes), scratch));
    EXPECT_EQ(Write(scratch), bytes);
    EXPECT_EQ(scratch.m_Text, "Score 3");
    EXPECT_EQ(scratch.m_Anchor, 4);
    EXPECT_EQ(scratch.m_Alignment, 2);
    EXPECT_EQ(scratch.m_PixelOffset.y, -4.0f);
    EXPECT_EQ(scratch.m_FontSize, 32);
    EXPECT_FALSE(scratch.m_PixelCorrect);
    // The colour's bytes keep their order whichever byte order the file has.
    EXPECT_EQ(scratch.m_Color.r, 0x11);
    EXPECT_EQ(scratch.m_Color.g, 0x22);
    EXPECT_EQ(scratch.m_Color.b, 0x33);
    EXPECT_EQ(scratch.m_Color.a, 0x44);

    // The order here is the one SwapGUIText walks, so a layout change has to be made in both. The
    // colour is a single unsigned int in the tree, yet its four bytes are not reversed.
    const char* expected =
        "Base GUIText v3 8000\n"
        "  m_GameObject PPtr<GameObject> 10041\n"
        "    m_FileID int 10041\n"
        "    m_PathID SInt64 10041\n"
        "  m_Enabled UInt8 4101\n"
        "  m_Text string 4800\n"
        "    Array Array 801\n"
        "      size int 801\n"
        "      data char 801\n"
        "  m_Anchor SInt16 800\n"
        "  m_Alignment SInt16 800\n"
        "  m_PixelOffset Vector2f 200000\n"
        "    x float 200000\n"
        "    y float 200000\n"
        "  m_LineSpacing float 0\n"
        "  m_TabSize float 0\n"
        "  m_Font PPtr<Font> 0\n"
        "    m_FileID int 1\n"
        "    m_PathID SInt64 1\n"
        "  m_Material PPtr<Material> 0\n"
        "    m_FileID int 1\n"
        "    m_PathID SInt64 1\n"
        "  m_FontSize int 0\n"
        "  m_FontStyle int 0\n"
        "  m_Color ColorRGBA v2 0\n"
        "    rgba unsigned int 1\n"
        "  m_PixelCorrect bool 0\n"
        "  m_RichText bool 0\n";
    EXPECT_EQ(Dump(TreeOf(written, "GUIText")), expected);
}

TEST_F(GUITextTest, EmptyTextDrawsNothingAndHasNoScreenRect)
{
    GUIText& text = MakeText("");
    // Counted before the call, so views set earlier do not matter; an unchanged count shows that
    // the element returned without setting a matrix.
    const size_t views = m_Device.views.size();
    text.RenderGUIElement(Rectf(0, 0, 800, 600));
    EXPECT_EQ(m_Device.views.size(), views);
    // The rectangle is zero in position as well as size, although the element itself sits at (400,
    // 300).
    const Rectf r = text.GetScreenRect(Rectf(0, 0, 800, 600));
    EXPECT_EQ(r, Rectf(0, 0, 0, 0));
}

TEST_F(GUITextTest, PixelCorrectBlockStartsAtItsPositionAndRunsDown)
{
    GUIText& text = MakeText("AB\nCD");
    text.RenderGUIElement(Rectf(0, 0, 800, 600));
    TextRendering::TextMeshGenerator* generator = GeneratorOf(text);
    ASSERT_NE(generator, nullptr);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Every vertex lies right of and below (400, 300); the first line's glyph tops touch 300.
    float left = 1e9f, top = -1e9f, bottom = 1e9f;
    // GetVertices writes through a bare pointer, so the vector must already have room for every
    // vertex.
    std::vector<Vector3f> vertices(mesh->GetVertexCount());
    mesh->GetVertices(vertices.data());
    for (const Vector3f& v : vertices)
    {
        const Vector2f p = PixelOf(v);
        left = std::min(left, p.x);
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
    }
    EXPECT_FLOAT_EQ(left, 401.0f) << "the fixed font's glyphs start one pixel in";
    // With y up, the block hangs down from 300: two lines of 10 pixels bring the lowest vertex to
    // 280.
    EXPECT_FLOAT_EQ(top, 300.0f);
    EXPECT_FLOAT_EQ(bottom, 280.0f) << "the second line lies below the first";

    // A Rectf starts at its lower edge, so y is the element's 300 less the block's height; a block
    // 20 high starts at 280.
    const Rectf screen = text.GetScreenRect(Rectf(0, 0, 800, 600));
    EXPECT_EQ(screen, Rectf(400, 300 - generator->GetRect().height, generator->GetRect().width,
                            generator->GetRect().height));
}

TEST_F(GUITextTest, RightAlignmentShiftsTheDrawnBlockButNotTheScreenRect)
{
    GUIText& left = MakeText("AB\nC");
    left.RenderGUIElement(Rectf(0, 0, 800, 600));
    // Taken now, because rendering the second element appends its own matrices and PixelOf would
    // then read those.
    const Vector2f leftOrigin = PixelOf(Vector3f(0, 0, 0));
    const Rectf leftRect = left.GetScreenRect(Rectf(0, 0, 800, 600));

    GUIText& right = MakeText("AB\nC");
    right.m_Alignment = 2;
    right.RenderGUIElement(Rectf(0, 0, 800, 600));
    const float w = GeneratorOf(right)->GetRect().width;
    // The mesh origin moves right by the full block width: with a width of 20 it goes from 400 to
    // 420.
    EXPECT_FLOAT_EQ(PixelOf(Vector3f(0, 0, 0)).x, leftOrigin.x + w);
    EXPECT_EQ(right.GetScreenRect(Rectf(0, 0, 800, 600)), leftRect);
}

TEST_F(GUITextTest, FontAndMaterialFallBacks)
{
    GUIText& text = MakeText("A");
    // Both start null, so the values checked below can only have come from the call.
    Font* font = nullptr;
    Orvex::Material* material = nullptr;
    ASSERT_TRUE(text.GetFontAndMaterial(font, material));
    EXPECT_EQ(font, m_Font);
    EXPECT_EQ(material, static_cast<Orvex::Material*>(m_Font->m_DefaultMaterial));

    // The font lacks its default material: the set one is used.
    m_Font->m_DefaultMaterial = PPtr<Orvex::Material>();
    // The fixture makes a new font for each test, so the default material cleared above need not
    // be put back.
    Orvex::Material& own = Make<Orvex::Material>();
    text.m_Material = &own;
    ASSERT_TRUE(text.GetFontAndMaterial(font, material));
    EXPECT_EQ(font, m_Font);
    EXPECT_EQ(material, &own);
}
} // namespace
