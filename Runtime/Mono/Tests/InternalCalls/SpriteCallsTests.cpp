// OrvexEngine.Sprite: creation from a texture rectangle and its refusal.
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteBindings.h"
#include "Runtime/Graphics/TextureBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"

namespace
{
// Keeps the native objects a test makes in m_Objects and deletes them before the base class takes
// its world down. They go in the order they were added, so the texture is deleted before the
// sprite cut from it.
class SpriteCallsTest : public InternalCallTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        InternalCallTest::TearDown();
    }
    std::vector<Object*> m_Objects;
};

TEST_F(SpriteCallsTest, CreateRefusesARectangleOutsideTheTexture)
{
    // The wrapper comes first and the create call attaches a native 64x32 texture to it. That is
    // why the native object is fetched from the wrapper afterwards for clean-up.
    ScriptingObjectPtr textureWrapper = NewScriptingWrapperForClassID(ClassID(Texture2D));
    Texture2D_CUSTOM_Internal_Create(textureWrapper, 64, 32, kTexFormatRGBA32, false, false, nullptr);
    m_Objects.push_back(GetCachedPtrFromScriptingObject(textureWrapper));
    const Vector2f pivot(0.5f, 0.5f);
    const Vector4f border;
    struct Case
    {
        Rectf rect;
        const char* raised;
    };
    // The first rectangle starts half a pixel left of the texture. The second runs from 20 to 36
    // in a texture 32 high. The third ends at 48 + 16 = 64 and 16 + 16 = 32, exactly on both far
    // edges, and is accepted: touching the edge still counts as inside.
    const Case cases[] = {
        {Rectf(-0.5f, 0, 16, 16),
         "ArgumentException: Could not create sprite (-0.500000, 0.000000, 16.000000, "
         "16.000000) from a 64x32 texture."},
        {Rectf(0, 20, 16, 16), "ArgumentException: Could not create sprite (0.000000, 20.000000, 16.000000, "
                               "16.000000) from a 64x32 texture."},
        {Rectf(48, 16, 16, 16), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rect.x);
        // RaisedBy returns the exception's text, so the sprite has to leave the lambda through
        // this captured variable.
        ScriptingObjectPtr sprite = nullptr;
        EXPECT_EQ(RaisedBy(
                      [&] {
                          sprite = Sprite_CUSTOM_INTERNAL_CALL_Create(textureWrapper, &c.rect, &pivot, 100.0f,
                                                                      0, 1, &border);
                      }),
                  c.raised);
        // A refused rectangle has no sprite to inspect, so the checks below are for the accepted
        // case.
        if (*c.raised)
            continue;
        auto* created = static_cast<Sprite*>(GetCachedPtrFromScriptingObject(sprite));
        ASSERT_NE(created, nullptr);
        m_Objects.push_back(created);
        EXPECT_EQ(created->GetRect(), c.rect);
        EXPECT_FALSE(created->IsPolygon());
        EXPECT_FALSE(created->GetRenderData().uvsDirty) << "awake: the UVs are made";
        EXPECT_EQ(created->GetRenderData().GetSharedData().vertices.size(), 4u) << "16 x 16: the quad";
    }
}
} // namespace
