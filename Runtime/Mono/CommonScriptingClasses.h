/*
 * Keeps the set of managed handles in a single macro list, from which the struct members, the
 * entry count and the lookups are all generated, so the three cannot drift apart. The user of the
 * list passes four macros, one per kind of entry, and each entry expands to a call of the matching
 * one. To add an entry, write one line in the list and raise the asserted count in the source
 * file; the member and its lookup follow from that line. Code that reads the table names the
 * member directly, as in GetCommonScriptingClasses().waitForSeconds.
 */
#pragma once
// The managed classes and methods of the engine API assembly that native code needs by
// handle, each looked up once by namespace and name. Read through GetCommonScriptingClasses.
#include "Runtime/Mono/ScriptingTypes.h"

// One line per entry, in table order: CLASS / QUIET_CLASS (member, namespace, class) and
// METHOD / QUIET_METHOD (member, namespace, class, method). Quiet entries may be missing
// without a log line.
#define ORVEX_COMMON_SCRIPTING_CLASSES(CLASS, QUIET_CLASS, METHOD, QUIET_METHOD)                             \
    QUIET_CLASS(androidJNIHelperInternal, "OrvexEngine", "_AndroidJNIHelper")                                \
    QUIET_CLASS(androidJNIHelper, "OrvexEngine", "AndroidJNIHelper")                                         \
    CLASS(animationCurve, "OrvexEngine", "AnimationCurve")                                                   \
    QUIET_CLASS(animator, "OrvexEngine", "Animator")                                                         \
    METHOD(callLogCallback, "OrvexEngine", "Application", "CallLogCallback")                                 \
    CLASS(assemblyIsEditorAssembly, "OrvexEngine", "AssemblyIsEditorAssembly")                               \
    CLASS(assetBundleCreateRequest, "OrvexEngine", "AssetBundleCreateRequest")                               \
    CLASS(assetBundleRequest, "OrvexEngine", "AssetBundleRequest")                                           \
    CLASS(asyncOperation, "OrvexEngine", "AsyncOperation")                                                   \
    METHOD(checkIsEditorScript, "OrvexEngine", "AttributeHelperEngine", "CheckIsEditorScript")               \
    METHOD(getParentTypeDisallowingMultipleInclusion, "OrvexEngine", "AttributeHelperEngine",                \
           "GetParentTypeDisallowingMultipleInclusion")                                                      \
    METHOD(getRequiredComponents, "OrvexEngine", "AttributeHelperEngine", "GetRequiredComponents")           \
    METHOD(invokeOnAudioConfigurationChanged, "OrvexEngine", "AudioSettings",                                \
           "InvokeOnAudioConfigurationChanged")                                                              \
    CLASS(bitStream, "OrvexEngine", "BitStream")                                                             \
    QUIET_CLASS(boneWeight, "OrvexEngine", "BoneWeight")                                                     \
    QUIET_CLASS(bounds, "OrvexEngine", "Bounds")                                                             \
    QUIET_CLASS(cacheIndex, "OrvexEngine", "CacheIndex")                                                     \
    QUIET_CLASS(camera, "OrvexEngine", "Camera")                                                             \
    METHOD(cameraFireOnPostRender, "OrvexEngine", "Camera", "FireOnPostRender")                              \
    METHOD(cameraFireOnPreCull, "OrvexEngine", "Camera", "FireOnPreCull")                                    \
    METHOD(cameraFireOnPreRender, "OrvexEngine", "Camera", "FireOnPreRender")                                \
    QUIET_CLASS(color, "OrvexEngine", "Color")                                                               \
    QUIET_CLASS(color32, "OrvexEngine", "Color32")                                                           \
    CLASS(component, "OrvexEngine", "Component")                                                             \
    CLASS(coroutine, "OrvexEngine", "Coroutine")                                                             \
    METHOD(cullingGroupSendEvents, "OrvexEngine", "CullingGroup", "SendEvents")                              \
    QUIET_CLASS(display, "OrvexEngine", "Display")                                                           \
    METHOD(displayFireDisplaysUpdated, "OrvexEngine", "Display", "FireDisplaysUpdated")                      \
    METHOD(displayRecreateDisplayList, "OrvexEngine", "Display", "RecreateDisplayList")                      \
    CLASS(playable, "OrvexEngine.Experimental.Director", "Playable")                                         \
    CLASS(gradient, "OrvexEngine", "Gradient")                                                               \
    QUIET_CLASS(gradientAlphaKey, "OrvexEngine", "GradientAlphaKey")                                         \
    QUIET_CLASS(gradientColorKey, "OrvexEngine", "GradientColorKey")                                         \
    QUIET_CLASS(hideInInspector, "OrvexEngine", "HideInInspector")                                           \
    CLASS(hostData, "OrvexEngine", "HostData")                                                               \
    QUIET_CLASS(imageEffectOpaque, "OrvexEngine", "ImageEffectOpaque")                                       \
    QUIET_CLASS(imageEffectTransformsToLDR, "OrvexEngine", "ImageEffectTransformsToLDR")                     \
    CLASS(adBannerView, "OrvexEngine.iOS", "ADBannerView")                                                   \
    METHOD(fireBannerFailedToLoad, "OrvexEngine.iOS", "ADBannerView", "FireBannerFailedToLoad")              \
    METHOD(fireBannerWasClicked, "OrvexEngine.iOS", "ADBannerView", "FireBannerWasClicked")                  \
    METHOD(fireBannerWasLoaded, "OrvexEngine.iOS", "ADBannerView", "FireBannerWasLoaded")                    \
    CLASS(adInterstitialAd, "OrvexEngine.iOS", "ADInterstitialAd")                                           \
    METHOD(fireInterstitialWasLoaded, "OrvexEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded")    \
    METHOD(fireInterstitialWasViewed, "OrvexEngine.iOS", "ADInterstitialAd", "FireInterstitialWasViewed")    \
    CLASS(localNotification, "OrvexEngine.iOS", "LocalNotification")                                         \
    QUIET_CLASS(onDemandResourcesRequest, "OrvexEngine.iOS", "OnDemandResourcesRequest")                     \
    CLASS(remoteNotification, "OrvexEngine.iOS", "RemoteNotification")                                       \
    CLASS(iSerializationCallbackReceiver, "OrvexEngine", "ISerializationCallbackReceiver")                   \
    QUIET_METHOD(onAfterDeserialize, "OrvexEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize")  \
    QUIET_METHOD(onBeforeSerialize, "OrvexEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize")    \
    CLASS(keyframe, "OrvexEngine", "Keyframe")                                                               \
    QUIET_CLASS(layerMask, "OrvexEngine", "LayerMask")                                                       \
    QUIET_CLASS(lod, "OrvexEngine", "LOD")                                                                   \
    QUIET_CLASS(matrix4x4, "OrvexEngine", "Matrix4x4")                                                       \
    CLASS(monoBehaviour, "OrvexEngine", "MonoBehaviour")                                                     \
    CLASS(networkMessageInfo, "OrvexEngine", "NetworkMessageInfo")                                           \
    CLASS(networkPlayer, "OrvexEngine", "NetworkPlayer")                                                     \
    CLASS(networkViewID, "OrvexEngine", "NetworkViewID")                                                     \
    CLASS(object, "OrvexEngine", "Object")                                                                   \
    QUIET_CLASS(proceduralPropertyDescription, "OrvexEngine", "ProceduralPropertyDescription")               \
    QUIET_CLASS(quaternion, "OrvexEngine", "Quaternion")                                                     \
    QUIET_CLASS(rect, "OrvexEngine", "Rect")                                                                 \
    QUIET_CLASS(rectOffset, "OrvexEngine", "RectOffset")                                                     \
    METHOD(sendReapplyDrivenProperties, "OrvexEngine", "RectTransform", "SendReapplyDrivenProperties")       \
    QUIET_CLASS(commandBuffer, "OrvexEngine.Rendering", "CommandBuffer")                                     \
    QUIET_CLASS(graphicsDeviceType, "OrvexEngine.Rendering", "GraphicsDeviceType")                           \
    QUIET_CLASS(reflectionProbeBlendInfo, "OrvexEngine.Rendering", "ReflectionProbeBlendInfo")               \
    QUIET_CLASS(sphericalHarmonicsL2, "OrvexEngine.Rendering", "SphericalHarmonicsL2")                       \
    QUIET_CLASS(renderTexture, "OrvexEngine", "RenderTexture")                                               \
    QUIET_CLASS(resolution, "OrvexEngine", "Resolution")                                                     \
    CLASS(resourceRequest, "OrvexEngine", "ResourceRequest")                                                 \
    CLASS(rpc, "OrvexEngine", "RPC")                                                                         \
    CLASS(scriptableObject, "OrvexEngine", "ScriptableObject")                                               \
    METHOD(doSendMouseEvents, "OrvexEngine", "SendMouseEvents", "DoSendMouseEvents")                         \
    METHOD(setMouseMoved, "OrvexEngine", "SendMouseEvents", "SetMouseMoved")                                 \
    CLASS(formerlySerializedAsAttribute, "OrvexEngine.Serialization", "FormerlySerializedAsAttribute")       \
    CLASS(serializeField, "OrvexEngine", "SerializeField")                                                   \
    CLASS(serializePrivateVariables, "OrvexEngine", "SerializePrivateVariables")                             \
    CLASS(setupCoroutine, "OrvexEngine", "SetupCoroutine")                                                   \
    METHOD(setupCoroutineInvokeMember, "OrvexEngine", "SetupCoroutine", "InvokeMember")                      \
    CLASS(sharedBetweenAnimatorsAttribute, "OrvexEngine", "SharedBetweenAnimatorsAttribute")                 \
    ORVEX_COMMON_GAME_CENTER_ENTRIES(CLASS, METHOD)                                                          \
    METHOD(extractStackTrace, "OrvexEngine", "StackTraceUtility", "ExtractStackTrace")                       \
    METHOD(postprocessStacktrace, "OrvexEngine", "StackTraceUtility", "PostprocessStacktrace")               \
    METHOD(extractStringFromExceptionInternal, "OrvexEngine", "StackTraceUtility",                           \
           "ExtractStringFromExceptionInternal")                                                             \
    METHOD(setProjectFolder, "OrvexEngine", "StackTraceUtility", "SetProjectFolder")                         \
    CLASS(stateMachineBehaviour, "OrvexEngine", "StateMachineBehaviour")                                     \
    METHOD(registerUECatcher, "OrvexEngine", "UnhandledExceptionHandler", "RegisterUECatcher")               \
    CLASS(orvexException, "OrvexEngine", "OrvexException")                                                   \
    QUIET_CLASS(vector2, "OrvexEngine", "Vector2")                                                           \
    QUIET_CLASS(vector3, "OrvexEngine", "Vector3")                                                           \
    QUIET_CLASS(vector4, "OrvexEngine", "Vector4")                                                           \
    CLASS(waitForEndOfFrame, "OrvexEngine", "WaitForEndOfFrame")                                             \
    CLASS(waitForFixedUpdate, "OrvexEngine", "WaitForFixedUpdate")                                           \
    CLASS(waitForSeconds, "OrvexEngine", "WaitForSeconds")                                                   \
    QUIET_CLASS(www, "OrvexEngine", "WWW")

