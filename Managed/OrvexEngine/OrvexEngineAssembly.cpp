/*
 * Registers the engine's managed assembly and fills its image with classes, one Declare call after
 * another. The first call to RegisterOrvexEngineAssembly obtains the image, stores it in s_Image
 * and hands it to each Declare function; later calls return at once. The position of a call in the
 * list is part of its meaning, because a class being declared may read what an earlier call set
 * up. GetOrvexEngineImage hands out the stored image, or null before registration.
 */
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"

#include "Managed/OrvexEngine/AndroidJNIHelper.h"
#include "Managed/OrvexEngine/Animation.h"
#include "Managed/OrvexEngine/AnimatorTransitionInfo.h"
#include "Managed/OrvexEngine/AudioSource.h"
#include "Managed/OrvexEngine/FlareLayer.h"
#include "Managed/OrvexEngine/HumanBone.h"
#include "Managed/OrvexEngine/NavMeshAgent.h"
#include "Managed/OrvexEngine/NetworkView.h"
#include "Managed/OrvexEngine/ParticleEmitter.h"
#include "Managed/OrvexEngine/AnimationCurve.h"
#include "Managed/OrvexEngine/AnimationEvent.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/AnimatorStateInfo.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/AssemblyIsEditorAssembly.h"
#include "Managed/OrvexEngine/AssetBundle.h"
#include "Managed/OrvexEngine/AssetBundleCreateRequest.h"
#include "Managed/OrvexEngine/AssetBundleRequest.h"
#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Managed/OrvexEngine/AttributeHelperEngine.h"
#include "Managed/OrvexEngine/AudioSettings.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/BitStream.h"
#include "Managed/OrvexEngine/BoneWeight.h"
#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/CacheIndex.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Color32.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/Coroutine.h"
#include "Managed/OrvexEngine/CullingGroup.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Logger.h"
#include "Managed/OrvexEngine/StringFormat.h"
#include "Managed/OrvexEngine/Display.h"
#include "Managed/OrvexEngine/EditorVisibilityAttribute.h"
#include "Managed/OrvexEngine/Experimental/Director/Playable.h"
#include "Managed/OrvexEngine/FloatLimits.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Gradient.h"
#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUIContent.h"
#include "Managed/OrvexEngine/GUIElement.h"
#include "Managed/OrvexEngine/GUILayoutCache.h"
#include "Managed/OrvexEngine/GUILayoutConstraint.h"
#include "Managed/OrvexEngine/GUILayoutItem.h"
#include "Managed/OrvexEngine/GUILayoutScrollStack.h"
#include "Managed/OrvexEngine/GUILayoutStack.h"
#include "Managed/OrvexEngine/GUILayoutUtility.h"
#include "Managed/OrvexEngine/GUISettings.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Managed/OrvexEngine/GUIStyleState.h"
#include "Managed/OrvexEngine/GUIUtility.h"
#include "Managed/OrvexEngine/GUILayer.h"
#include "Managed/OrvexEngine/GUIText.h"
#include "Managed/OrvexEngine/Gizmos.h"
#include "Managed/OrvexEngine/LineRenderer.h"
#include "Managed/OrvexEngine/MeshCollider.h"
#include "Managed/OrvexEngine/BoxCollider.h"
#include "Managed/OrvexEngine/GradientAlphaKey.h"
#include "Managed/OrvexEngine/GradientColorKey.h"
#include "Managed/OrvexEngine/HostData.h"
#include "Managed/OrvexEngine/ISerializationCallbackReceiver.h"
#include "Managed/OrvexEngine/ImageEffectOpaque.h"
#include "Managed/OrvexEngine/ImageEffectTransformsToLDR.h"
#include "Managed/OrvexEngine/Joint.h"
#include "Managed/OrvexEngine/JointMotor.h"
#include "Managed/OrvexEngine/SoftJointLimit.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Keyframe.h"
#include "Managed/OrvexEngine/LOD.h"
#include "Managed/OrvexEngine/LayerMask.h"
#include "Managed/OrvexEngine/GL.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/QualitySettings.h"
#include "Managed/OrvexEngine/RenderSettings.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Skybox.h"
#include "Managed/OrvexEngine/Screen.h"
#include "Managed/OrvexEngine/SortingLayer.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/SystemInfo.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/Matrix4x4.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/NetworkMessageInfo.h"
#include "Managed/OrvexEngine/NetworkPlayer.h"
#include "Managed/OrvexEngine/NetworkViewID.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/OrvexException.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Physics2D.h"
#include "Managed/OrvexEngine/Plane.h"
#include "Managed/OrvexEngine/ProceduralPropertyDescription.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/RPC.h"
#include "Managed/OrvexEngine/Random.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/RectOffset.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/RectTransformUtility.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/CanvasGroup.h"
#include "Managed/OrvexEngine/CanvasRenderer.h"
#include "Managed/OrvexEngine/AudioClip.h"
#include "Managed/OrvexEngine/Font.h"
#include "Managed/OrvexEngine/TextGenerationParams.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/UICharInfo.h"
#include "Managed/OrvexEngine/UILineInfo.h"
#include "Managed/OrvexEngine/UIVertex.h"
#include "Managed/OrvexEngine/RenderTexture.h"
#include "Managed/OrvexEngine/Rendering/CommandBuffer.h"
#include "Managed/OrvexEngine/Rendering/GraphicsDeviceType.h"
#include "Managed/OrvexEngine/Rendering/ReflectionProbeBlendInfo.h"
#include "Managed/OrvexEngine/Rendering/SphericalHarmonicsL2.h"
#include "Managed/OrvexEngine/Resolution.h"
#include "Managed/OrvexEngine/ResourceRequest.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/SceneManagement/SceneManager.h"
#include "Managed/OrvexEngine/ScriptAttributes.h"
#include "Managed/OrvexEngine/ScriptableObject.h"
#include "Managed/OrvexEngine/SendMouseEvents.h"
#include "Managed/OrvexEngine/Serialization/FormerlySerializedAsAttribute.h"
#include "Managed/OrvexEngine/Events/SerializableEvent.h"
#include "Managed/OrvexEngine/SerializeField.h"
#include "Managed/OrvexEngine/SerializePrivateVariables.h"
#include "Managed/OrvexEngine/SetupCoroutine.h"
#include "Managed/OrvexEngine/SharedBetweenAnimatorsAttribute.h"
#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/TooltipAttribute.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GameCenterPlatform.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcAchievementDescriptionData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcScoreData.h"
#include "Managed/OrvexEngine/SocialPlatforms/GameCenter/GcUserProfileData.h"
#include "Managed/OrvexEngine/SocialPlatforms/SocialRecords.h"
#include "Managed/OrvexEngine/StackTraceUtility.h"
#include "Managed/OrvexEngine/StateMachineBehaviour.h"
#include "Managed/OrvexEngine/TextAsset.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Touch.h"
#include "Managed/OrvexEngine/TouchScreenKeyboard.h"
#include "Managed/OrvexEngine/TrackedReference.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/UnhandledExceptionHandler.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Managed/OrvexEngine/Vector4.h"
#include "Managed/OrvexEngine/WWW.h"
#include "Managed/OrvexEngine/WaitForEndOfFrame.h"
#include "Managed/OrvexEngine/WaitForFixedUpdate.h"
#include "Managed/OrvexEngine/WaitForSeconds.h"
#include "Managed/OrvexEngine/YieldInstruction.h"
#include "Managed/OrvexEngine/_AndroidJNIHelper.h"
#include "Managed/OrvexEngine/iOS/ADBannerView.h"
#include "Managed/OrvexEngine/iOS/ADInterstitialAd.h"
#include "Managed/OrvexEngine/iOS/LocalNotification.h"
#include "Managed/OrvexEngine/iOS/OnDemandResourcesRequest.h"
#include "Managed/OrvexEngine/iOS/RemoteNotification.h"

