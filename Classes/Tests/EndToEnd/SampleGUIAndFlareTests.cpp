// The sample scene's Main Camera, which carries a GUILayer and a FlareLayer in level0, on
// Mesa through the real player: GUI elements drawing a solid texture and a nine-slice one
// into screen rectangles, and lens flares on two point lights, one of them behind the
// ground's collider. At the memory warning before frame 2 the test adds them; the last
// dumped frame is decoded and checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"

/// A GUI element drawing its texture into its rectangle, y down from the top of the screen.
class TextureElement : public GUIElement
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(TextureElement, GUIElement, 322, false)
    TextureElement(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    void RenderGUIElement(const Rectf& cameraRect) override
    {
        GfxDevice& device = GetGfxDevice();
        DeviceMatrixState saved(device);
        Matrix4x4f projection;
        projection.SetOrtho(cameraRect.x, cameraRect.x + cameraRect.width, cameraRect.y + cameraRect.height,
                            cameraRect.y, -1, 100);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f());
        device.SetWorldMatrix(Matrix4x4f());
        DrawGUITextureWithBorders(rect, texture, border, border, border, border, ColorRGBA32(255, 255, 255, 255),
                                  nullptr);
    }
    Rectf GetScreenRect(const Rectf&) override { return rect; }

    Texture2D* texture = nullptr;
    Rectf rect;
    int border = 0;
};
ORVEX_IMPLEMENT_OBJECT_CLASS(TextureElement, GUIElement)
// The flare asset is not in the engine's class set: this program provides it.
ORVEX_IMPLEMENT_OBJECT_CLASS(Flare, NamedObject)

namespace
{
const ColorRGBA32 kSolid(230, 26, 51, 255);
const ColorRGBA32 kBorder(0, 255, 0, 255);
const ColorRGBA32 kInside(255, 0, 255, 255);
const Rectf kSolidRect(20, 20, 100, 50);
// Above the control buttons, which the overlay canvas draws over the GUI layer.
const Rectf kSlicedRect(40, 300, 120, 80);

Camera* CameraNamedMain()
{
    dynamic_array<Object*> cameras;
    Object::FindObjectsOfType(ClassID(Camera), cameras, true);
    for (Object* object : cameras)
        if (std::string(static_cast<Camera*>(object)->GetGameObject().GetName()) == "Main Camera")
            return static_cast<Camera*>(object);
    return nullptr;
}

/// A 4 × 4 point-filtered texture: `edge` round the rim, `inside` in the middle 2 × 2.
Texture2D* MakeTexture(const ColorRGBA32& edge, const ColorRGBA32& inside)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    uint8_t* texels = texture->GetSharedTextureData()->GetData().data();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool middle = x > 0 && x < 3 && y > 0 && y < 3;
            std::memcpy(texels + (y * 4 + x) * 4, middle ? &inside : &edge, 4);
        }
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->UploadTexture(false);
    return texture;
}

void AddElement(const char* name, Texture2D* texture, const Rectf& rect, int border)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, true, 0, "Transform", "TextureElement", nullptr);
    auto* element = static_cast<TextureElement*>(gameObject.FindComponentOfExactClass(TextureElement::kClassIDStatic));
    element->texture = texture;
    element->rect = rect;
    element->border = border;
}

/// A point light at the position whose flare has one element half-way to the view centre.
void AddFlareLight(const char* name, const Vector3f& position, Flare& flare)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, "Transform", "Light", nullptr);
    gameObject.GetTransform().SetPosition(position);
    auto* light = static_cast<Light*>(gameObject.FindComponentOfExactClass(ClassID(Light)));
    light->GetWritableLightData().m_Type = kLightPoint;
    light->GetWritableLightData().m_Range = 0.01f; // lights nothing it could shine on
    light->GetWritableLightData().m_Flare.instanceID = flare.GetInstanceID();
    gameObject.Activate();
}

Flare& MakeFlare()
{
    auto& flare = *static_cast<Flare*>(Object::Produce(Flare::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault));
    flare.m_FlareTexture = MakeTexture(ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255));
    flare.m_TextureLayout = 2;
    flare.m_UseFog = false;
    FlareElement element;
    element.position = 0.5f;
    element.size = 10;
    element.color = ColorRGBAf(1, 1, 0, 1);
    flare.m_Elements.push_back(element);
    return flare;
}

struct PlayerRun
{
    DumpedFrame frame;
    bool hadGUILayer = false, hadFlareLayer = false, hadRaycast = false;
    int flareSlots = 0;
};

PlayerRun RunWithAdditions(const std::string& folder, int frames, const std::function<void(PlayerRun&)>& fitOut)
{
    PlayerRun run;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) { fitOut(run); });
    std::string error;
    EXPECT_TRUE(SetPresentedFrameDumpFolder(folder + "/frames", error)) << error;
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder, "2 memory\n", frames);
    GetHostNotificationCenter().RemoveObserver(probe);
    SetPresentedFrameDumpFolder("", error);
    EXPECT_EQ(exitCode, 0);
    char name[32];
    std::snprintf(name, sizeof(name), "/frames/frame-%05d.png", frames - 1);
    EXPECT_TRUE(DecodeDumpedFrame(folder + name, run.frame));
    return run;
}

