// The first picture: the real player on the sample bundle, three frames dumped as PNGs. The
// third is decoded with the engine's PNG decoder and compared with what the loaded level
// says: level0's camera and the cube's transform, as the engine's readers loaded them, give
// the background, the cube's colour and the cube's projected outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
struct Point
{
    float x, y;
};

struct Seen
{
    bool camera = false, cube = false;
    ColorRGBAf background;
    std::vector<Point> corners; ///< the cube's eight corners in screen pixels
};

float Cross(const Point& o, const Point& a, const Point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

/// Counter-clockwise convex hull (monotone chain).
std::vector<Point> ConvexHull(std::vector<Point> points)
{
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;)
    {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

/// Positive inside, by the distance to the nearest edge; negative outside (at least as far).
float SignedDistance(const std::vector<Point>& hull, const Point& p)
{
    float inside = 1e9f;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % hull.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        inside = std::min(inside, Cross(a, b, p) / length);
    }
    return inside;
}


bool Near(const uint8_t* pixel, const ColorRGBAf& c)
{
    return NearColor(pixel, c.r, c.g, c.b);
}

std::string Describe(const uint8_t* pixel)
{
    return DescribePixel(pixel);
}

const ColorRGBAf kCubeColor(1.0f, 0.5f, 0.0f, 1.0f);

/// Rows (from the bottom) of level0's control buttons, which the overlay canvas draws over
/// every camera.
bool InControlButtonRow(int y)
{
    return y >= 16 && y < 64;
}

/// Runs the player on the bundle for three frames, each dumped, and reads the loaded camera
/// and cube at the memory warning before frame 2.
Seen RunAndLook(const std::string& bundle, const std::string& folder)
{
    Seen seen;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            dynamic_array<Object*> cameras;
            Object::FindObjectsOfType(ClassID(Camera), cameras, true);
            const Camera* camera = nullptr;
            for (Object* object : cameras)
                if (std::string(static_cast<Camera*>(object)->GetGameObject().GetName()) == "Main Camera")
                    camera = static_cast<Camera*>(object);
            dynamic_array<Object*> gameObjects;
            Object::FindObjectsOfType(ClassID(GameObject), gameObjects, true);
            const GameObject* cube = nullptr;
            for (Object* object : gameObjects)
                if (std::string(object->GetName()) == "Orange Cube")
                    cube = static_cast<GameObject*>(object);
            if (!camera || !cube)
                return;
            seen.camera = seen.cube = true;
            seen.background = camera->GetBackgroundColor();
            const Matrix4x4f toWorld = cube->GetTransformPtr()->GetLocalToWorldMatrix();
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3f local(corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f);
                Vector3f screen;
                if (camera->ProjectWorldToScreen(toWorld.MultiplyPoint3(local), screen))
                    seen.corners.push_back(Point{screen.x, screen.y});
            }
        });
    // What the player's --dump-frames does before the run.
    std::string error;
    EXPECT_TRUE(SetPresentedFrameDumpFolder(folder + "/frames", error)) << error;
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder, "2 memory\n", 3, {}, bundle);
    GetHostNotificationCenter().RemoveObserver(probe);
    SetPresentedFrameDumpFolder("", error);
    EXPECT_EQ(exitCode, 0);
    return seen;
}

/// The corners, the centre and the cube's outline of the frame.
void ExpectTheFirstPicture(const DumpedFrame& frame, const Seen& seen, bool skipLowerRightQuarter)
{
    const int w = frame.width, h = frame.height;
    const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    for (const auto& c : corners)
    {
        if (skipLowerRightQuarter && c[0] >= w / 2 && c[1] < h / 2)
            continue;
        EXPECT_TRUE(Near(frame.At(c[0], c[1]), seen.background))
            << "corner " << c[0] << "," << c[1] << ": " << Describe(frame.At(c[0], c[1]));
    }
    EXPECT_TRUE(Near(frame.At(w / 2, h / 2), kCubeColor)) << "centre: " << Describe(frame.At(w / 2, h / 2));

    ASSERT_EQ(seen.corners.size(), 8u);
    const std::vector<Point> hull = ConvexHull(seen.corners);
    int wrongInside = 0, wrongOutside = 0, inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            if (skipLowerRightQuarter && x >= w / 2 && y < h / 2)
                continue;
            const float d = SignedDistance(hull, Point{x + 0.5f, y + 0.5f});
            const bool cube = Near(frame.At(x, y), kCubeColor);
            if (d > 1.0f)
            {
                ++inside;
                wrongInside += !cube;
            }
            else if (d < -1.0f)
                wrongOutside += cube;
        }
    EXPECT_GT(inside, 1000) << "the cube covers a good part of the frame";
    EXPECT_EQ(wrongInside, 0) << "pixels inside the projected outline that are not the cube's colour";
    EXPECT_EQ(wrongOutside, 0) << "pixels outside the outline in the cube's colour";
}
} // namespace