// A macro and not a constant, so that the entries below hand a plain string literal to whichever
// expander is in use, just like the entries that spell their namespace out. These three macros are
// defined after the main list that depends on them. That works because a macro body is expanded
// where it is used and not where it is defined, but they must stay defined wherever the main list
// is expanded, so they are not undefined at the end of the header.
#define ORVEX_GAME_CENTER_NAMESPACE "OrvexEngine.SocialPlatforms.GameCenter"
// Shortens a method entry by filling in the namespace and the class, which the Game Center methods
// share. METHOD has to be passed in, because it is a parameter of the surrounding list and not a
// macro of its own. For example, the gcSetUser line becomes METHOD(gcSetUser,
// ORVEX_GAME_CENTER_NAMESPACE, "GameCenterPlatform", "SetUser"). While the struct is declared,
// that turns into a ScriptingMethodPtr member named gcSetUser; while the table is filled, it turns
// into a RequireScriptingMethod call with those three strings after the assembly name.
#define ORVEX_GAME_CENTER_METHOD(METHOD, member, name)                                                       \
    METHOD(member, ORVEX_GAME_CENTER_NAMESPACE, "GameCenterPlatform", name)
// The part of the list the main macro pulls in between sharedBetweenAnimatorsAttribute and
// extractStackTrace, so its members sit at that place in the struct. It takes just the two plain
// expanders, which means that an entry added here is looked up through the Require functions; a
// quiet one would need another parameter here and at the place of use. It holds 5 classes and 21
// methods, 26 entries, which with the 95 written directly in the main list make the asserted 121.
// Each line but the last must end in a backslash, or the list is cut short.
#define ORVEX_COMMON_GAME_CENTER_ENTRIES(CLASS, METHOD)                                                      \
    CLASS(gameCenterPlatform, ORVEX_GAME_CENTER_NAMESPACE, "GameCenterPlatform")                             \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcAchievementCallbackWrapper, "AchievementCallbackWrapper")             \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcAuthenticateCallbackWrapper, "AuthenticateCallbackWrapper")           \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcClearAchievementDescriptions, "ClearAchievementDescriptions")         \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcClearFriends, "ClearFriends")                                         \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcClearUsers, "ClearUsers")                                             \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcLeaderboardCallbackWrapper, "LeaderboardCallbackWrapper")             \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcPopulateLocalUser, "PopulateLocalUser")                               \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcProgressCallbackWrapper, "ProgressCallbackWrapper")                   \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSafeSetUserImage, "SafeSetUserImage")                                 \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcScoreCallbackWrapper, "ScoreCallbackWrapper")                         \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcScoreLoaderCallbackWrapper, "ScoreLoaderCallbackWrapper")             \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSetAchievementDescription, "SetAchievementDescription")               \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSetAchievementDescriptionImage, "SetAchievementDescriptionImage")     \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSetFriendImage, "SetFriendImage")                                     \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSetFriends, "SetFriends")                                             \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSetUser, "SetUser")                                                   \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcSetUserImage, "SetUserImage")                                         \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcTriggerAchievementDescriptionCallback,                                \
                             "TriggerAchievementDescriptionCallback")                                        \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcTriggerFriendsCallbackWrapper, "TriggerFriendsCallbackWrapper")       \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcTriggerResetAchievementCallback, "TriggerResetAchievementCallback")   \
    ORVEX_GAME_CENTER_METHOD(METHOD, gcTriggerUsersCallbackWrapper, "TriggerUsersCallbackWrapper")           \
    CLASS(gcAchievementData, ORVEX_GAME_CENTER_NAMESPACE, "GcAchievementData")                               \
    CLASS(gcAchievementDescriptionData, ORVEX_GAME_CENTER_NAMESPACE, "GcAchievementDescriptionData")         \
    CLASS(gcScoreData, ORVEX_GAME_CENTER_NAMESPACE, "GcScoreData")                                           \
    CLASS(gcUserProfileData, ORVEX_GAME_CENTER_NAMESPACE, "GcUserProfileData")

