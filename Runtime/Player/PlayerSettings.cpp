/*
 * Supplies the default value of each scalar option, bounds the rendering path and colour space,
 * and passes the cursor and colour-space settings on to the engine. The constructor runs Reset,
 * stored content is read over those values through Transfer in the header, and AwakeAfterLoad then
 * hands the cursor on. Engine calls that go through SettingsHooks are optional, so each hook is
 * tested before use. The class start-up function installs a colour-space query that looks the
 * manager up on each call, and the clean-up function removes it.
 */
#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Serialize/FieldRenameTable.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
ORVEX_IMPLEMENT_SERIALIZE_WITH(PlayerSettings)

PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), bundleIdentifier("com.Company.ProductName"), bundleVersion("1.0")
{
    // The numbers and flags have no initialisers in the class, so this call is what gives them
    // defined values before anything is read. A new scalar field needs a line in Reset for the
    // same reason.
    Reset();
}

void PlayerSettings::Reset()
{
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    // The reference goes back to instance ID 0 together with its hotspot, because
    // ApplyDefaultCursor passes the two on as a pair.
    defaultCursor = Texture2DReference();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_RenderingPath = 1;
    m_MobileRenderingPath = 1;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_Stereoscopic3D = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    overrideIPodMusic = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    gpuSkinning = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    // Reset runs after the constructor's initialiser list, so these two literals decide the
    // starting value. They repeat the ones given there.
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    metroEnableIndependentInputSource = false;
    metroEnableLowLatencyPresentationAPI = false;
    xboxOneDisableKinectGpuReservation = false;
    virtualRealitySupported = false;
    cloudEnabled = false;
}

void PlayerSettings::CheckConsistency()
{
    // A stored 7 becomes 3 and a stored -1 becomes 0. The second matters because a camera uses -1
    // to ask for this value, so it can't be an answer itself.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::AwakeAfterLoad(int awakeMode)
{
    // Other awake modes leave the current cursor as it is.
    if (awakeMode != 1 && awakeMode != 2)
        return;
    // An installed hook replaces the engine's own device check rather than adding to it.
    const auto isGfxDevice = GetSettingsHooks().isGfxDevice;
    if (isGfxDevice ? isGfxDevice() : IsGfxDevice())
        ApplyDefaultCursor();
}

// Reached from AwakeAfterLoad, which looks for a graphics device first, and from
// PostInitializeClass_PlayerSettings, which looks only for the manager.
void PlayerSettings::ApplyDefaultCursor()
{
    Object* texture = InstanceIDToObjectOrLoad(defaultCursor.instanceID);
    // The ID alone says nothing about the class of the object it leads to, so the type is tested
    // before the object goes to the hook as a plain Object pointer.
    if (!texture || !texture->IsDerivedFrom(ClassID(Texture2D)))
        return;
    if (const auto setCursor = GetSettingsHooks().setDefaultCursorTexture)
        setCursor(texture, cursorHotspot);
}

bool PlayerSettings::GetAllowedAutorotation(int orientation) const
{
    // As unsigned, a negative value turns into a very large one, so -1 lands in the default branch
    // just as 4 does.
    switch (unsigned(orientation))
    {
    case 0: return allowedAutorotateToPortrait;
    case 1: return allowedAutorotateToPortraitUpsideDown;
    case 2: return allowedAutorotateToLandscapeRight;
    case 3: return allowedAutorotateToLandscapeLeft;
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

int PlayerSettings::GetEffectiveColorSpace() const
{
    const auto linear = GetSettingsHooks().hasLinearColorSpaceSupport;
    // A missing hook counts as no linear support. With a stored value of 1 the answer is 1 only if
    // the hook exists and returns true, otherwise 0.
    return linear && linear() ? m_ActiveColorSpace : 0;
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerByIndex(ManagerContext::kPlayerSettings));
}

PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

namespace
{
// Reports the stored colour space and the device's ability separately, where
// GetEffectiveColorSpace folds them into one answer.
bool QueryProjectColorSpace(int& activeColorSpace, bool& deviceSupportsLinear)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Both outputs stay untouched on this path, so a caller must test the result before reading
    // them.
    if (!settings)
        return false;
    activeColorSpace = settings->m_ActiveColorSpace;
    const auto linear = GetSettingsHooks().hasLinearColorSpaceSupport;
    deviceSupportsLinear = linear && linear();
    return true;
}
} // namespace

void InitializeClass_PlayerSettings()
{
    // The former name comes first and the current one second. The second must match the string
    // used in PlayerSettings::Transfer, so renaming a field there means changing it here too.
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterFieldRename("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterFieldRename("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    SetProjectColorSpaceQuery(&QueryProjectColorSpace);
}

void CleanupClass_PlayerSettings()
{
    // Drops the pointer to the function above, so colour-space code stops calling into this class
    // after clean-up.
    SetProjectColorSpaceQuery(nullptr);
}

void PostInitializeClass_PlayerSettings()
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}