TEST(FirstPicture, TheThirdFrameShowsTheOrangeCubeOnTheBackground)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const Seen seen = RunAndLook(ORVEX_SAMPLE_BUNDLE_DIR, folder.Path());
    ASSERT_TRUE(seen.camera && seen.cube) << "level0 holds the camera and the cube";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::ifstream(folder.Path() + "/frames/frame-0000" + std::to_string(i) + ".png").good()) << i;
    DumpedFrame frame;
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00002.png", frame));
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    ExpectTheFirstPicture(frame, seen, false);
}

TEST(FirstPicture, ASecondCameraClearsItsLowerRightQuarterRed)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    const Seen seen = RunAndLook(ORVEX_TWO_CAMERA_BUNDLE_DIR, folder.Path());
    ASSERT_TRUE(seen.camera && seen.cube);
    DumpedFrame frame;
    ASSERT_TRUE(DecodeDumpedFrame(folder.Path() + "/frames/frame-00002.png", frame));
    ASSERT_EQ(frame.width, 640);
    int notRed = 0;
    for (int y = 0; y < frame.height / 2; ++y)
        for (int x = frame.width / 2; x < frame.width; ++x)
            notRed += !Near(frame.At(x, y), ColorRGBAf(1, 0, 0, 1)) && !InControlButtonRow(y);
    EXPECT_EQ(notRed, 0) << "the second camera's viewport (0.5, 0, 0.5, 0.5) is all red, but for the control buttons";
    ExpectTheFirstPicture(frame, seen, true);
}

// level0's "Sky Inset" camera: viewport (0.70, 0.70, 0.25, 0.25), clearing with the scene's
// six-sided sky and drawing nothing else. It looks along +Z, so the whole inset is the sky's
// front face: the solid "Sky Front" texture of the sample description, (120, 180, 235).
namespace
{
/// Runs the bundle and decodes its third frame, 640 × 480.
::testing::AssertionResult RunToThirdFrame(const std::string& bundle, const std::string& folder, Seen& seen,
                                           DumpedFrame& frame)
{
    seen = RunAndLook(bundle, folder);
    if (!seen.camera || !seen.cube)
        return ::testing::AssertionFailure() << "level0 holds the camera and the cube";
    if (!DecodeDumpedFrame(folder + "/frames/frame-00002.png", frame))
        return ::testing::AssertionFailure() << "no third frame";
    if (frame.width != 640 || frame.height != 480)
        return ::testing::AssertionFailure() << frame.width << " x " << frame.height;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(FirstPicture, TheSkyInsetShowsTheSkysFrontFace)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
    DumpedFrame frame;
    ASSERT_TRUE(RunToThirdFrame(ORVEX_SAMPLE_BUNDLE_DIR, folder.Path(), seen, frame));
    const ColorRGBAf front(120 / 255.0f, 180 / 255.0f, 235 / 255.0f, 1.0f);
    int notFront = 0;
    for (int y = 336; y <= 455; ++y)
        for (int x = 448; x <= 607; ++x)
            notFront += !Near(frame.At(x, y), front);
    EXPECT_EQ(notFront, 0) << "the inset is the front face; (448, 336): " << Describe(frame.At(448, 336));
    // Just outside the inset the Main Camera's background stays.
    for (int x = 446; x <= 609; ++x)
        for (int y : {335, 456})
            EXPECT_TRUE(Near(frame.At(x, y), seen.background)) << x << "," << y << ": " << Describe(frame.At(x, y));
    for (int y = 335; y <= 456; ++y)
        for (int x : {447, 608})
            EXPECT_TRUE(Near(frame.At(x, y), seen.background)) << x << "," << y << ": " << Describe(frame.At(x, y));
}