bool Near(const uint8_t* pixel, const ColorRGBA32& c)
{
    return NearColor(pixel, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

/// The pixel at GUI coordinates (y down from the top).
const uint8_t* AtGUI(const DumpedFrame& frame, int x, int y)
{
    return frame.At(x, frame.height - 1 - y);
}
} // namespace

TEST(SampleGUILayer, TheMainCamerasGUILayerDrawsTexturesIntoTheirScreenRectangles)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const PlayerRun run = RunWithAdditions(folder.Path(), 3, [](PlayerRun& run) {
        Camera* camera = CameraNamedMain();
        ASSERT_NE(camera, nullptr);
        const auto* layer = static_cast<GUILayer*>(camera->GetGameObject().FindComponentOfExactClass(ClassID(GUILayer)));
        run.hadGUILayer = layer && layer->GetEnabled();
        RegisterClass_TextureElement();
        Object::BuildDerivationTable();
        AddElement("Solid", MakeTexture(kSolid, kSolid), kSolidRect, 0);
        AddElement("Sliced", MakeTexture(kBorder, kInside), kSlicedRect, 1);
    });
    EXPECT_TRUE(run.hadGUILayer) << "level0's Main Camera carries an enabled GUILayer";
    const DumpedFrame& f = run.frame;
    ASSERT_EQ(f.width, 640);
    const uint8_t* background = AtGUI(f, 5, 5);
    const auto isBackground = [&](const uint8_t* p) { return NearColor(p, background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f); };
    EXPECT_TRUE(Near(AtGUI(f, 70, 45), kSolid)) << DescribePixel(AtGUI(f, 70, 45));
    EXPECT_TRUE(Near(AtGUI(f, 20, 20), kSolid)) << "the first pixel inside";
    EXPECT_TRUE(Near(AtGUI(f, 119, 69), kSolid)) << "the last pixel inside";
    for (const auto& outside : {std::pair{19, 45}, std::pair{120, 45}, std::pair{70, 19}, std::pair{70, 70}})
        EXPECT_TRUE(isBackground(AtGUI(f, outside.first, outside.second)))
            << outside.first << "," << outside.second << ": " << DescribePixel(AtGUI(f, outside.first, outside.second));

    for (const auto& corner : {std::pair{40, 300}, std::pair{159, 300}, std::pair{40, 379}, std::pair{159, 379}})
        EXPECT_TRUE(Near(AtGUI(f, corner.first, corner.second), kBorder))
            << "corner " << corner.first << "," << corner.second << ": " << DescribePixel(AtGUI(f, corner.first, corner.second));
    EXPECT_TRUE(Near(AtGUI(f, 100, 340), kInside)) << DescribePixel(AtGUI(f, 100, 340));
    EXPECT_TRUE(Near(AtGUI(f, 100, 300), kBorder)) << "the top border row: " << DescribePixel(AtGUI(f, 100, 300));
    EXPECT_TRUE(isBackground(AtGUI(f, 39, 400)));
}

TEST(SampleLensFlares, AFlareInViewDrawsHalfWayToTheCentreAndAnOccludedOneDoesNot)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    // The camera sits at (0, 0, -5) looking along +z with a 60 degree view of 640 x 480.
    // Three units ahead, (1.732, -1.155) is pixel (560, 400) from the top; eight ahead,
    // (-3.849, -3.464) is pixel (120, 420), under the ground's box collider's top.
    // Fading in takes a third of a second; the scene loader replaces level0 at frame 25.
    const PlayerRun run = RunWithAdditions(folder.Path(), 22, [](PlayerRun& run) {
        Camera* camera = CameraNamedMain();
        ASSERT_NE(camera, nullptr);
        const auto* layer =
            static_cast<FlareLayer*>(camera->GetGameObject().FindComponentDerivedFrom(ClassID(FlareLayer)));
        run.hadFlareLayer = layer && layer->GetEnabled();
        run.hadRaycast = GetIRaycast() != nullptr;
        RegisterClass_Flare();
        Object::BuildDerivationTable();
        Flare& flare = MakeFlare();
        AddFlareLight("Flare Light", Vector3f(1.7320508f, -1.1547005f, -2), flare);
        AddFlareLight("Hidden Flare Light", Vector3f(-3.8490018f, -3.4641016f, 3), flare);
        run.flareSlots = GetFlareManagerPtr() ? int(GetFlareManagerPtr()->GetEntries().size()) : 0;
    });
    EXPECT_TRUE(run.hadFlareLayer) << "level0's Main Camera carries an enabled FlareLayer";
    EXPECT_TRUE(run.hadRaycast) << "the visibility rays go through the physics module";
    EXPECT_EQ(run.flareSlots, 2);
    const DumpedFrame& f = run.frame;
    ASSERT_EQ(f.width, 640);
    const uint8_t* background = AtGUI(f, 5, 5);
    // Added over the background: yellow at full brightness.
    const float lit[3] = {1, 1, std::fmin(1.0f, background[2] / 255.0f)};
    const uint8_t* visible = AtGUI(f, 440, 320);
    EXPECT_TRUE(NearColor(visible, lit[0], lit[1], lit[2])) << "half-way to the centre: " << DescribePixel(visible);
    EXPECT_TRUE(NearColor(AtGUI(f, 440, 370), background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f))
        << "beyond the quad's half-size of about 41 pixels";
    // The occluded flare's spot lies on the wall (white) or the background (blue): the yellow
    // flare would lift red above blue there.
    const uint8_t* hidden = AtGUI(f, 220, 330);
    EXPECT_LE(int(hidden[0]), int(hidden[2]) + 2) << "the occluded flare stays dark: " << DescribePixel(hidden);
}
