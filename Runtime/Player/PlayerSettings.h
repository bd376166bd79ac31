/*
 * Declares the settings as plain public fields and lists them once more in a single Transfer
 * template, which runs the same sequence for whatever transfer object it is given. That shared
 * sequence is the stored layout, so the order of its calls, the alignment steps between them and
 * the name strings all count. The two small structs carry a Transfer of their own and are nested
 * into the sequence as single fields. Numbers and flags of the main class have no initialisers and
 * depend on Reset, while strings and the asset list start empty.
 */
#pragma once
// The options the content was built with: identity, screen and orientation defaults,
// rendering path and colour space, iOS switches, and the options of every other platform
// the content format knows (kept so the stored layout stays complete; nothing here reads
// them). Loaded once from the global managers file; the player never changes it.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/MathTransfers.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

/// The aspect ratios a standalone build offers.
struct AspectRatios
{
    // These flags carry their own initialisers because PlayerSettings::Reset does not touch them.
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stored names are not the member names, since "4:3" can't be a C++ identifier. A
        // reader that matches by name depends on these exact strings.
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        // Five flags in a row can end off an alignment boundary, so the struct pads itself before
        // whatever follows.
        transfer.Align();
    }
};

/// A texture reference without the texture class: stored as "PPtr<Texture2D>".
struct Texture2DReference
{
    // Only the ID is kept, which lets this header do without the texture class. ApplyDefaultCursor
    // looks the object up and checks its class when the cursor is needed.
    int instanceID = 0;

    // Gives the name of the engine's typed pointer instead of this struct's own name, so the
    // stored type reads as a normal texture reference.
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Goes through the pointer helper and not through a plain integer transfer, so the value
        // is handled as an object reference.
        TransferPPtr(instanceID, transfer);
    }
};

// The fields can be written directly and nothing is checked on assignment. Range limits take
// effect only when CheckConsistency runs, and a field added here also needs a place in Transfer
// and, if it is a scalar, in Reset.
class PlayerSettings : public GlobalGameManager
{
    ORVEX_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Applies the default cursor for awake modes 1 and 2 when a graphics device exists.
    void AwakeAfterLoad(int awakeMode) override;
    /// Clamps the rendering path to 0..3 and the colour space to 0..1.
    void CheckConsistency() override;
    /// Every field with a plain default; names, aspect ratios and the preloaded list stay.
    void Reset() override;
    // Deliberately does nothing, so the values set by Reset or read from content stay in place.
    void ResetFromContext() override {}

    /// Orientation 0 portrait, 1 upside down, 2 landscape right, 3 landscape left; other
    /// values log "orientation out of range" and answer false.
    bool GetAllowedAutorotation(int orientation) const;
    /// The stored colour space when the device renders linear, else 0 (gamma).
    int GetEffectiveColorSpace() const;
    int GetMobileRenderingPath() const { return m_MobileRenderingPath; }
    /// The project's default rendering path for cameras that ask for it (-1).
    int GetRenderingPath() const { return m_RenderingPath; }
    // Content that stores this flag as "enableHWStatistics" reaches the same field through the
    // rename table.
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    /// Hands the default cursor texture and its hotspot to the cursor state; a null or
    /// unresolvable reference changes nothing.
    void ApplyDefaultCursor();