// One handle per entry, declared in list order. Member names come from the first argument of each
// entry, so a name used twice fails to compile as a duplicate member. A quiet entry can be missing
// from the assembly, so a reader has to test its handle before use. The coroutine code does this
// in one helper: a null class handle there matches no object, and the yielded value goes on to the
// next test. Handles belong to the table they were read from, so fetch the table again after a
// rebuild and do not keep copies of its members.
struct CommonScriptingClasses
{
// Turns a class entry into a member and ignores the namespace and class name, which matter to the
// lookup alone. The null initializer gives each class handle a defined value between the
// construction of the table and its lookup, a span in which the table can already be reached
// through the global pointer. The semicolon belongs here because the list puts no separator
// between its entries; the counting expander relies on the same thing when it chains +1 terms.
#define ORVEX_COMMON_CLASS_MEMBER(member, ns, name) ScriptingClassPtr member = nullptr;
// Takes four arguments where the class form takes three, since a method entry also names its
// class. No initializer is written; the build creates the table with empty parentheses, which
// value-initializes it, so a method handle starts out empty as well. Code that creates a table in
// another way should keep those parentheses.
#define ORVEX_COMMON_METHOD_MEMBER(member, ns, klass, name) ScriptingMethodPtr member;
    // The plain and quiet slots receive the same macro, because the two kinds differ in how they
    // are looked up and not in what is stored. The first entry, androidJNIHelperInternal, becomes
    // a ScriptingClassPtr set to null, and callLogCallback becomes a ScriptingMethodPtr. Both
    // helper macros are undefined right after the expansion, so that they do not leak into the
    // files that include this header.
    ORVEX_COMMON_SCRIPTING_CLASSES(ORVEX_COMMON_CLASS_MEMBER, ORVEX_COMMON_CLASS_MEMBER,
                                   ORVEX_COMMON_METHOD_MEMBER, ORVEX_COMMON_METHOD_MEMBER)
#undef ORVEX_COMMON_CLASS_MEMBER
#undef ORVEX_COMMON_METHOD_MEMBER
};

/// The table, built at the first call; the build is also registered to run again after
/// every load of the script assemblies, when a fresh table replaces this one.
const CommonScriptingClasses& GetCommonScriptingClasses();
/// The number of entries a table holds.
int GetCommonScriptingClassesEntryCount();
