// The real player on the sample bundle: sharedassets0's checkerboard texture, as the level
// load read and uploaded it, looked at once the first frame ran, beside the PNG's gradient and
// the material that shows the checkerboard through a built-in shader of the extra file.
#include <gtest/gtest.h>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// The observer fills this during the run and the test checks it afterwards. It holds copied
// strings and numbers, so no check depends on an engine object still being alive once the player
// has ended. If the observer never fires, the zero and empty defaults fail the checks.
struct Seen
{
    int textures = 0;
    std::string name;
    int gradientWidth = 0;
    std::string materialShader, materialTexture;
    Vector4f materialScaleOffset;
    int width = 0, height = 0, mips = 0;
    bool uploaded = false, registered = false;
    ColorRGBA32 corner, nextCell;
};

TEST(SampleTexture, LevelZeroLoadsAndUploadsTheCheckerboard)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
    // Runs in the middle of the run, when the script's "3 memory" line posts the warning. It
    // captures `seen` by reference, so it must be removed before that local goes out of scope.
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            dynamic_array<Object*> all;
            Object::FindObjectsOfType(ClassID(Texture2D), all, true);
            // The built-in textures are hidden: only the level's own count, the six faces of
            // its sky and the built-in spot cookie "Soft.psd" aside.
            std::vector<Texture2D*> textures;
            for (Object* object : all)
            {
                const std::string name = object->GetName();
                // `rfind("Sky ", 0) != 0` is a prefix test: "Sky Up" would be left out, while
                // "Blue Sky " would stay in. "Soft" has to match the whole name.
                if (object->GetHideFlags() == 0 && name.rfind("Sky ", 0) != 0 && name != "Soft")
                    textures.push_back(static_cast<Texture2D*>(object));
            }
            seen.textures = int(textures.size());
            Texture2D* checker = nullptr;
            for (Object* object : textures)
                if (std::string(object->GetName()) == "Checker")
                    checker = static_cast<Texture2D*>(object);
                else if (std::string(object->GetName()) == "Gradient")
                    seen.gradientWidth = static_cast<Texture2D*>(object)->GetDataWidth();
            dynamic_array<Object*> materials;
            Object::FindObjectsOfType(ClassID(Material), materials, true);
            for (Object* object : materials)
                if (std::string(object->GetName()) == "Checker")
                {
                    Material& material = *static_cast<Material*>(object);
                    const int mainTex = GetPropertyIdByName("_MainTex");
                    seen.materialShader = material.GetShader() ? material.GetShader()->GetName() : "";
                    seen.materialTexture = material.GetTexture(mainTex) ? material.GetTexture(mainTex)->GetName() : "";
                    seen.materialScaleOffset = material.GetTextureScaleAndOffset(mainTex);
                }
            // The texture count, gradient and material are already stored by now. A missing
            // checkerboard leaves the name empty and the sizes zero, so the checks below report
            // it.
            if (!checker)
                return;
            Texture2D& texture = *checker;
            seen.name = texture.GetName();
            seen.width = texture.GetDataWidth();
            seen.height = texture.GetDataHeight();
            seen.mips = texture.GetMipmapCount();
            seen.uploaded = texture.IsUploaded();
            // Looking the ID up must give back this very object, which shows that the ID is
            // registered and belongs to this texture.
            seen.registered = Texture::FindTextureByID(texture.GetTextureID()) == &texture;
            // Sized for mip 0 of a 64 x 64 texture. Index 8 is the ninth pixel of the first stored
            // row, which has to differ in colour from pixel 0.
            std::vector<ColorRGBA32> pixels(64 * 64);
            if (texture.GetPixels32(0, pixels.data(), int(pixels.size())))
            {
                seen.corner = pixels[0];
                seen.nextCell = pixels[8];
            }
        });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "3 memory\n5 quit\n", 100);
    // Comes before the assertions because a failing `ASSERT_EQ` returns at once and would leave
    // the observer registered with a dangling reference.
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(seen.textures, 4) << "the checkerboard, the gradient, the streamed texture and the UI sprite's";
    EXPECT_EQ(seen.name, "Checker");
    EXPECT_EQ(seen.gradientWidth, 16);
    EXPECT_EQ(seen.materialShader, "Unlit/Texture");
    EXPECT_EQ(seen.materialTexture, "Checker");
    EXPECT_EQ(seen.materialScaleOffset, Vector4f(2, 2, 0, 0));
    EXPECT_EQ(seen.width, 64);
    EXPECT_EQ(seen.height, 64);
    // A full chain halves 64 down to 1: 64, 32, 16, 8, 4, 2, 1, which is seven levels.
    EXPECT_EQ(seen.mips, 7);
    EXPECT_TRUE(seen.uploaded) << "awoken after the load, it went to the device";
    EXPECT_TRUE(seen.registered);
    EXPECT_EQ(seen.corner, ColorRGBA32(240, 240, 240, 255));
    EXPECT_EQ(seen.nextCell, ColorRGBA32(48, 76, 120, 255));
}
} // namespace
