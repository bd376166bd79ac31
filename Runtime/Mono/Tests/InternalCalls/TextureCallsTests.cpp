// OrvexEngine.Texture and OrvexEngine.Texture2D: creation from scripts, the readability
// check, the screen-reading refusal and the byte arrays of encoding and loading.
#include <cstring>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureBindings.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Holds the script wrappers made through Create, so that TearDown can reach the native textures
// behind them and destroy them after each test.
class TextureCallsTest : public InternalCallTest
{
protected:
    // Goes from wrapper to native object and skips a wrapper that has none, which can be the case
    // after a refused creation.
    void TearDown() override
    {
        for (ScriptingObjectPtr wrapper : m_Wrappers)
            if (Object* object = GetCachedPtrFromScriptingObject(wrapper))
                DeleteObject(object);
        // The permission is global state. Setting it here keeps a test that ends early from
        // passing a refusal on to the next one.
        SetScreenReadingAllowed(true);
        InternalCallTest::TearDown();
    }
    ScriptingObjectPtr Create(int width, int height, int format)
    {
        ScriptingObjectPtr wrapper = NewScriptingWrapperForClassID(ClassID(Texture2D));
        // Recorded before the create call, because that call can raise; the wrapper is then on the
        // list whether or not a texture was made.
        m_Wrappers.push_back(wrapper);
        Texture2D_CUSTOM_Internal_Create(wrapper, width, height, format, false, false, nullptr);
        return wrapper;
    }
    std::vector<ScriptingObjectPtr> m_Wrappers;
};

TEST_F(TextureCallsTest, CreateMakesTheTextureOrRaisesForBadParameters)
{
    ScriptingObjectPtr wrapper = nullptr;
    // The wrapper is assigned inside the lambda so that it outlives the call; an empty string
    // means nothing was raised.
    EXPECT_EQ(RaisedBy([&] { wrapper = Create(20, 10, kTexFormatRGBA32); }), "");
    auto* texture = static_cast<Texture2D*>(GetCachedPtrFromScriptingObject(wrapper));
    ASSERT_NE(texture, nullptr);
    EXPECT_LT(texture->GetInstanceID(), 0) << "a run-time object";
    EXPECT_EQ(Texture_CUSTOM_Internal_GetWidth(wrapper), 20);
    EXPECT_EQ(Texture_CUSTOM_Internal_GetHeight(wrapper), 10);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1) << "not linear: sRGB";
    // Height 10 and the same format were accepted above with width 20, so it is the width of 20000
    // that gets refused.
    EXPECT_EQ(RaisedBy([&] { Create(20000, 10, kTexFormatRGBA32); }),
              "OrvexException: Failed to create texture because of invalid parameters.");
    EXPECT_EQ(RaisedBy([&] { Texture_CUSTOM_Internal_GetWidth(nullptr); }), "NullReferenceException: ");
}

TEST_F(TextureCallsTest, PixelCallsNeedAReadableTextureAndTheScreenPermission)
{
    ScriptingObjectPtr wrapper = Create(8, 8, kTexFormatRGB24);
    ColorRGBAf colour;
    EXPECT_EQ(RaisedBy([&] { Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(wrapper, 0.5f, 0.5f, &colour); }), "");

    // The texture is still readable and the 4 x 4 rectangle fits into its 8 x 8 pixels, which
    // leaves the permission as the reason for the refusal.
    SetScreenReadingAllowed(false);
    const Rectf rect(0, 0, 4, 4);
    EXPECT_EQ(RaisedBy([&] { Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(wrapper, &rect, 0, 0, false); }),
              "SecurityException: Reading from the screen is not allowed when you have used a downloaded texture "
              "without proper crossdomain.xml authorization");
    SetScreenReadingAllowed(true);

    // The last argument, true, gives up readability, so this has to follow the calls that need a
    // readable texture. The name is set because the message quotes it.
    Texture2D_CUSTOM_Apply(wrapper, false, true);
    static_cast<Texture*>(GetCachedPtrFromScriptingObject(wrapper))->SetName("locked");
    EXPECT_EQ(RaisedBy([&] { Texture2D_CUSTOM_Apply(wrapper, false, false); }),
              "OrvexException: Texture 'locked' is not readable, the texture memory can not be accessed from "
              "scripts. You can make the texture readable in the Texture Import Settings.");
    // The first 32 characters end just after the quoted name, so the check covers the exception
    // type and the texture but not the rest of the sentence.
    EXPECT_EQ(RaisedBy([&] { Texture2D_CUSTOM_EncodeToJPG(wrapper, 50); }).substr(0, 32),
              "OrvexException: Texture 'locked'");
}

TEST_F(TextureCallsTest, EncodedBytesLoadBackIntoATexture)
{
    ScriptingObjectPtr source = Create(16, 8, kTexFormatRGB24);
    // A quality of 250 lies above the usual JPEG scale, which ends at 100; the call must still
    // return a filled array.
    ScriptingArrayPtr jpeg = Texture2D_CUSTOM_EncodeToJPG(source, 250);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_GT(GetScriptingArrayLength(jpeg), 100);
    // Starting at 2 x 2 means that a size of 16 x 8 after loading can only come from the image.
    ScriptingObjectPtr target = Create(2, 2, kTexFormatRGBA32);
    EXPECT_TRUE(Texture2D_CUSTOM_LoadImage(target, jpeg, false));
    EXPECT_EQ(Texture_CUSTOM_Internal_GetWidth(target), 16);
    EXPECT_EQ(Texture_CUSTOM_Internal_GetHeight(target), 8);

    ScriptingArrayPtr png = Texture2D_CUSTOM_EncodeToPNG(source);
    ASSERT_NE(png, nullptr);
    ScriptingObjectPtr fromPng = Create(2, 2, kTexFormatRGBA32);
    EXPECT_TRUE(Texture2D_CUSTOM_LoadImage(fromPng, png, false));
    auto* loaded = static_cast<Texture2D*>(GetCachedPtrFromScriptingObject(fromPng));
    auto* original = static_cast<Texture2D*>(GetCachedPtrFromScriptingObject(source));
    // The target was created as RGBA32, so loading a PNG replaces the format as well as the size.
    EXPECT_EQ(loaded->GetTextureFormat(), kTexFormatARGB32);
    // 16 * 8 = 128 pixels. Both textures are read as ColorRGBA32, which makes them comparable
    // although their stored formats differ.
    std::vector<ColorRGBA32> a(128), b(128);
    ASSERT_TRUE(loaded->GetPixels32(0, a.data(), 128) && original->GetPixels32(0, b.data(), 128));
    EXPECT_EQ(a, b) << "PNG keeps the pixels";
}
} // namespace