    // The body stands further down in this header because a template must be visible wherever it
    // is instantiated.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    bool AndroidProfiler;
    // Fixed-width integers are used for the stored numbers so that their size in the stream does
    // not depend on the platform's int.
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    // Reset leaves both names alone, so they are empty in a new object and keep their loaded
    // values after a later Reset.
    std::string companyName;
    std::string productName;
    // Used together with cursorHotspot; the hotspot has no effect here unless this reference leads
    // to a texture.
    Texture2DReference defaultCursor;
    Vector2f cursorHotspot;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    // The web size is kept apart from the standalone one, with defaults of 960 by 600 against 1024
    // by 768.
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    // Lies in 0..3 once CheckConsistency has run.
    int32_t m_RenderingPath;
    int32_t m_MobileRenderingPath;
    // What the project asks for, not what the device can do. Code that needs the space actually in
    // use should call GetEffectiveColorSpace.
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    bool m_Stereoscopic3D;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    // GetAllowedAutorotation maps orientations 0 to 3 onto this and the next three flags, in the
    // order declared.
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;       ///< "Override IPod Music"
    bool prepareIOSForRecording;  ///< "Prepare IOS For Recording"
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    // Unsigned, unlike the other stored numbers. The type is part of the layout description, so it
    // should not be changed to match its neighbours.
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool uiUse16BitDepthBuffer;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    // Brings its own defaults, with all five ratios allowed until content says otherwise.
    AspectRatios m_SupportedAspectRatios;
    // May be stored as "iPhoneBundleIdentifier", and the version below as "iPhoneBundleVersion";
    // the rename table leads both here.
    std::string bundleIdentifier;
    std::string bundleVersion;
    // Holds references to objects of any class, not the objects themselves.
    std::vector<PPtr<Object>> preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
    bool virtualRealitySupported;
    // This string and the two after it survive a Reset, while cloudEnabled goes back to false.
    std::string cloudProjectId;
    std::string projectName;
    std::string organizationId;
    bool cloudEnabled;
};

// One sequence serves every direction, so reading and writing can't drift apart. A stream without
// field names relies purely on the order and alignment here: swapping two int fields would
// exchange their values without any error. Readers that match by name rely on the strings instead,
// so both must be kept.
template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The base class data comes first in the layout, so this call has to stay ahead of the fields.
    Super::Transfer(transfer);
    // Marks the layout version before any field is handled. No branch below depends on it;
    // differences in names are left to the rename table.
    transfer.SetVersion(8);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    // A lone flag is padded here so that the integer after it starts on an aligned position. The
    // same pattern follows the other flags and flag groups that precede integers.
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    // Text can have any length, so the position after it is unpredictable without this step. A
    // three-letter name, for instance, would leave the next field off its boundary.
    transfer.Align();
    transfer.Transfer(productName, "productName");
    transfer.Align();
    // Runs Texture2DReference::Transfer, so a pointer is stored here rather than a bare number.
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot", 0x200000);
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    // The current names here are the targets of the "defaultWebScreenWidth" and
    // "defaultWebScreenHeight" renames.
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    // Three flags sit next to each other and share the one alignment step after them.
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    // Eight flags follow back to back, up to disableDepthAndStencilBuffers, before a single
    // alignment. A flag added or removed inside the run moves all later ones.
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    // The longest run, nineteen flags with one alignment at its end. Splitting it with another
    // Align would shift the rest of the layout.
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // This name and the next contain spaces and differ from the member names. Tidying them into
    // identifiers would stop name matching from finding the stored values.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    // This flag and the two after it are each padded on their own, unlike the packed runs above.
    // Merging them under one Align would change where every later field begins.
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    // Back to the packed form: five flags, then one alignment.
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    // Six flags are packed here before the controller count.
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    // The struct aligns itself at its end, and the list aligns once more before the bundle
    // strings.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Align();
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Align();
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Align();
    // Three flags follow the list directly, with no alignment step in this sequence between them.
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    // Each of the three strings is aligned separately, since each can end at any position.
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Align();
    transfer.Transfer(projectName, "projectName");
    transfer.Align();
    transfer.Transfer(organizationId, "organizationId");
    transfer.Align();
    // The layout ends on a single flag with no padding. A field appended after it would need an
    // Align first if it has to start on a boundary.
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}

/// The manager in ManagerContext slot 0; the reference form only after the global
/// managers are loaded.
PlayerSettings& GetPlayerSettings();
// Answers null while the slot is empty, so code that may run before loading should use this form
// and test the result.
PlayerSettings* GetPlayerSettingsPtr();
void RegisterClass_PlayerSettings();
/// Registers the former field names and answers the project colour-space query.
void InitializeClass_PlayerSettings();
// Takes back only the colour-space query; the field renames stay registered.
void CleanupClass_PlayerSettings();
/// Applies the default cursor when the manager is loaded.
void PostInitializeClass_PlayerSettings();