namespace
{
// Serves both as the result and as the mark that registration has begun. It is set once and not
// cleared here.
QuarnImage* s_Image = nullptr;
} // namespace

// Has to run before code that needs the engine's classes or its image. The check on s_Image is a
// plain test without a lock, so callers must not let two first calls overlap.
void RegisterOrvexEngineAssembly()
{
    // Without this, a second call would register the assembly and declare each class again.
    if (s_Image)
        return;
    // The image is stored before the first class is declared. A Declare function that asks
    // GetOrvexEngineImage therefore gets the image and not null, and a nested call to this
    // function returns at the check above. It also means that a non-null image does not prove the
    // list below has finished.
    s_Image = quarn_assembly_image(quarn_register_assembly(kOrvexEngineAssemblyName));
    QuarnImage* image = s_Image;
    // The storage attributes before the classes whose members carry them: an attribute class
    // not yet declared would be dropped from the member.
    OrvexEngine::DeclareSerializeField(image);
    // A further attribute that has to be found while members are declared belongs up here with
    // these two, not beside the other attributes near the end.
    OrvexEngine::DeclareSerializePrivateVariables(image);
    // Bases before the classes that derive from them: a parent is read from its slot.
    OrvexEngine::DeclareObject(image);
    OrvexEngine::DeclareComponent(image);
    // NetworkView, far below, passes QuarnClassOf<Behaviour> as its parent, so this call must stay
    // above that one. The compiler cannot catch a wrong order: the calls look alike, and the
    // parent is read only when the line runs.
    OrvexEngine::DeclareBehaviour(image);
    OrvexEngine::DeclareMonoBehaviour(image);
    OrvexEngine::DeclareScriptableObject(image);
    OrvexEngine::DeclareAnimatorStateInfo(image);
    // Placed ahead of AnimationState so that its slot is filled if that class, or a later one,
    // names it as parent.
    OrvexEngine::DeclareTrackedReference(image);
    // Some classes have no header of their own name in the includes, among them AnimationState,
    // AnimatorClipInfo, Collider2D, HingeJoint, Texture2D, MeshFilter, Shader and RaycastHit.
    // Their Declare functions arrive through other headers, so an include that seems to match no
    // call may still be needed.
    OrvexEngine::DeclareAnimationState(image);
    OrvexEngine::DeclareAnimatorClipInfo(image);
    OrvexEngine::DeclareAnimationEvent(image);
    OrvexEngine::DeclareAnimation(image);
    OrvexEngine::DeclareAnimatorTransitionInfo(image);
    OrvexEngine::DeclareHumanBone(image);
    OrvexEngine::DeclareStateMachineBehaviour(image);
    OrvexEngine::DeclareGameObject(image);
    OrvexEngine::DeclareTransform(image);
    OrvexEngine::DeclareRectTransform(image);
    // Collider leads the collider entries. A class below that names it as parent finds the slot
    // filled; with Collider moved down, it would read the slot too early.
    OrvexEngine::DeclareCollider(image);
    OrvexEngine::DeclareMeshCollider(image);
    OrvexEngine::DeclareBoxCollider(image);
    OrvexEngine::DeclareCharacterController(image);
    // A separate class from Collider, with its own call; declaring one does not declare the other.
    OrvexEngine::DeclareCollider2D(image);
    OrvexEngine::DeclareRigidbody(image);
    // Joint stands before HingeJoint and ConfigurableJoint for the same reason as Collider before
    // its group. The joint value types, such as JointMotor and JointLimits, come much later in the
    // list.
    OrvexEngine::DeclareJoint(image);
    OrvexEngine::DeclareHingeJoint(image);
    OrvexEngine::DeclareConfigurableJoint(image);
    OrvexEngine::DeclareTextAsset(image);
    OrvexEngine::DeclareCamera(image);
    OrvexEngine::DeclareCanvas(image);
    OrvexEngine::DeclareCanvasGroup(image);
    OrvexEngine::DeclareCanvasRenderer(image);
    OrvexEngine::DeclareAudioClip(image);
    OrvexEngine::DeclareAudioSource(image);
    OrvexEngine::DeclareUIVertex(image);
    OrvexEngine::DeclareUICharInfo(image);
    OrvexEngine::DeclareUILineInfo(image);
    OrvexEngine::DeclareFont(image);
    OrvexEngine::DeclareTextGenerationParams(image);
    OrvexEngine::DeclareTextGenerator(image);
    OrvexEngine::DeclareRectTransformUtility(image);
    OrvexEngine::DeclareAnimator(image);
    // Keep Texture above RenderTexture and Texture2D, in case either reads it as its parent.
    OrvexEngine::DeclareTexture(image);
    OrvexEngine::DeclareRenderTexture(image);
    OrvexEngine::DeclareTexture2D(image);
    OrvexEngine::DeclareSprite(image);
    // Sits in the nested Sprites namespace, hence the longer qualifier; the image passed in is the
    // same one.
    OrvexEngine::Sprites::DeclareDataUtility(image);
    OrvexEngine::DeclareMesh(image);
    OrvexEngine::DeclareMeshFilter(image);
    // Renderer goes before MeshRenderer and LineRenderer, while MeshFilter above does not wait for
    // it.
    OrvexEngine::DeclareRenderer(image);
    OrvexEngine::DeclareMeshRenderer(image);
    OrvexEngine::DeclareLineRenderer(image);
    OrvexEngine::DeclareSkybox(image);
    OrvexEngine::DeclareFlareLayer(image);
    OrvexEngine::DeclareShader(image);
    OrvexEngine::DeclareMaterial(image);
    OrvexEngine::DeclareRenderSettings(image);
    OrvexEngine::DeclareQualitySettings(image);
    OrvexEngine::DeclareScreen(image);
    OrvexEngine::DeclareSystemInfo(image);
    OrvexEngine::DeclareGL(image);
    OrvexEngine::DeclareGizmos(image);
    // GUIElement precedes GUIText, again so that a parent slot is ready when it is read.
    OrvexEngine::DeclareGUIElement(image);
    OrvexEngine::DeclareGUIText(image);
    OrvexEngine::DeclareGUILayer(image);
    OrvexEngine::DeclareSortingLayer(image);
    // YieldInstruction opens this run: the coroutine, the wait classes and AsyncOperation follow
    // it, and a class among them that derives from it needs it declared first.
    OrvexEngine::DeclareYieldInstruction(image);
    OrvexEngine::DeclareCoroutine(image);
    OrvexEngine::DeclareWaitForEndOfFrame(image);
    OrvexEngine::DeclareWaitForFixedUpdate(image);
    OrvexEngine::DeclareWaitForSeconds(image);
    // The request classes for asset bundles and resources come after AsyncOperation, so one that
    // names it as parent can read its slot.
    OrvexEngine::DeclareAsyncOperation(image);
    // Scene and LoadSceneMode are declared just before SceneManager. The include list has one
    // header for this namespace, SceneManager.h.
    OrvexEngine::SceneManagement::DeclareScene(image);
    OrvexEngine::SceneManagement::DeclareLoadSceneMode(image);
    OrvexEngine::SceneManagement::DeclareSceneManager(image);
    OrvexEngine::DeclareAssetBundle(image);
    OrvexEngine::DeclareAssetBundleCreateRequest(image);
    OrvexEngine::DeclareAssetBundleRequest(image);
    OrvexEngine::DeclareResourceRequest(image);
    OrvexEngine::DeclareResources(image);
    OrvexEngine::DeclareWWW(image);
    OrvexEngine::DeclareAnimationCurve(image);
    OrvexEngine::DeclareGradient(image);
    OrvexEngine::DeclareRectOffset(image);
    OrvexEngine::DeclareGUIStyleState(image);
    OrvexEngine::DeclareGUIStyle(image);
    OrvexEngine::DeclareGUIContent(image);
    OrvexEngine::DeclareGUISettings(image);
    OrvexEngine::DeclareGUISkin(image);
    OrvexEngine::DeclareEvent(image);
    OrvexEngine::DeclareGUILayoutConstraint(image);
    // GUILayoutItem, GUILayoutStack and GUILayoutScrollStack go from general to specific. Keep
    // that order when adding a layout class: whatever it derives from must already be above it.
    OrvexEngine::DeclareGUILayoutItem(image);
    OrvexEngine::DeclareGUILayoutStack(image);
    OrvexEngine::DeclareGUILayoutScrollStack(image);
    OrvexEngine::DeclareGUILayoutCache(image);
    OrvexEngine::DeclareGUILayoutUtility(image);
    OrvexEngine::DeclareGUIUtility(image);
    OrvexEngine::DeclareBitStream(image);
    OrvexEngine::DeclareCullingGroup(image);
    // The three Director classes are declared together, and Playable.h is the only header of that
    // namespace in the include list.
    OrvexEngine::Experimental::Director::DeclareFrameData(image);
    OrvexEngine::Experimental::Director::DeclarePlayable(image);
    OrvexEngine::Experimental::Director::DeclareDirectorPlayer(image);
    OrvexEngine::Rendering::DeclareCommandBuffer(image);
    OrvexEngine::DeclareDisplay(image);
    OrvexEngine::DeclareVector2(image);
    // Object was declared long before this with an Instantiate that takes a Vector3 and a
    // Quaternion by value. The rule about going first is stated for parents and attribute classes;
    // a type that merely appears in a method's signature comes later in this list without trouble
    // to the order.
    OrvexEngine::DeclareVector3(image);
    OrvexEngine::DeclareVector4(image);
    OrvexEngine::DeclareTouch(image);
    OrvexEngine::DeclareTouchScreenKeyboard(image);
    OrvexEngine::DeclareQuaternion(image);
    OrvexEngine::DeclareColor(image);
    OrvexEngine::DeclareColor32(image);
    OrvexEngine::DeclareRect(image);
    OrvexEngine::DeclareMatrix4x4(image);
    OrvexEngine::DeclareBounds(image);
    OrvexEngine::DeclareRay(image);
    OrvexEngine::DeclareJointMotor(image);
    // JointLimits and SoftJointLimitSpring, like their neighbours, are separate calls; leaving one
    // out would leave that single type undeclared while the rest of the list still runs.
    OrvexEngine::DeclareJointLimits(image);
    OrvexEngine::DeclareSoftJointLimit(image);
    OrvexEngine::DeclareSoftJointLimitSpring(image);
    OrvexEngine::DeclareRaycastHit(image);
    OrvexEngine::DeclareContactPoint(image);
    OrvexEngine::DeclareCollision(image);
    OrvexEngine::DeclareControllerColliderHit(image);
    OrvexEngine::DeclarePhysics(image);
    OrvexEngine::DeclarePhysics2D(image);
    OrvexEngine::DeclarePlane(image);
    OrvexEngine::DeclareBoneWeight(image);
    OrvexEngine::DeclareKeyframe(image);
    OrvexEngine::DeclareLayerMask(image);
    OrvexEngine::DeclareResolution(image);
    OrvexEngine::DeclareGradientAlphaKey(image);
    OrvexEngine::DeclareGradientColorKey(image);
    OrvexEngine::DeclareLOD(image);
    // NetworkPlayer comes before NetworkViewID, whose get_owner returns one and whose header
    // includes it.
    OrvexEngine::DeclareNetworkPlayer(image);
    OrvexEngine::DeclareNetworkViewID(image);
    OrvexEngine::DeclareNetworkMessageInfo(image);
    // The parent is Behaviour, declared near the top, and the static Find takes a NetworkViewID,
    // declared two calls earlier. The class is sealed, so no managed class below can depend on it
    // as a parent.
    OrvexEngine::DeclareNetworkView(image);
    OrvexEngine::DeclareNavMeshAgent(image);
    OrvexEngine::DeclareParticleEmitter(image);
    OrvexEngine::DeclareCacheIndex(image);
    OrvexEngine::Rendering::DeclareSphericalHarmonicsL2(image);
    OrvexEngine::Rendering::DeclareReflectionProbeBlendInfo(image);
    OrvexEngine::Rendering::DeclareGraphicsDeviceType(image);
    OrvexEngine::DeclareAssemblyIsEditorAssembly(image);
    // These attributes are declared after the engine classes above. Under the rule at the top of
    // the list, a class whose members must carry one of them has to be declared below the
    // attribute.
    OrvexEngine::DeclareHideInInspector(image);
    OrvexEngine::DeclareImageEffectOpaque(image);
    OrvexEngine::DeclareImageEffectTransformsToLDR(image);
    OrvexEngine::DeclareRPC(image);
    OrvexEngine::DeclareSharedBetweenAnimatorsAttribute(image);
    OrvexEngine::DeclareAddComponentMenu(image);
    OrvexEngine::DeclareTooltipAttribute(image);
    OrvexEngine::Serialization::DeclareFormerlySerializedAsAttribute(image);
    OrvexEngine::DeclareISerializationCallbackReceiver(image);
    // The plural is right: the function is named DeclareSerializableEvents, although its header is
    // SerializableEvent.h.
    OrvexEngine::Events::DeclareSerializableEvents(image);
    // The leading underscore is part of the name. _AndroidJNIHelper and AndroidJNIHelper are two
    // classes with a header and a Declare function each, so neither line duplicates the other.
    OrvexEngine::Declare_AndroidJNIHelper(image);
    OrvexEngine::DeclareAndroidJNIHelper(image);
    OrvexEngine::DeclareApplication(image);
    OrvexEngine::DeclareScriptAttributes(image);
    OrvexEngine::DeclareAttributeHelperEngine(image);
    OrvexEngine::DeclareAudioSettings(image);
    OrvexEngine::DeclareHostData(image);
    OrvexEngine::DeclareProceduralPropertyDescription(image);
    OrvexEngine::DeclareSendMouseEvents(image);
    OrvexEngine::DeclareSetupCoroutine(image);
    OrvexEngine::DeclareStackTraceUtility(image);
    OrvexEngine::DeclareUnhandledExceptionHandler(image);
    OrvexEngine::DeclareOrvexException(image);
    // No preprocessor condition surrounds the iOS calls, nor the Android helpers above, so the
    // list runs the same on whatever platform this is built for. Code that looks up one of these
    // classes finds it declared even where the feature itself does not exist.
    OrvexEngine::iOS::DeclareADBannerView(image);
    OrvexEngine::iOS::DeclareADInterstitialAd(image);
    OrvexEngine::iOS::DeclareLocalNotification(image);
    OrvexEngine::iOS::DeclareOnDemandResourcesRequest(image);
    OrvexEngine::iOS::DeclareRemoteNotification(image);
    // SocialRecords belongs to the outer SocialPlatforms namespace and is declared before the
    // GameCenter group nested inside it.
    OrvexEngine::SocialPlatforms::DeclareSocialRecords(image);
    OrvexEngine::SocialPlatforms::GameCenter::DeclareGcAchievementData(image);
    OrvexEngine::SocialPlatforms::GameCenter::DeclareGcAchievementDescriptionData(image);
    OrvexEngine::SocialPlatforms::GameCenter::DeclareGcScoreData(image);
    OrvexEngine::SocialPlatforms::GameCenter::DeclareGcLeaderboard(image);
    OrvexEngine::SocialPlatforms::GameCenter::DeclareGcUserProfileData(image);
    // Comes last in its group, after the Gc data classes and the leaderboard, so those are already
    // declared when this call runs.
    OrvexEngine::SocialPlatforms::GameCenter::DeclareGameCenterPlatform(image);
    // Logger and StringFormat are declared before Debug; keep a helper above the class whose
    // declaration reads it.
    OrvexEngine::DeclareLogger(image);
    OrvexEngine::DeclareStringFormat(image);
    OrvexEngine::DeclareDebug(image);
    OrvexEngine::DeclareInput(image);
    OrvexEngine::DeclareTime(image);
    OrvexEngine::DeclareFloatLimits(image);
    OrvexEngine::DeclareMathf(image);
    // The end of the list, and the point from which the whole assembly can be relied on. A new
    // class may be added here if nothing above reads its slot; otherwise it goes above its first
    // reader.
    OrvexEngine::DeclareRandom(image);
}

// A plain read that does not trigger registration: null until RegisterOrvexEngineAssembly has
// stored the image, then the same pointer each time. Callers that may run early must register
// first or handle null.
QuarnImage* GetOrvexEngineImage()
{
    return s_Image;
}
