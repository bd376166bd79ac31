/*
 * Polls two keys once a frame and answers each on the spot, keeping no state between frames. The
 * two tests differ in kind, which sets how often each key acts.
 */
#include "Managed/Game/World/ScreenshotKey.h"

#include <string>

#include "Managed/Game/GameLiterals.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game
{
namespace
{
namespace M = OrvexEngine;

constexpr int32_t kCaptureKey = 113; // Q
constexpr int32_t kSizeKey = 122;    // Z
constexpr int32_t kSuperSize = 8;
constexpr char kSizeSeparator[] = " x ";
QuarnStringLiteral s_ScreenshotFile(GameLiterals::kScreenshotFile);

void ScreenshotKey_Update(ScreenshotKey*)
{
    if (M::Input_GetKey(kCaptureKey))
        M::Application_CaptureScreenshot(s_ScreenshotFile.Get(), kSuperSize);
    // Input_GetKeyDown is true only in the frame the press begins, so holding Z logs one line,
    // while Input_GetKey above stays true as long as Q is down.
    if (M::Input_GetKeyDown(kSizeKey))
    {
        // A 1280 by 720 screen gives "1280 x 720".
        const std::string size =
            std::to_string(M::Screen_get_width()) + kSizeSeparator + std::to_string(M::Screen_get_height());
        M::Debug_Log(quarn_string_new(size.c_str()));
    }
}
} // namespace

void DeclareScreenshotKey(QuarnImage* image)
{
    s_ScreenshotFile.Declare();
    QuarnDeclareClass<ScreenshotKey>(image, "", "ScreenshotKey")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Method("Update", &ScreenshotKey_Update, kQuarnMethodPrivate);
}
} // namespace Game
