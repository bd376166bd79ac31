// Internal-call list. Format: per managed class a group of registrars, each
//   static void Register_<Namespace>_<Class>_<Method>()
//   { RegisterInternalCall("<Namespace>.<Class>::<Method>", (const void*)&<native function>); }
// followed by one call per registrar in the list function, group by group. RegisterInternalCall
// is declared in Runtime/Mono/InternalCalls.h; the GameCenter group registers through
// RegisterGameCenterInternalCall (Runtime/Platform/iOS/GameCenter/GameCenterBindings.h), which
// also captures the scripting domain the services' threads attach to.
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/Director/DirectorBindings.h"
#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Camera/CullingGroupBindings.h"
#include "Runtime/Camera/GUILayerBindings.h"
#include "Runtime/Graphics/RenderTextureBindings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/SpriteBindings.h"
#include "Runtime/Graphics/TextureBindings.h"
#include "Runtime/IMGUI/GUIBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"
#include "Runtime/Mono/InternalCalls/AnimationCurveBindings.h"
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Navigation/NavMeshAgentBindings.h"
#include "Runtime/Mono/InternalCalls/DebugBindings.h"
#include "Runtime/Mono/InternalCalls/MathBindings.h"
#include "Runtime/Mono/InternalCalls/RectTransformBindings.h"
#include "Runtime/Particles/ParticleBindings.h"
#include "Runtime/Player/ApplicationBindings.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics2D/Physics2DBindings.h"
#include "Runtime/Player/InputBindings.h"
#include "Runtime/Resources/AssetBundles/AssetBundleBindings.h"
#include "Runtime/Resources/AsyncOperationBindings.h"
#include "Runtime/Renderers/LineRendererBindings.h"
#include "Runtime/Resources/SceneManagerBindings.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/Lighting/LightingBindings.h"
#include "Runtime/Renderers/MeshBindings.h"
#include "Runtime/Renderers/RendererBindings.h"
#include "Runtime/Player/SettingsBindings.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Resources/ResourcesBindings.h"
#include "Runtime/Mono/InternalCalls/RectOffsetBindings.h"
#include "Runtime/Mono/InternalCalls/GradientGizmosBindings.h"
#include "Runtime/Platform/iOS/AdEvents.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBindings.h"
#include "Runtime/Platform/iOS/NotificationBindings.h"
#include "Runtime/Platform/iOS/TouchScreenKeyboardBindings.h"
#include "Runtime/UI/CanvasBindings.h"
#include "Runtime/UI/UIVertexStreams.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

// ---- OrvexEngine.AudioClip ----
static void Register_OrvexEngine_AudioClip_get_length()
{
    // The string names the managed method and the address is the native function that serves it.
    // The cast to const void* discards the function's type, so the compiler cannot check its
    // parameters or return type against the managed declaration, and the two must be kept in step
    // by hand. A misspelt native name stops the build, but a misspelt string does not.
    RegisterInternalCall("OrvexEngine.AudioClip::get_length", (const void*)&AudioClip_Get_Custom_PropLength);
}
// ---- OrvexEngine.AudioSource ----
static void Register_OrvexEngine_AudioSource_get_volume()
{
    // Property accessors follow a pattern: the managed get_volume becomes Get_Custom_PropVolume,
    // with the accessor prefix dropped, the first letter raised and Prop put in front. The class
    // name comes first, without its namespace.
    RegisterInternalCall("OrvexEngine.AudioSource::get_volume", (const void*)&AudioSource_Get_Custom_PropVolume);
}
// The setter is an entry of its own. A managed property has separate get_ and set_ methods, so
// binding get_volume does nothing for set_volume, and both registrars must also be called from the
// list function.
static void Register_OrvexEngine_AudioSource_set_volume()
{
    RegisterInternalCall("OrvexEngine.AudioSource::set_volume", (const void*)&AudioSource_Set_Custom_PropVolume);
}
// This list binds pitch for writing only; there is no get_pitch entry beside it. Check for the
// accessor you need before using a property from managed code, since the two halves are listed one
// by one.
static void Register_OrvexEngine_AudioSource_set_pitch()
{
    RegisterInternalCall("OrvexEngine.AudioSource::set_pitch", (const void*)&AudioSource_Set_Custom_PropPitch);
}
static void Register_OrvexEngine_AudioSource_get_clip()
{
    // Binds the read half of clip. The name string has no parameter list, so it cannot tell
    // overloads apart; a managed method bound this way needs a name of its own within its class.
    RegisterInternalCall("OrvexEngine.AudioSource::get_clip", (const void*)&AudioSource_Get_Custom_PropClip);
}
static void Register_OrvexEngine_AudioSource_set_clip()
{
    RegisterInternalCall("OrvexEngine.AudioSource::set_clip", (const void*)&AudioSource_Set_Custom_PropClip);
}
// Ordinary methods use CUSTOM in the native name and keep the managed name unchanged: Play becomes
// AudioSource_CUSTOM_Play. Compare the accessors around it, which use Get_Custom_Prop and
// Set_Custom_Prop.
static void Register_OrvexEngine_AudioSource_Play()
{
    RegisterInternalCall("OrvexEngine.AudioSource::Play", (const void*)&AudioSource_CUSTOM_Play);
}
static void Register_OrvexEngine_AudioSource_get_isPlaying()
{
    // Three classes in this list have a get_isPlaying entry: AudioSource, Animation and
    // Application. The class part of the string separates them, and each goes to its own native
    // function.
    RegisterInternalCall("OrvexEngine.AudioSource::get_isPlaying", (const void*)&AudioSource_Get_Custom_PropIsPlaying);
}
// PlayOneShot is bound separately from Play. Neither registrar refers to the other, so dropping
// one leaves the other in place.
static void Register_OrvexEngine_AudioSource_PlayOneShot()
{
    RegisterInternalCall("OrvexEngine.AudioSource::PlayOneShot", (const void*)&AudioSource_CUSTOM_PlayOneShot);
}
// Only the setter of loop is bound, as with pitch.
static void Register_OrvexEngine_AudioSource_set_loop()
{
    RegisterInternalCall("OrvexEngine.AudioSource::set_loop", (const void*)&AudioSource_Set_Custom_PropLoop);
}
// ---- OrvexEngine.AssetBundleCreateRequest ----
static void Register_OrvexEngine_AssetBundleCreateRequest_get_assetBundle()
{
    // The class part is AssetBundleCreateRequest and not AssetBundle, although get_assetBundle
    // sits next to the AssetBundle group. The native name repeats the longer class name.
    RegisterInternalCall("OrvexEngine.AssetBundleCreateRequest::get_assetBundle",
                         (const void*)&AssetBundleCreateRequest_Get_Custom_PropAssetBundle);
}
// A method belonging to the request class. Its native function is void of any type information
// once cast, so a changed signature on either side has to be carried over to the other by hand.
static void Register_OrvexEngine_AssetBundleCreateRequest_DisableCompatibilityChecks()
{
    RegisterInternalCall("OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                         (const void*)&AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks);
}
// ---- OrvexEngine.AssetBundle ----
static void Register_OrvexEngine_AssetBundle_LoadAsset_Internal()
{
    // The _Internal ending is part of the managed method's name and must stay in the string. The
    // native name carries the same ending, so both can be found with one search.
    RegisterInternalCall("OrvexEngine.AssetBundle::LoadAsset_Internal",
                         (const void*)&AssetBundle_CUSTOM_LoadAsset_Internal);
}
// Listed apart from LoadAsset_Internal with a native function of its own. The two names share
// their beginning, so check the whole string when copying one registrar to make another.
static void Register_OrvexEngine_AssetBundle_LoadAssetWithSubAssets_Internal()
{
    RegisterInternalCall("OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
                         (const void*)&AssetBundle_CUSTOM_LoadAssetWithSubAssets_Internal);
}
// ---- OrvexEngine.AsyncOperation ----
static void Register_OrvexEngine_AsyncOperation_InternalDestroy()
{
    // AsyncOperation uses the name InternalDestroy, unlike Object, the notification classes and
    // TouchScreenKeyboard, which bind a method called plain Destroy.
    RegisterInternalCall("OrvexEngine.AsyncOperation::InternalDestroy",
                         (const void*)&AsyncOperation_CUSTOM_InternalDestroy);
}
// isDone and progress have getters alone in this list, while priority and allowSceneActivation
// below have both accessors.
static void Register_OrvexEngine_AsyncOperation_get_isDone()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_isDone", (const void*)&AsyncOperation_Get_Custom_PropIsDone);
}
static void Register_OrvexEngine_AsyncOperation_get_progress()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_progress",
                         (const void*)&AsyncOperation_Get_Custom_PropProgress);
}
// First half of the priority pair. Getter and setter differ in two places, the string and the
// native name, and a mismatch between the two would compile because both addresses are cast to the
// same type.
static void Register_OrvexEngine_AsyncOperation_get_priority()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_priority",
                         (const void*)&AsyncOperation_Get_Custom_PropPriority);
}
static void Register_OrvexEngine_AsyncOperation_set_priority()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::set_priority",
                         (const void*)&AsyncOperation_Set_Custom_PropPriority);
}
// The accessor prefix is dropped and only the first letter changes case: allowSceneActivation
// becomes PropAllowSceneActivation, with the rest of the spelling kept.
static void Register_OrvexEngine_AsyncOperation_get_allowSceneActivation()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::get_allowSceneActivation",
                         (const void*)&AsyncOperation_Get_Custom_PropAllowSceneActivation);
}
static void Register_OrvexEngine_AsyncOperation_set_allowSceneActivation()
{
    RegisterInternalCall("OrvexEngine.AsyncOperation::set_allowSceneActivation",
                         (const void*)&AsyncOperation_Set_Custom_PropAllowSceneActivation);
}

// ---- OrvexEngine.SceneManagement.SceneManager ----
static void Register_OrvexEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene()
{
    // For a class in a nested namespace the string keeps the full path,
    // OrvexEngine.SceneManagement.SceneManager, with dots up to the class and a double colon
    // before the method. The native function uses the short class name only, so SceneManager must
    // stay unique among native names.
    RegisterInternalCall("OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
                         (const void*)&SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene);
}
// The whole managed name LoadSceneAsyncNameIndexInternal is repeated in the native function. No
// INTERNAL_CALL_ prefix is used here, unlike GetActiveScene, and adding one for symmetry would
// name a different method.
static void Register_OrvexEngine_SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal()
{
    RegisterInternalCall("OrvexEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                         (const void*)&SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal);
}

// ---- OrvexEngine.SceneManagement.Scene ----
static void Register_OrvexEngine_SceneManagement_Scene_GetNameInternal()
{
    // Binds a method of Scene, a separate managed class from SceneManager in the same namespace.
    // Its name is read through GetNameInternal and not through a get_name accessor like the one on
    // Object.
    RegisterInternalCall("OrvexEngine.SceneManagement.Scene::GetNameInternal",
                         (const void*)&Scene_CUSTOM_GetNameInternal);
}

// ---- OrvexEngine.GUIText ----
static void Register_OrvexEngine_GUIText_set_text()
{
    // GUIText has this one entry, a write-only binding of text.
    RegisterInternalCall("OrvexEngine.GUIText::set_text", (const void*)&GUIText_Set_Custom_PropText);
}
// ---- OrvexEngine.Font ----
static void Register_OrvexEngine_Font_get_material()
{
    // get_material is bound for Font, Renderer and Skybox. Each has its own native function, so a
    // change to one does not reach the others.
    RegisterInternalCall("OrvexEngine.Font::get_material", (const void*)&Font_Get_Custom_PropMaterial);
}
// HasCharacter is a method and not an accessor, so it takes the CUSTOM form in the middle of three
// getters that take the Get_Custom_Prop form.
static void Register_OrvexEngine_Font_HasCharacter()
{
    RegisterInternalCall("OrvexEngine.Font::HasCharacter", (const void*)&Font_CUSTOM_HasCharacter);
}
static void Register_OrvexEngine_Font_get_dynamic()
{
    RegisterInternalCall("OrvexEngine.Font::get_dynamic", (const void*)&Font_Get_Custom_PropDynamic);
}
// Font exposes fontSize for reading only in this list. GUIStyle has a property with the same name,
// bound further down with both accessors.
static void Register_OrvexEngine_Font_get_fontSize()
{
    RegisterInternalCall("OrvexEngine.Font::get_fontSize", (const void*)&Font_Get_Custom_PropFontSize);
}
// ---- OrvexEngine.TextGenerator ----
static void Register_OrvexEngine_TextGenerator_Init()
{
    // Init is bound for seven classes here: TextGenerator, AnimationCurve, RectOffset, Gradient,
    // Event, GUIStyleState and GUIStyle. Six of them pair it with Cleanup, and TextGenerator pairs
    // it with Dispose_cpp.
    RegisterInternalCall("OrvexEngine.TextGenerator::Init", (const void*)&TextGenerator_CUSTOM_Init);
}
// Takes the place that Cleanup has in the other classes with an Init entry. The _cpp ending
// belongs to the managed name and is kept in the native one.
static void Register_OrvexEngine_TextGenerator_Dispose_cpp()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::Dispose_cpp", (const void*)&TextGenerator_CUSTOM_Dispose_cpp);
}
static void Register_OrvexEngine_TextGenerator_INTERNAL_CALL_Populate_Internal_cpp()
{
    // Prefix and ending are both part of the managed name: INTERNAL_CALL_, then Populate_Internal,
    // then _cpp. The native name puts TextGenerator_CUSTOM_ in front of the complete text and
    // alters nothing else.
    RegisterInternalCall("OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", (const void*)&TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp);
}
// Accessors written INTERNAL_get_ follow the method pattern and not the property pattern: the name
// is kept whole after CUSTOM_, so this is TextGenerator_CUSTOM_INTERNAL_get_rectExtents and not a
// Prop name.
static void Register_OrvexEngine_TextGenerator_INTERNAL_get_rectExtents()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::INTERNAL_get_rectExtents", (const void*)&TextGenerator_CUSTOM_INTERNAL_get_rectExtents);
}
// vertexCount and lineCount have count getters here, but there is none for characters; characters
// are reached through GetCharactersInternal alone.
static void Register_OrvexEngine_TextGenerator_get_vertexCount()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::get_vertexCount", (const void*)&TextGenerator_Get_Custom_PropVertexCount);
}
static void Register_OrvexEngine_TextGenerator_get_lineCount()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::get_lineCount", (const void*)&TextGenerator_Get_Custom_PropLineCount);
}
// The first of three similar methods for vertices, characters and lines. Their strings and native
// names differ by one word, which is easy to miss in a copied registrar, and nothing at compile
// time would notice a mixed pair.
static void Register_OrvexEngine_TextGenerator_GetVerticesInternal()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::GetVerticesInternal", (const void*)&TextGenerator_CUSTOM_GetVerticesInternal);
}
static void Register_OrvexEngine_TextGenerator_GetCharactersInternal()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::GetCharactersInternal", (const void*)&TextGenerator_CUSTOM_GetCharactersInternal);
}
static void Register_OrvexEngine_TextGenerator_GetLinesInternal()
{
    RegisterInternalCall("OrvexEngine.TextGenerator::GetLinesInternal", (const void*)&TextGenerator_CUSTOM_GetLinesInternal);
}

// ---- OrvexEngine.Texture ----
static void Register_OrvexEngine_Texture_Internal_GetWidth()
{
    // Size is read through methods named Internal_GetWidth and Internal_GetHeight, not through
    // get_ accessors. RenderTexture binds methods with the same two names to functions of its own.
    RegisterInternalCall("OrvexEngine.Texture::Internal_GetWidth", (const void*)&Texture_CUSTOM_Internal_GetWidth);
}
static void Register_OrvexEngine_Texture_Internal_GetHeight()
{
    RegisterInternalCall("OrvexEngine.Texture::Internal_GetHeight", (const void*)&Texture_CUSTOM_Internal_GetHeight);
}

// ---- OrvexEngine.Texture2D ----
static void Register_OrvexEngine_Texture2D_Internal_Create()
{
    // Texture2D, Mesh and other classes give their creating methods different names here, for
    // example Internal_Create, INTERNAL_CALL_Create and Internal_CreateRenderTexture. Copy the
    // exact managed spelling and do not infer it from a neighbour.
    RegisterInternalCall("OrvexEngine.Texture2D::Internal_Create", (const void*)&Texture2D_CUSTOM_Internal_Create);
}
static void Register_OrvexEngine_Texture2D_Apply()
{
    RegisterInternalCall("OrvexEngine.Texture2D::Apply", (const void*)&Texture2D_CUSTOM_Apply);
}
// INTERNAL_CALL_ is kept in the string because the managed method is really called that. Leaving
// it out would register the name GetPixelBilinear, which is a different method as far as the
// string is concerned.
static void Register_OrvexEngine_Texture2D_INTERNAL_CALL_GetPixelBilinear()
{
    RegisterInternalCall("OrvexEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear", (const void*)&Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear);
}
// ReadPixels has the INTERNAL_CALL_ prefix and Apply does not. The prefix varies from method to
// method inside one class, so it has to be checked for each one.
static void Register_OrvexEngine_Texture2D_INTERNAL_CALL_ReadPixels()
{
    RegisterInternalCall("OrvexEngine.Texture2D::INTERNAL_CALL_ReadPixels", (const void*)&Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels);
}
// The JPG and PNG encoders are separate entries with separate native functions, and neither stands
// in for the other.
static void Register_OrvexEngine_Texture2D_EncodeToJPG()
{
    RegisterInternalCall("OrvexEngine.Texture2D::EncodeToJPG", (const void*)&Texture2D_CUSTOM_EncodeToJPG);
}
static void Register_OrvexEngine_Texture2D_EncodeToPNG()
{
    RegisterInternalCall("OrvexEngine.Texture2D::EncodeToPNG", (const void*)&Texture2D_CUSTOM_EncodeToPNG);
}
static void Register_OrvexEngine_Texture2D_LoadImage()
{
    RegisterInternalCall("OrvexEngine.Texture2D::LoadImage", (const void*)&Texture2D_CUSTOM_LoadImage);
}
// Defined with the Texture2D group but called later in the list function, after the RenderTexture
// and GUILayer calls. When removing or renaming it, look for the call there and not beside
// LoadImage.
static void Register_OrvexEngine_Texture2D_get_whiteTexture()
{
    RegisterInternalCall("OrvexEngine.Texture2D::get_whiteTexture", (const void*)&Texture2D_Get_Custom_PropWhiteTexture);
}

// ---- OrvexEngine.RenderTexture ----
static void Register_OrvexEngine_RenderTexture_Internal_CreateRenderTexture()
{
    // RenderTexture has its own creating method and does not go through
    // Texture2D::Internal_Create.
    RegisterInternalCall("OrvexEngine.RenderTexture::Internal_CreateRenderTexture", (const void*)&RenderTexture_CUSTOM_Internal_CreateRenderTexture);
}
// The same method name as on Texture, bound to RenderTexture_CUSTOM_Internal_GetWidth. The two
// strings differ only in the class, so the class must be changed in the string as well as in the
// function when one is copied from the other.
static void Register_OrvexEngine_RenderTexture_Internal_GetWidth()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::Internal_GetWidth", (const void*)&RenderTexture_CUSTOM_Internal_GetWidth);
}
static void Register_OrvexEngine_RenderTexture_Internal_GetHeight()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::Internal_GetHeight", (const void*)&RenderTexture_CUSTOM_Internal_GetHeight);
}
// Width and height can also be written on RenderTexture. The Texture group binds the two getters
// alone.
static void Register_OrvexEngine_RenderTexture_Internal_SetWidth()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::Internal_SetWidth", (const void*)&RenderTexture_CUSTOM_Internal_SetWidth);
}
static void Register_OrvexEngine_RenderTexture_Internal_SetHeight()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::Internal_SetHeight", (const void*)&RenderTexture_CUSTOM_Internal_SetHeight);
}
// Only the setter form of SRGBReadWrite exists here. The capitals in SRGB are part of the managed
// name and are repeated in the native one.
static void Register_OrvexEngine_RenderTexture_Internal_SetSRGBReadWrite()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::Internal_SetSRGBReadWrite", (const void*)&RenderTexture_CUSTOM_Internal_SetSRGBReadWrite);
}
// depth, format and isPowerOfTwo are bound as setters without getters. They use real property
// accessors, unlike width and height, which use Internal_Set methods.
static void Register_OrvexEngine_RenderTexture_set_depth()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::set_depth", (const void*)&RenderTexture_Set_Custom_PropDepth);
}
static void Register_OrvexEngine_RenderTexture_set_format()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::set_format", (const void*)&RenderTexture_Set_Custom_PropFormat);
}
static void Register_OrvexEngine_RenderTexture_set_isPowerOfTwo()
{
    RegisterInternalCall("OrvexEngine.RenderTexture::set_isPowerOfTwo", (const void*)&RenderTexture_Set_Custom_PropIsPowerOfTwo);
}
// ---- OrvexEngine.GUILayer ----
static void Register_OrvexEngine_GUILayer_INTERNAL_CALL_HitTest()
{
    // The single GUILayer entry. Its call in the list function stands between the RenderTexture
    // calls and Texture2D's get_whiteTexture.
    RegisterInternalCall("OrvexEngine.GUILayer::INTERNAL_CALL_HitTest", (const void*)&GUILayer_CUSTOM_INTERNAL_CALL_HitTest);
}
// ---- OrvexEngine.Sprite ----
static void Register_OrvexEngine_Sprite_INTERNAL_CALL_Create()
{
    // Sprite is split over two groups: this creating method stands here and the accessors follow
    // much later, after Resources. A new Sprite entry can go in either group, since the class
    // comes from the string and not from the position.
    RegisterInternalCall("OrvexEngine.Sprite::INTERNAL_CALL_Create", (const void*)&Sprite_CUSTOM_INTERNAL_CALL_Create);
}

// ---- OrvexEngine.Coroutine ----
static void Register_OrvexEngine_Coroutine_ReleaseCoroutine()
{
    // Coroutine has just this release entry. Starting and stopping coroutines are bound on
    // MonoBehaviour.
    RegisterInternalCall("OrvexEngine.Coroutine::ReleaseCoroutine", (const void*)&Coroutine_CUSTOM_ReleaseCoroutine);
}

// ---- OrvexEngine.Object ----
static void Register_OrvexEngine_Object_Internal_CloneSingle()
{
    // Internal_CloneSingle and Internal_InstantiateSingle are two entries with two native
    // functions. The second also carries the INTERNAL_CALL_ prefix, giving
    // INTERNAL_CALL_Internal_InstantiateSingle with both spellings of the word in one name.
    RegisterInternalCall("OrvexEngine.Object::Internal_CloneSingle", (const void*)&Object_CUSTOM_Internal_CloneSingle);
}
static void Register_OrvexEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle()
{
    RegisterInternalCall("OrvexEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
                         (const void*)&Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle);
}
static void Register_OrvexEngine_Object_Destroy()
{
    // This native function serves two managed names, Destroy and DestroyObject. A change to its
    // parameters or behaviour therefore affects both, and both managed declarations must match it.
    RegisterInternalCall("OrvexEngine.Object::Destroy", (const void*)&Object_CUSTOM_Destroy);
}
// An alias: DestroyObject has no native function of its own and is bound to the one used by
// Destroy. Do not look for an Object_CUSTOM_DestroyObject, and do not remove Object_CUSTOM_Destroy
// while this entry stays.
static void Register_OrvexEngine_Object_DestroyObject()
{
    RegisterInternalCall("OrvexEngine.Object::DestroyObject", (const void*)&Object_CUSTOM_Destroy);
}
// DestroyImmediate has its own native function and is not another alias of Destroy.
static void Register_OrvexEngine_Object_DestroyImmediate()
{
    RegisterInternalCall("OrvexEngine.Object::DestroyImmediate", (const void*)&Object_CUSTOM_DestroyImmediate);
}
static void Register_OrvexEngine_Object_FindObjectsOfType()
{
    // Also shared: FindSceneObjectsOfType below is registered with this same address.
    RegisterInternalCall("OrvexEngine.Object::FindObjectsOfType", (const void*)&Object_CUSTOM_FindObjectsOfType);
}
// The second alias in the Object group. Calls to FindSceneObjectsOfType and FindObjectsOfType run
// the same native code and so give results by the same rules.
static void Register_OrvexEngine_Object_FindSceneObjectsOfType()
{
    RegisterInternalCall("OrvexEngine.Object::FindSceneObjectsOfType", (const void*)&Object_CUSTOM_FindObjectsOfType);
}
// Despite the common beginning of the name, this one is not an alias. It has a separate native
// function, so a change to Object_CUSTOM_FindObjectsOfType does not carry over to it.
static void Register_OrvexEngine_Object_FindObjectsOfTypeIncludingAssets()
{
    RegisterInternalCall("OrvexEngine.Object::FindObjectsOfTypeIncludingAssets",
                         (const void*)&Object_CUSTOM_FindObjectsOfTypeIncludingAssets);
}
// name has both accessors on Object. GUIStyle binds a name property too, with functions written in
// the other style, GUIStyle_CUSTOM_get_name and GUIStyle_CUSTOM_set_name.
static void Register_OrvexEngine_Object_get_name()
{
    RegisterInternalCall("OrvexEngine.Object::get_name", (const void*)&Object_Get_Custom_PropName);
}
static void Register_OrvexEngine_Object_set_name()
{
    RegisterInternalCall("OrvexEngine.Object::set_name", (const void*)&Object_Set_Custom_PropName);
}
// hideFlags is the other Object property with both accessors in this list.
static void Register_OrvexEngine_Object_get_hideFlags()
{
    RegisterInternalCall("OrvexEngine.Object::get_hideFlags", (const void*)&Object_Get_Custom_PropHideFlags);
}
static void Register_OrvexEngine_Object_set_hideFlags()
{
    RegisterInternalCall("OrvexEngine.Object::set_hideFlags", (const void*)&Object_Set_Custom_PropHideFlags);
}
static void Register_OrvexEngine_Object_DontDestroyOnLoad()
{
    RegisterInternalCall("OrvexEngine.Object::DontDestroyOnLoad", (const void*)&Object_CUSTOM_DontDestroyOnLoad);
}
// A managed class can replace its usual ToString with an internal call like any other method. The
// entry is for Object's own ToString, and the string says nothing about classes that override it.
static void Register_OrvexEngine_Object_ToString()
{
    RegisterInternalCall("OrvexEngine.Object::ToString", (const void*)&Object_CUSTOM_ToString);
}
// The ID in InstanceID is written with two capitals in both names. A different spelling in the
// string would compile and simply register another name.
static void Register_OrvexEngine_Object_DoesObjectWithInstanceIDExist()
{
    RegisterInternalCall("OrvexEngine.Object::DoesObjectWithInstanceIDExist",
                         (const void*)&Object_CUSTOM_DoesObjectWithInstanceIDExist);
}

// ---- OrvexEngine.Component ----
static void Register_OrvexEngine_Component_get_transform()
{
    // transform is bound on Component and on GameObject, each with its own native function,
    // because the managed side declares the accessor in both classes.
    RegisterInternalCall("OrvexEngine.Component::get_transform", (const void*)&Component_Get_Custom_PropTransform);
}
static void Register_OrvexEngine_Component_get_gameObject()
{
    RegisterInternalCall("OrvexEngine.Component::get_gameObject", (const void*)&Component_Get_Custom_PropGameObject);
}
// GetComponentFastPath and GetComponent are two managed methods with two native functions. Both
// exist on Component and again on GameObject, making four separate entries to keep in step with
// the managed declarations.
static void Register_OrvexEngine_Component_GetComponentFastPath()
{
    RegisterInternalCall("OrvexEngine.Component::GetComponentFastPath",
                         (const void*)&Component_CUSTOM_GetComponentFastPath);
}
static void Register_OrvexEngine_Component_GetComponent()
{
    RegisterInternalCall("OrvexEngine.Component::GetComponent", (const void*)&Component_CUSTOM_GetComponent);
}
// Component reaches several components through GetComponentsForListInternal, while GameObject uses
// GetComponentsInternal. The names are different, so one cannot be copied to the other class by
// changing the class alone.
static void Register_OrvexEngine_Component_GetComponentsForListInternal()
{
    RegisterInternalCall("OrvexEngine.Component::GetComponentsForListInternal",
                         (const void*)&Component_CUSTOM_GetComponentsForListInternal);
}
// CompareTag is bound on Component only in this list; the tag property itself is bound on
// GameObject, with both accessors.
static void Register_OrvexEngine_Component_CompareTag()
{
    RegisterInternalCall("OrvexEngine.Component::CompareTag", (const void*)&Component_CUSTOM_CompareTag);
}
// SendMessage and BroadcastMessage appear on Component and on GameObject. SendMessageUpwards,
// next, appears on Component alone.
static void Register_OrvexEngine_Component_SendMessage()
{
    RegisterInternalCall("OrvexEngine.Component::SendMessage", (const void*)&Component_CUSTOM_SendMessage);
}
static void Register_OrvexEngine_Component_SendMessageUpwards()
{
    RegisterInternalCall("OrvexEngine.Component::SendMessageUpwards",
                         (const void*)&Component_CUSTOM_SendMessageUpwards);
}
static void Register_OrvexEngine_Component_BroadcastMessage()
{
    RegisterInternalCall("OrvexEngine.Component::BroadcastMessage", (const void*)&Component_CUSTOM_BroadcastMessage);
}

// ---- OrvexEngine.GameObject ----
static void Register_OrvexEngine_GameObject_Internal_CreateGameObject()
{
    // First entry of the GameObject group, which also holds registrars for three OrvexEngine.UI
    // classes in its middle. The group heading is a guide only; the string decides which class
    // gets the method.
    RegisterInternalCall("OrvexEngine.GameObject::Internal_CreateGameObject",
                         (const void*)&GameObject_CUSTOM_Internal_CreateGameObject);
}
// The managed method is Internal_AddComponentWithType, so a search for a registrar named after
// plain AddComponent finds nothing.
static void Register_OrvexEngine_GameObject_Internal_AddComponentWithType()
{
    RegisterInternalCall("OrvexEngine.GameObject::Internal_AddComponentWithType",
                         (const void*)&GameObject_CUSTOM_Internal_AddComponentWithType);
}
static void Register_OrvexEngine_GameObject_GetComponent()
{
    RegisterInternalCall("OrvexEngine.GameObject::GetComponent", (const void*)&GameObject_CUSTOM_GetComponent);
}
// The counterpart of the Component entry with the same method name. The short class name at the
// start of the native function keeps the two apart.
static void Register_OrvexEngine_GameObject_GetComponentFastPath()
{
    RegisterInternalCall("OrvexEngine.GameObject::GetComponentFastPath",
                         (const void*)&GameObject_CUSTOM_GetComponentFastPath);
}
// The search downwards and the one in the parents are separate methods with separate native
// functions. Their names differ only in the last word.
static void Register_OrvexEngine_GameObject_GetComponentInChildren()
{
    RegisterInternalCall("OrvexEngine.GameObject::GetComponentInChildren",
                         (const void*)&GameObject_CUSTOM_GetComponentInChildren);
}
static void Register_OrvexEngine_GameObject_GetComponentInParent()
{
    RegisterInternalCall("OrvexEngine.GameObject::GetComponentInParent",
                         (const void*)&GameObject_CUSTOM_GetComponentInParent);
}
// One native function stands behind this entry; the managed overloads that return arrays or fill
// lists, where they exist, are not visible from the string because it holds no signature.
static void Register_OrvexEngine_GameObject_GetComponentsInternal()
{
    RegisterInternalCall("OrvexEngine.GameObject::GetComponentsInternal",
                         (const void*)&GameObject_CUSTOM_GetComponentsInternal);
}
// Here the GameObject group is interrupted by eleven registrars for OrvexEngine.UI classes:
// EventDispatch, InputModule and LayoutRebuildJob. Their strings carry the UI namespace, and the
// native names start with the short class name.
static void Register_OrvexEngine_UI_EventDispatch_CollectEventHandlersInternal()
{
    RegisterInternalCall("OrvexEngine.UI.EventDispatch::CollectEventHandlersInternal",
                         (const void*)&EventDispatch_CUSTOM_CollectEventHandlersInternal);
}
// Collect and Snapshot are two different entry points for event handlers. The pair is repeated in
// LayoutRebuildJob, where the plain and the snapshot method for layout components are bound side
// by side.
static void Register_OrvexEngine_UI_EventDispatch_SnapshotEventHandlersInternal()
{
    RegisterInternalCall("OrvexEngine.UI.EventDispatch::SnapshotEventHandlersInternal",
                         (const void*)&EventDispatch_CUSTOM_SnapshotEventHandlersInternal);
}
// The first of five InputModule entries. They are bound one by one, and a managed caller that
// combines them needs each registrar to be called in the list function.
static void Register_OrvexEngine_UI_InputModule_HoverStepInternal()
{
    RegisterInternalCall("OrvexEngine.UI.InputModule::HoverStepInternal",
                         (const void*)&InputModule_CUSTOM_HoverStepInternal);
}
static void Register_OrvexEngine_UI_InputModule_HoverChainInternal()
{
    RegisterInternalCall("OrvexEngine.UI.InputModule::HoverChainInternal",
                         (const void*)&InputModule_CUSTOM_HoverChainInternal);
}
// Shape versions are bound on two classes, HoverShapeVersionInternal here and
// LayoutShapeVersionInternal on LayoutRebuildJob, with separate native functions.
static void Register_OrvexEngine_UI_InputModule_HoverShapeVersionInternal()
{
    RegisterInternalCall("OrvexEngine.UI.InputModule::HoverShapeVersionInternal",
                         (const void*)&InputModule_CUSTOM_HoverShapeVersionInternal);
}
// HoverMoveInternal is a separate entry from HoverStepInternal above. The names are close, and
// both natives belong to InputModule, so a wrong pairing would look plausible and still build.
static void Register_OrvexEngine_UI_InputModule_HoverMoveInternal()
{
    RegisterInternalCall("OrvexEngine.UI.InputModule::HoverMoveInternal",
                         (const void*)&InputModule_CUSTOM_HoverMoveInternal);
}
// The last InputModule entry; an EventDispatch registrar follows it, so the UI registrars are not
// sorted by class.
static void Register_OrvexEngine_UI_InputModule_NearestSharedAncestorInternal()
{
    RegisterInternalCall("OrvexEngine.UI.InputModule::NearestSharedAncestorInternal",
                         (const void*)&InputModule_CUSTOM_NearestSharedAncestorInternal);
}
// This EventDispatch method stands apart from the other two, after the InputModule entries. The
// list function keeps the same sequence.
static void Register_OrvexEngine_UI_EventDispatch_BuildEventChainInternal()
{
    RegisterInternalCall("OrvexEngine.UI.EventDispatch::BuildEventChainInternal",
                         (const void*)&EventDispatch_CUSTOM_BuildEventChainInternal);
}
// The class is LayoutRebuildJob and the method LayoutComponentsInternal. Both begin with Layout,
// so read the double colon in the string to see where the class ends.
static void Register_OrvexEngine_UI_LayoutRebuildJob_LayoutComponentsInternal()
{
    RegisterInternalCall("OrvexEngine.UI.LayoutRebuildJob::LayoutComponentsInternal",
                         (const void*)&LayoutRebuildJob_CUSTOM_LayoutComponentsInternal);
}
static void Register_OrvexEngine_UI_LayoutRebuildJob_SnapshotLayoutComponentsInternal()
{
    RegisterInternalCall("OrvexEngine.UI.LayoutRebuildJob::SnapshotLayoutComponentsInternal",
                         (const void*)&LayoutRebuildJob_CUSTOM_SnapshotLayoutComponentsInternal);
}
// The last of the UI entries in this block; the GameObject accessors resume with get_transform.
static void Register_OrvexEngine_UI_LayoutRebuildJob_LayoutShapeVersionInternal()
{
    RegisterInternalCall("OrvexEngine.UI.LayoutRebuildJob::LayoutShapeVersionInternal",
                         (const void*)&LayoutRebuildJob_CUSTOM_LayoutShapeVersionInternal);
}
static void Register_OrvexEngine_GameObject_get_transform()
{
    RegisterInternalCall("OrvexEngine.GameObject::get_transform", (const void*)&GameObject_Get_Custom_PropTransform);
}
// layer has both accessors on GameObject and is bound through the usual property pattern.
static void Register_OrvexEngine_GameObject_get_layer()
{
    RegisterInternalCall("OrvexEngine.GameObject::get_layer", (const void*)&GameObject_Get_Custom_PropLayer);
}
static void Register_OrvexEngine_GameObject_set_layer()
{
    RegisterInternalCall("OrvexEngine.GameObject::set_layer", (const void*)&GameObject_Set_Custom_PropLayer);
}
// Activation is written through the method SetActive and read through two getters, activeSelf and
// activeInHierarchy. There is no set_ accessor for either getter in the list.
static void Register_OrvexEngine_GameObject_SetActive()
{
    RegisterInternalCall("OrvexEngine.GameObject::SetActive", (const void*)&GameObject_CUSTOM_SetActive);
}
static void Register_OrvexEngine_GameObject_get_activeSelf()
{
    RegisterInternalCall("OrvexEngine.GameObject::get_activeSelf", (const void*)&GameObject_Get_Custom_PropActiveSelf);
}
// A separate getter from activeSelf with its own native function. The two answer different managed
// properties, so binding one to the other's function would compile and return the wrong property.
static void Register_OrvexEngine_GameObject_get_activeInHierarchy()
{
    RegisterInternalCall("OrvexEngine.GameObject::get_activeInHierarchy",
                         (const void*)&GameObject_Get_Custom_PropActiveInHierarchy);
}
static void Register_OrvexEngine_GameObject_get_tag()
{
    RegisterInternalCall("OrvexEngine.GameObject::get_tag", (const void*)&GameObject_Get_Custom_PropTag);
}
static void Register_OrvexEngine_GameObject_set_tag()
{
    RegisterInternalCall("OrvexEngine.GameObject::set_tag", (const void*)&GameObject_Set_Custom_PropTag);
}
// The singular and the plural search differ by a single letter, FindGameObjectWithTag and
// FindGameObjectsWithTag. Check that letter in both the string and the native name, because the
// compiler cannot catch a crossed pair.
static void Register_OrvexEngine_GameObject_FindGameObjectWithTag()
{
    RegisterInternalCall("OrvexEngine.GameObject::FindGameObjectWithTag",
                         (const void*)&GameObject_CUSTOM_FindGameObjectWithTag);
}
static void Register_OrvexEngine_GameObject_FindGameObjectsWithTag()
{
    RegisterInternalCall("OrvexEngine.GameObject::FindGameObjectsWithTag",
                         (const void*)&GameObject_CUSTOM_FindGameObjectsWithTag);
}
// Find is bound for GameObject here and for Transform later. The two share a method name and
// nothing else in this list.
static void Register_OrvexEngine_GameObject_Find()
{
    RegisterInternalCall("OrvexEngine.GameObject::Find", (const void*)&GameObject_CUSTOM_Find);
}
static void Register_OrvexEngine_GameObject_SendMessage()
{
    RegisterInternalCall("OrvexEngine.GameObject::SendMessage", (const void*)&GameObject_CUSTOM_SendMessage);
}
// GameObject's messages are SendMessage and BroadcastMessage; an upward variant is bound on
// Component only.
static void Register_OrvexEngine_GameObject_BroadcastMessage()
{
    RegisterInternalCall("OrvexEngine.GameObject::BroadcastMessage", (const void*)&GameObject_CUSTOM_BroadcastMessage);
}

// ---- OrvexEngine.ScriptableObject ----
static void Register_OrvexEngine_ScriptableObject_Internal_CreateScriptableObject()
{
    // Three creating methods are bound for ScriptableObject, each with its own native function.
    // Their calls run after the Transform group in the list function, although the definitions
    // stand before RectTransform.
    RegisterInternalCall("OrvexEngine.ScriptableObject::Internal_CreateScriptableObject",
                         (const void*)&ScriptableObject_CUSTOM_Internal_CreateScriptableObject);
}
static void Register_OrvexEngine_ScriptableObject_CreateInstance()
{
    RegisterInternalCall("OrvexEngine.ScriptableObject::CreateInstance",
                         (const void*)&ScriptableObject_CUSTOM_CreateInstance);
}
// The type-based form has a distinct managed name, CreateInstanceFromType. This lets it be bound
// beside CreateInstance, since two overloads with one name would have the same string.
static void Register_OrvexEngine_ScriptableObject_CreateInstanceFromType()
{
    RegisterInternalCall("OrvexEngine.ScriptableObject::CreateInstanceFromType",
                         (const void*)&ScriptableObject_CUSTOM_CreateInstanceFromType);
}

// ---- OrvexEngine.RectTransform ----
static void Register_OrvexEngine_RectTransform_INTERNAL_get_rect()
{
    // rect is the one RectTransform property here that has no setter. The five that follow
    // GetWorldCornersInternal, from anchorMin to pivot, have both accessors.
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_get_rect",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_get_rect);
}
// A Selectable method kept among the RectTransform registrars. The British spelling Centre is part
// of the managed name, and writing Center in the string would register a name that does not match.
static void Register_OrvexEngine_UI_Selectable_INTERNAL_CALL_WorldRectCentre()
{
    RegisterInternalCall("OrvexEngine.UI.Selectable::INTERNAL_CALL_WorldRectCentre",
                         (const void*)&Selectable_CUSTOM_INTERNAL_CALL_WorldRectCentre);
}
// ContentBoxInView is defined before SameBoundsInputs, but the list function calls the two in the
// opposite order. Neither registrar uses anything from the other.
static void Register_OrvexEngine_UI_ScrollRect_INTERNAL_CALL_ContentBoxInView()
{
    RegisterInternalCall("OrvexEngine.UI.ScrollRect::INTERNAL_CALL_ContentBoxInView",
                         (const void*)&ScrollRect_CUSTOM_INTERNAL_CALL_ContentBoxInView);
}
// A ScrollRect method like the one above, with the same INTERNAL_CALL_ prefix. Only the final part
// of the name separates the two strings.
static void Register_OrvexEngine_UI_ScrollRect_INTERNAL_CALL_SameBoundsInputs()
{
    RegisterInternalCall("OrvexEngine.UI.ScrollRect::INTERNAL_CALL_SameBoundsInputs",
                         (const void*)&ScrollRect_CUSTOM_INTERNAL_CALL_SameBoundsInputs);
}
// GetWorldCornersInternal has the word Internal at the end and no INTERNAL_ prefix. Both
// conventions occur in this class, so the string has to follow the managed declaration exactly.
static void Register_OrvexEngine_RectTransform_GetWorldCornersInternal()
{
    RegisterInternalCall("OrvexEngine.RectTransform::GetWorldCornersInternal",
                         (const void*)&RectTransform_CUSTOM_GetWorldCornersInternal);
}
// First of ten accessor entries for anchorMin, anchorMax, anchoredPosition, sizeDelta and pivot.
// Each pair is named INTERNAL_get_ and INTERNAL_set_, and the whole managed name is repeated after
// RectTransform_CUSTOM_.
static void Register_OrvexEngine_RectTransform_INTERNAL_get_anchorMin()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_get_anchorMin",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_get_anchorMin);
}
static void Register_OrvexEngine_RectTransform_INTERNAL_set_anchorMin()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_set_anchorMin",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_set_anchorMin);
}
// anchorMax differs from anchorMin in three letters and from its own setter in one. All four
// functions are cast to const void*, so a slip between them shows up as wrong layout values and
// not as a build error.
static void Register_OrvexEngine_RectTransform_INTERNAL_get_anchorMax()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_get_anchorMax",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_get_anchorMax);
}
static void Register_OrvexEngine_RectTransform_INTERNAL_set_anchorMax()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_set_anchorMax",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_set_anchorMax);
}
static void Register_OrvexEngine_RectTransform_INTERNAL_get_anchoredPosition()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_get_anchoredPosition",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_get_anchoredPosition);
}
// The setter half for anchoredPosition. Removing it from the list function alone would leave this
// static function unused, which compilers commonly report, and that is a useful sign of a
// forgotten call.
static void Register_OrvexEngine_RectTransform_INTERNAL_set_anchoredPosition()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_set_anchoredPosition",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_set_anchoredPosition);
}
static void Register_OrvexEngine_RectTransform_INTERNAL_get_sizeDelta()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_get_sizeDelta",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_get_sizeDelta);
}
static void Register_OrvexEngine_RectTransform_INTERNAL_set_sizeDelta()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_set_sizeDelta",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_set_sizeDelta);
}
// pivot closes the RectTransform group. Its setter is the last RectTransform call in the list
// function as well, just before Transform begins.
static void Register_OrvexEngine_RectTransform_INTERNAL_get_pivot()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_get_pivot",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_get_pivot);
}
static void Register_OrvexEngine_RectTransform_INTERNAL_set_pivot()
{
    RegisterInternalCall("OrvexEngine.RectTransform::INTERNAL_set_pivot",
                         (const void*)&RectTransform_CUSTOM_INTERNAL_set_pivot);
}

// ---- OrvexEngine.Transform ----
static void Register_OrvexEngine_Transform_INTERNAL_get_position()
{
    // Transform's position, localPosition, localEulerAngles, rotation, localRotation and
    // localScale are each bound with a getter and a setter under INTERNAL_ names.
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_position",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_position);
}
static void Register_OrvexEngine_Transform_INTERNAL_set_position()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_set_position",
                         (const void*)&Transform_CUSTOM_INTERNAL_set_position);
}
// The local form is another managed property and another native function. Position and rotation
// each exist in both forms here, whereas Euler angles and scale are bound in the local form only.
static void Register_OrvexEngine_Transform_INTERNAL_get_localPosition()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_localPosition",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_localPosition);
}
static void Register_OrvexEngine_Transform_INTERNAL_set_localPosition()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_set_localPosition",
                         (const void*)&Transform_CUSTOM_INTERNAL_set_localPosition);
}
// The list has localEulerAngles with both accessors but no entry for a property called
// eulerAngles.
static void Register_OrvexEngine_Transform_INTERNAL_get_localEulerAngles()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_localEulerAngles",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_localEulerAngles);
}
static void Register_OrvexEngine_Transform_INTERNAL_set_localEulerAngles()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_set_localEulerAngles",
                         (const void*)&Transform_CUSTOM_INTERNAL_set_localEulerAngles);
}
static void Register_OrvexEngine_Transform_INTERNAL_get_rotation()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_rotation",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_rotation);
}
static void Register_OrvexEngine_Transform_INTERNAL_set_rotation()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_set_rotation",
                         (const void*)&Transform_CUSTOM_INTERNAL_set_rotation);
}
// localRotation and rotation are bound separately. Their strings differ only by the word local and
// the capital R that follows it.
static void Register_OrvexEngine_Transform_INTERNAL_get_localRotation()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_localRotation",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_localRotation);
}
static void Register_OrvexEngine_Transform_INTERNAL_set_localRotation()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_set_localRotation",
                         (const void*)&Transform_CUSTOM_INTERNAL_set_localRotation);
}
// The last of the six INTERNAL_ pairs; the parent entries that follow go back to plain accessors.
static void Register_OrvexEngine_Transform_INTERNAL_get_localScale()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_localScale",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_localScale);
}
static void Register_OrvexEngine_Transform_INTERNAL_set_localScale()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_set_localScale",
                         (const void*)&Transform_CUSTOM_INTERNAL_set_localScale);
}
// The managed property is called parentInternal, so its accessors are get_parentInternal and
// set_parentInternal. The native names follow the usual rule and become PropParentInternal.
static void Register_OrvexEngine_Transform_get_parentInternal()
{
    RegisterInternalCall("OrvexEngine.Transform::get_parentInternal",
                         (const void*)&Transform_Get_Custom_PropParentInternal);
}
static void Register_OrvexEngine_Transform_set_parentInternal()
{
    RegisterInternalCall("OrvexEngine.Transform::set_parentInternal",
                         (const void*)&Transform_Set_Custom_PropParentInternal);
}
// A third way into the parent link besides the two parentInternal accessors, with its own native
// function. A change to how parents are set has to consider both this method and the setter.
static void Register_OrvexEngine_Transform_SetParent()
{
    RegisterInternalCall("OrvexEngine.Transform::SetParent", (const void*)&Transform_CUSTOM_SetParent);
}
// Both matrices are bound for reading only. Their names are mirror images, worldToLocal and
// localToWorld, so a crossed pair is easy to make and would still compile.
static void Register_OrvexEngine_Transform_INTERNAL_get_worldToLocalMatrix()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_worldToLocalMatrix",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix);
}
static void Register_OrvexEngine_Transform_INTERNAL_get_localToWorldMatrix()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_get_localToWorldMatrix",
                         (const void*)&Transform_CUSTOM_INTERNAL_get_localToWorldMatrix);
}
// LookAt is the first of the INTERNAL_CALL_ methods in the Transform group. The direction, vector
// and point conversions after it use the same prefix.
static void Register_OrvexEngine_Transform_INTERNAL_CALL_LookAt()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_CALL_LookAt",
                         (const void*)&Transform_CUSTOM_INTERNAL_CALL_LookAt);
}
// Directions and points are bound in a forward and an Inverse form. TransformVector has the
// forward form alone in this list.
static void Register_OrvexEngine_Transform_INTERNAL_CALL_TransformDirection()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_CALL_TransformDirection",
                         (const void*)&Transform_CUSTOM_INTERNAL_CALL_TransformDirection);
}
// The prefix comes before the word Inverse: INTERNAL_CALL_InverseTransformDirection. The native
// name keeps that order.
static void Register_OrvexEngine_Transform_INTERNAL_CALL_InverseTransformDirection()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
                         (const void*)&Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection);
}
// No InverseTransformVector entry accompanies this one, unlike the direction and point conversions
// on either side.
static void Register_OrvexEngine_Transform_INTERNAL_CALL_TransformVector()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_CALL_TransformVector",
                         (const void*)&Transform_CUSTOM_INTERNAL_CALL_TransformVector);
}
static void Register_OrvexEngine_Transform_INTERNAL_CALL_TransformPoint()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_CALL_TransformPoint",
                         (const void*)&Transform_CUSTOM_INTERNAL_CALL_TransformPoint);
}
// Completes the pair with TransformPoint, the only other point conversion bound for this class.
static void Register_OrvexEngine_Transform_INTERNAL_CALL_InverseTransformPoint()
{
    RegisterInternalCall("OrvexEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
                         (const void*)&Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint);
}
// root and childCount are read-only here. Children are fetched with GetChild, a method, so its
// native name has CUSTOM and theirs have Get_Custom_Prop.
static void Register_OrvexEngine_Transform_get_root()
{
    RegisterInternalCall("OrvexEngine.Transform::get_root", (const void*)&Transform_Get_Custom_PropRoot);
}
static void Register_OrvexEngine_Transform_get_childCount()
{
    RegisterInternalCall("OrvexEngine.Transform::get_childCount", (const void*)&Transform_Get_Custom_PropChildCount);
}
// The one sibling-order method in this list.
static void Register_OrvexEngine_Transform_SetAsFirstSibling()
{
    RegisterInternalCall("OrvexEngine.Transform::SetAsFirstSibling", (const void*)&Transform_CUSTOM_SetAsFirstSibling);
}
static void Register_OrvexEngine_Transform_Find()
{
    RegisterInternalCall("OrvexEngine.Transform::Find", (const void*)&Transform_CUSTOM_Find);
}
// Takes the plain CUSTOM form like Find and GetChild. These three, with SetParent and
// SetAsFirstSibling, are the Transform methods without an INTERNAL_CALL_ prefix.
static void Register_OrvexEngine_Transform_IsChildOf()
{
    RegisterInternalCall("OrvexEngine.Transform::IsChildOf", (const void*)&Transform_CUSTOM_IsChildOf);
}
static void Register_OrvexEngine_Transform_GetChild()
{
    RegisterInternalCall("OrvexEngine.Transform::GetChild", (const void*)&Transform_CUSTOM_GetChild);
}

// ---- OrvexEngine.Behaviour ----
static void Register_OrvexEngine_Behaviour_get_enabled()
{
    // enabled is bound on Behaviour and on Renderer with different native functions. A fix to the
    // Behaviour accessor does not change what a renderer does.
    RegisterInternalCall("OrvexEngine.Behaviour::get_enabled", (const void*)&Behaviour_Get_Custom_PropEnabled);
}
static void Register_OrvexEngine_Behaviour_set_enabled()
{
    RegisterInternalCall("OrvexEngine.Behaviour::set_enabled", (const void*)&Behaviour_Set_Custom_PropEnabled);
}
// A combined state with a getter only. It has its own native function and is not put together here
// from get_enabled.
static void Register_OrvexEngine_Behaviour_get_isActiveAndEnabled()
{
    RegisterInternalCall("OrvexEngine.Behaviour::get_isActiveAndEnabled",
                         (const void*)&Behaviour_Get_Custom_PropIsActiveAndEnabled);
}

// ---- OrvexEngine.MonoBehaviour ----
static void Register_OrvexEngine_MonoBehaviour_Invoke()
{
    // Invoke and InvokeRepeating are separate entries. The cancel and query methods that go with
    // them each come in a named form and an All form.
    RegisterInternalCall("OrvexEngine.MonoBehaviour::Invoke", (const void*)&MonoBehaviour_CUSTOM_Invoke);
}
static void Register_OrvexEngine_MonoBehaviour_InvokeRepeating()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::InvokeRepeating",
                         (const void*)&MonoBehaviour_CUSTOM_InvokeRepeating);
}
// CancelInvoke and Internal_CancelInvokeAll are two managed methods. The Internal_ prefix appears
// on the All form only, and the same holds for IsInvoking and Internal_IsInvokingAll.
static void Register_OrvexEngine_MonoBehaviour_CancelInvoke()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::CancelInvoke", (const void*)&MonoBehaviour_CUSTOM_CancelInvoke);
}
static void Register_OrvexEngine_MonoBehaviour_Internal_CancelInvokeAll()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::Internal_CancelInvokeAll",
                         (const void*)&MonoBehaviour_CUSTOM_Internal_CancelInvokeAll);
}
static void Register_OrvexEngine_MonoBehaviour_IsInvoking()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::IsInvoking", (const void*)&MonoBehaviour_CUSTOM_IsInvoking);
}
// The name contains Is and Invoking after the prefix, so it reads Internal_IsInvokingAll. It has a
// native function separate from IsInvoking.
static void Register_OrvexEngine_MonoBehaviour_Internal_IsInvokingAll()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::Internal_IsInvokingAll",
                         (const void*)&MonoBehaviour_CUSTOM_Internal_IsInvokingAll);
}
// StartCoroutine_Auto and StartCoroutine are bound to different native functions. The _Auto ending
// is part of the managed name, as it is in the two stop methods that carry it.
static void Register_OrvexEngine_MonoBehaviour_StartCoroutine_Auto()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::StartCoroutine_Auto",
                         (const void*)&MonoBehaviour_CUSTOM_StartCoroutine_Auto);
}
// The name without an ending. Because the string has no signature, the managed side needs the
// separate _Auto name to reach the other native function.
static void Register_OrvexEngine_MonoBehaviour_StartCoroutine()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::StartCoroutine",
                         (const void*)&MonoBehaviour_CUSTOM_StartCoroutine);
}
static void Register_OrvexEngine_MonoBehaviour_StopCoroutine()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::StopCoroutine", (const void*)&MonoBehaviour_CUSTOM_StopCoroutine);
}
// One of four stop methods, together with StopCoroutine, StopCoroutine_Auto and StopAllCoroutines.
// Each has its own native function, so a change in stopping behaviour may have to be made in more
// than one place.
static void Register_OrvexEngine_MonoBehaviour_StopCoroutineViaEnumerator_Auto()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",
                         (const void*)&MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto);
}
// Differs from the previous entry by the words ViaEnumerator. Check both the string and the
// function when editing either one.
static void Register_OrvexEngine_MonoBehaviour_StopCoroutine_Auto()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::StopCoroutine_Auto",
                         (const void*)&MonoBehaviour_CUSTOM_StopCoroutine_Auto);
}
static void Register_OrvexEngine_MonoBehaviour_StopAllCoroutines()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::StopAllCoroutines",
                         (const void*)&MonoBehaviour_CUSTOM_StopAllCoroutines);
}
// useGUILayout is the only MonoBehaviour property bound here, with both accessors.
static void Register_OrvexEngine_MonoBehaviour_get_useGUILayout()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::get_useGUILayout",
                         (const void*)&MonoBehaviour_Get_Custom_PropUseGUILayout);
}
static void Register_OrvexEngine_MonoBehaviour_set_useGUILayout()
{
    RegisterInternalCall("OrvexEngine.MonoBehaviour::set_useGUILayout",
                         (const void*)&MonoBehaviour_Set_Custom_PropUseGUILayout);
}

// ---- OrvexEngine.Input ----
static void Register_OrvexEngine_Input_GetKeyInt()
{
    // The key methods carry the argument kind in their names, Int or String, which keeps the
    // strings distinct. In this list the Int form has GetKey and GetKeyDown, and the String form
    // has GetKeyDown and GetKeyUp.
    RegisterInternalCall("OrvexEngine.Input::GetKeyInt", (const void*)&Input_CUSTOM_GetKeyInt);
}
static void Register_OrvexEngine_Input_GetKeyDownInt()
{
    RegisterInternalCall("OrvexEngine.Input::GetKeyDownInt", (const void*)&Input_CUSTOM_GetKeyDownInt);
}
// Down is bound in both the Int and the String form, with two native functions. A change to one
// does not change the other.
static void Register_OrvexEngine_Input_GetKeyDownString()
{
    RegisterInternalCall("OrvexEngine.Input::GetKeyDownString", (const void*)&Input_CUSTOM_GetKeyDownString);
}
// There is no GetKeyUpInt beside this entry; the release query is bound for strings only.
static void Register_OrvexEngine_Input_GetKeyUpString()
{
    RegisterInternalCall("OrvexEngine.Input::GetKeyUpString", (const void*)&Input_CUSTOM_GetKeyUpString);
}
// Mouse buttons have all three queries: held, Down and Up. Named buttons below have GetButton and
// GetButtonDown without an Up form.
static void Register_OrvexEngine_Input_GetMouseButton()
{
    RegisterInternalCall("OrvexEngine.Input::GetMouseButton", (const void*)&Input_CUSTOM_GetMouseButton);
}
static void Register_OrvexEngine_Input_GetMouseButtonDown()
{
    RegisterInternalCall("OrvexEngine.Input::GetMouseButtonDown", (const void*)&Input_CUSTOM_GetMouseButtonDown);
}
static void Register_OrvexEngine_Input_GetMouseButtonUp()
{
    RegisterInternalCall("OrvexEngine.Input::GetMouseButtonUp", (const void*)&Input_CUSTOM_GetMouseButtonUp);
}
// GetAxis and GetAxisRaw go to different native functions. The raw form is not a flag on the first
// one.
static void Register_OrvexEngine_Input_GetAxis()
{
    RegisterInternalCall("OrvexEngine.Input::GetAxis", (const void*)&Input_CUSTOM_GetAxis);
}
static void Register_OrvexEngine_Input_GetAxisRaw()
{
    RegisterInternalCall("OrvexEngine.Input::GetAxisRaw", (const void*)&Input_CUSTOM_GetAxisRaw);
}
static void Register_OrvexEngine_Input_GetButton()
{
    RegisterInternalCall("OrvexEngine.Input::GetButton", (const void*)&Input_CUSTOM_GetButton);
}
// Ends the named-button queries. The next entry, ResetInputAxes, is an action and returns the
// group to methods without a matching query.
static void Register_OrvexEngine_Input_GetButtonDown()
{
    RegisterInternalCall("OrvexEngine.Input::GetButtonDown", (const void*)&Input_CUSTOM_GetButtonDown);
}
static void Register_OrvexEngine_Input_ResetInputAxes()
{
    RegisterInternalCall("OrvexEngine.Input::ResetInputAxes", (const void*)&Input_CUSTOM_ResetInputAxes);
}
static void Register_OrvexEngine_Input_INTERNAL_get_mousePosition()
{
    // Bound under the INTERNAL_get_ name, as is mouseScrollDelta next. mousePresent and touchCount
    // after them use plain get_ accessors.
    RegisterInternalCall("OrvexEngine.Input::INTERNAL_get_mousePosition",
                         (const void*)&Input_CUSTOM_INTERNAL_get_mousePosition);
}
static void Register_OrvexEngine_Input_INTERNAL_get_mouseScrollDelta()
{
    RegisterInternalCall("OrvexEngine.Input::INTERNAL_get_mouseScrollDelta",
                         (const void*)&Input_CUSTOM_INTERNAL_get_mouseScrollDelta);
}
static void Register_OrvexEngine_Input_get_mousePresent()
{
    RegisterInternalCall("OrvexEngine.Input::get_mousePresent", (const void*)&Input_Get_Custom_PropMousePresent);
}
static void Register_OrvexEngine_Input_get_touchCount()
{
    RegisterInternalCall("OrvexEngine.Input::get_touchCount", (const void*)&Input_Get_Custom_PropTouchCount);
}
// Touches are read by a count and an item method: get_touchCount just above and GetTouch here. The
// bounds of the item argument are a matter for the native function, as nothing is checked at
// registration.
static void Register_OrvexEngine_Input_GetTouch()
{
    RegisterInternalCall("OrvexEngine.Input::GetTouch", (const void*)&Input_CUSTOM_GetTouch);
}
// The three text-composition entries are uneven: the mode has a setter only, the string a getter
// only, and the cursor position a setter under an INTERNAL_set_ name.
static void Register_OrvexEngine_Input_set_imeCompositionMode()
{
    RegisterInternalCall("OrvexEngine.Input::set_imeCompositionMode",
                         (const void*)&Input_Set_Custom_PropImeCompositionMode);
}
static void Register_OrvexEngine_Input_get_compositionString()
{
    RegisterInternalCall("OrvexEngine.Input::get_compositionString",
                         (const void*)&Input_Get_Custom_PropCompositionString);
}
// Follows the INTERNAL_ form, so the native name keeps set_compositionCursorPos with its small
// letter and underscore, with no Prop in it.
static void Register_OrvexEngine_Input_INTERNAL_set_compositionCursorPos()
{
    RegisterInternalCall("OrvexEngine.Input::INTERNAL_set_compositionCursorPos",
                         (const void*)&Input_CUSTOM_INTERNAL_set_compositionCursorPos);
}

// ---- OrvexEngine.Time ----
static void Register_OrvexEngine_Time_get_time()
{
    // The Time class is bound for reading only: seven getters and no setter. get_time is also the
    // name of a getter on AnimationState and on Playable, each with its own function.
    RegisterInternalCall("OrvexEngine.Time::get_time", (const void*)&Time_Get_Custom_PropTime);
}
static void Register_OrvexEngine_Time_get_timeSinceLevelLoad()
{
    RegisterInternalCall("OrvexEngine.Time::get_timeSinceLevelLoad",
                         (const void*)&Time_Get_Custom_PropTimeSinceLevelLoad);
}
static void Register_OrvexEngine_Time_get_deltaTime()
{
    RegisterInternalCall("OrvexEngine.Time::get_deltaTime", (const void*)&Time_Get_Custom_PropDeltaTime);
}
// The unscaled variants are separate native functions and not calls to the scaled ones with a
// switch.
static void Register_OrvexEngine_Time_get_unscaledTime()
{
    RegisterInternalCall("OrvexEngine.Time::get_unscaledTime", (const void*)&Time_Get_Custom_PropUnscaledTime);
}
static void Register_OrvexEngine_Time_get_unscaledDeltaTime()
{
    RegisterInternalCall("OrvexEngine.Time::get_unscaledDeltaTime",
                         (const void*)&Time_Get_Custom_PropUnscaledDeltaTime);
}
// timeScale can be read through this list but has no set_timeScale entry.
static void Register_OrvexEngine_Time_get_timeScale()
{
    RegisterInternalCall("OrvexEngine.Time::get_timeScale", (const void*)&Time_Get_Custom_PropTimeScale);
}
// Longest of the Time names; the capitals inside realtimeSinceStartup are kept and only the first
// letter is raised in PropRealtimeSinceStartup.
static void Register_OrvexEngine_Time_get_realtimeSinceStartup()
{
    RegisterInternalCall("OrvexEngine.Time::get_realtimeSinceStartup",
                         (const void*)&Time_Get_Custom_PropRealtimeSinceStartup);
}

// ---- OrvexEngine.CullingGroup ----
static void Register_OrvexEngine_CullingGroup_Dispose()
{
    // CullingGroup binds two ways of ending: Dispose and FinalizerFailure. They are separate
    // native functions, so both have to agree on what they release if the native object changes.
    RegisterInternalCall("OrvexEngine.CullingGroup::Dispose", (const void*)&CullingGroup_CUSTOM_Dispose);
}
static void Register_OrvexEngine_CullingGroup_FinalizerFailure()
{
    RegisterInternalCall("OrvexEngine.CullingGroup::FinalizerFailure",
                         (const void*)&CullingGroup_CUSTOM_FinalizerFailure);
}

// ---- OrvexEngine.DebugLogHandler ----
static void Register_OrvexEngine_DebugLogHandler_Internal_Log()
{
    // Messages and exceptions are logged through two entries on DebugLogHandler and not on Debug,
    // which has only DrawLine in this list.
    RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_Log",
                         (const void*)&DebugLogHandler_CUSTOM_Internal_Log);
}
static void Register_OrvexEngine_DebugLogHandler_Internal_LogException()
{
    RegisterInternalCall("OrvexEngine.DebugLogHandler::Internal_LogException",
                         (const void*)&DebugLogHandler_CUSTOM_Internal_LogException);
}

// ---- OrvexEngine.UnhandledExceptionHandler ----
static void Register_OrvexEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler()
{
    // The class and method names overlap: the class is UnhandledExceptionHandler and the method
    // NativeUnhandledExceptionHandler. The repeated words in the native name are therefore
    // correct.
    RegisterInternalCall("OrvexEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                         (const void*)&UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler);
}

// ---- OrvexEngine.Debug ----
static void Register_OrvexEngine_Debug_INTERNAL_CALL_DrawLine()
{
    // Gizmos binds a method with this same name. The class part of the string and of the native
    // function keeps Debug's line drawing apart from the one for gizmos.
    RegisterInternalCall("OrvexEngine.Debug::INTERNAL_CALL_DrawLine",
                         (const void*)&Debug_CUSTOM_INTERNAL_CALL_DrawLine);
}

// ---- OrvexEngine.Vector3 ----
static void Register_OrvexEngine_Vector3_INTERNAL_CALL_Slerp()
{
    // Of all vector operations only Slerp and RotateTowards are bound here, and both use the
    // INTERNAL_CALL_ prefix.
    RegisterInternalCall("OrvexEngine.Vector3::INTERNAL_CALL_Slerp", (const void*)&Vector3_CUSTOM_INTERNAL_CALL_Slerp);
}
static void Register_OrvexEngine_Vector3_INTERNAL_CALL_RotateTowards()
{
    RegisterInternalCall("OrvexEngine.Vector3::INTERNAL_CALL_RotateTowards",
                         (const void*)&Vector3_CUSTOM_INTERNAL_CALL_RotateTowards);
}

// ---- OrvexEngine.Quaternion ----
static void Register_OrvexEngine_Quaternion_INTERNAL_CALL_FromToRotation()
{
    // All five Quaternion entries use INTERNAL_CALL_. Two of them wrap names that begin with
    // Internal_ themselves, which gives INTERNAL_CALL_Internal_ToEulerRad and its counterpart.
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_FromToRotation",
                         (const void*)&Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation);
}
static void Register_OrvexEngine_Quaternion_INTERNAL_CALL_LookRotation()
{
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_LookRotation",
                         (const void*)&Quaternion_CUSTOM_INTERNAL_CALL_LookRotation);
}
// Inverse is bound for Quaternion and for Matrix4x4 under the same method name, with a native
// function for each class.
static void Register_OrvexEngine_Quaternion_INTERNAL_CALL_Inverse()
{
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_Inverse",
                         (const void*)&Quaternion_CUSTOM_INTERNAL_CALL_Inverse);
}
// Rad at the end of both Euler names is part of the spelling, and it says that these two entries
// speak of radians. Keep the unit in mind when either native function is called from elsewhere.
static void Register_OrvexEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad()
{
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                         (const void*)&Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad);
}
// ToEulerRad and FromEulerRad convert in opposite directions and are bound one after the other.
// Crossing their addresses would compile.
static void Register_OrvexEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad()
{
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                         (const void*)&Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad);
}

// ---- OrvexEngine.Matrix4x4 ----
static void Register_OrvexEngine_Matrix4x4_INTERNAL_CALL_Inverse()
{
    // Matrix4x4 has this one entry.
    RegisterInternalCall("OrvexEngine.Matrix4x4::INTERNAL_CALL_Inverse",
                         (const void*)&Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse);
}

// ---- OrvexEngine.Bounds ----
static void Register_OrvexEngine_Bounds_INTERNAL_CALL_Internal_GetClosestPoint()
{
    // The managed name here is Internal_GetClosestPoint with INTERNAL_CALL_ in front. Both
    // prefixes are needed, in this order and with these capitals.
    RegisterInternalCall("OrvexEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
                         (const void*)&Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint);
}

// ---- OrvexEngine.LayerMask ----
static void Register_OrvexEngine_LayerMask_NameToLayer()
{
    // Only the direction from name to layer is bound; the list has no entry for the reverse
    // lookup.
    RegisterInternalCall("OrvexEngine.LayerMask::NameToLayer", (const void*)&LayerMask_CUSTOM_NameToLayer);
}

// ---- OrvexEngine.Random ----
static void Register_OrvexEngine_Random_Range()
{
    // The two random ranges have different names, Range and RandomRangeInt. Separate names are
    // needed because a signature is not part of the registered string.
    RegisterInternalCall("OrvexEngine.Random::Range", (const void*)&Random_CUSTOM_Range);
}
static void Register_OrvexEngine_Random_RandomRangeInt()
{
    RegisterInternalCall("OrvexEngine.Random::RandomRangeInt", (const void*)&Random_CUSTOM_RandomRangeInt);
}

// ---- OrvexEngine.NavMeshAgent ----
static void Register_OrvexEngine_NavMeshAgent_INTERNAL_CALL_SetDestination()
{
    // SetDestination uses INTERNAL_CALL_, velocity uses INTERNAL_set_, and the rest of the
    // NavMeshAgent entries use plain names.
    RegisterInternalCall("OrvexEngine.NavMeshAgent::INTERNAL_CALL_SetDestination", (const void*)&NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination);
}
// NavMeshAgent's velocity can be written here but not read. Rigidbody binds both directions and
// CharacterController the getter only.
static void Register_OrvexEngine_NavMeshAgent_INTERNAL_set_velocity()
{
    RegisterInternalCall("OrvexEngine.NavMeshAgent::INTERNAL_set_velocity", (const void*)&NavMeshAgent_CUSTOM_INTERNAL_set_velocity);
}
static void Register_OrvexEngine_NavMeshAgent_get_hasPath()
{
    RegisterInternalCall("OrvexEngine.NavMeshAgent::get_hasPath", (const void*)&NavMeshAgent_Get_Custom_PropHasPath);
}
// Stopping is called StopInternal while its opposite is plain Resume. The native names copy this
// difference.
static void Register_OrvexEngine_NavMeshAgent_StopInternal()
{
    RegisterInternalCall("OrvexEngine.NavMeshAgent::StopInternal", (const void*)&NavMeshAgent_CUSTOM_StopInternal);
}
static void Register_OrvexEngine_NavMeshAgent_Resume()
{
    RegisterInternalCall("OrvexEngine.NavMeshAgent::Resume", (const void*)&NavMeshAgent_CUSTOM_Resume);
}
// ResetPath is an entry of its own beside StopInternal and has a separate native function.
static void Register_OrvexEngine_NavMeshAgent_ResetPath()
{
    RegisterInternalCall("OrvexEngine.NavMeshAgent::ResetPath", (const void*)&NavMeshAgent_CUSTOM_ResetPath);
}
static void Register_OrvexEngine_NavMeshAgent_set_speed()
{
    RegisterInternalCall("OrvexEngine.NavMeshAgent::set_speed", (const void*)&NavMeshAgent_Set_Custom_PropSpeed);
}
// ---- OrvexEngine.Animation ----
static void Register_OrvexEngine_Animation_INTERNAL_CALL_Stop()
{
    // Stop has the INTERNAL_CALL_ prefix on Animation, whereas DirectorPlayer binds a plain Stop.
    RegisterInternalCall("OrvexEngine.Animation::INTERNAL_CALL_Stop",
                         (const void*)&Animation_CUSTOM_INTERNAL_CALL_Stop);
}
// Animation has both a property get_isPlaying and a method IsPlaying. The strings differ in the
// accessor prefix and in a capital letter, and the native names are Get_Custom_PropIsPlaying and
// CUSTOM_IsPlaying.
static void Register_OrvexEngine_Animation_get_isPlaying()
{
    RegisterInternalCall("OrvexEngine.Animation::get_isPlaying", (const void*)&Animation_Get_Custom_PropIsPlaying);
}
// The method, not the property. Copying the property's native name here would compile, since both
// are functions of Animation and the cast hides their signatures.
static void Register_OrvexEngine_Animation_IsPlaying()
{
    RegisterInternalCall("OrvexEngine.Animation::IsPlaying", (const void*)&Animation_CUSTOM_IsPlaying);
}
static void Register_OrvexEngine_Animation_Play()
{
    RegisterInternalCall("OrvexEngine.Animation::Play", (const void*)&Animation_CUSTOM_Play);
}
// CrossFade has a native function separate from Play.
static void Register_OrvexEngine_Animation_CrossFade()
{
    RegisterInternalCall("OrvexEngine.Animation::CrossFade", (const void*)&Animation_CUSTOM_CrossFade);
}
static void Register_OrvexEngine_Animation_GetState()
{
    RegisterInternalCall("OrvexEngine.Animation::GetState", (const void*)&Animation_CUSTOM_GetState);
}
// States are reached by GetState or by position with GetStateAtIndex, and GetStateCount supplies
// the number of positions. All three must be registered for managed code to walk the states by
// index.
static void Register_OrvexEngine_Animation_GetStateAtIndex()
{
    RegisterInternalCall("OrvexEngine.Animation::GetStateAtIndex", (const void*)&Animation_CUSTOM_GetStateAtIndex);
}
static void Register_OrvexEngine_Animation_GetStateCount()
{
    RegisterInternalCall("OrvexEngine.Animation::GetStateCount", (const void*)&Animation_CUSTOM_GetStateCount);
}
// ---- OrvexEngine.AnimationState ----
static void Register_OrvexEngine_AnimationState_set_wrapMode()
{
    // The AnimationState entries are one-sided: wrapMode and speed are written, time and length
    // are read.
    RegisterInternalCall("OrvexEngine.AnimationState::set_wrapMode",
                         (const void*)&AnimationState_Set_Custom_PropWrapMode);
}
// Reads the time of an animation state. The Time and Playable classes have a get_time too, and
// only the class part of the string tells them apart.
static void Register_OrvexEngine_AnimationState_get_time()
{
    RegisterInternalCall("OrvexEngine.AnimationState::get_time", (const void*)&AnimationState_Get_Custom_PropTime);
}
static void Register_OrvexEngine_AnimationState_set_speed()
{
    RegisterInternalCall("OrvexEngine.AnimationState::set_speed", (const void*)&AnimationState_Set_Custom_PropSpeed);
}
static void Register_OrvexEngine_AnimationState_get_length()
{
    RegisterInternalCall("OrvexEngine.AnimationState::get_length", (const void*)&AnimationState_Get_Custom_PropLength);
}
// ---- OrvexEngine.AnimationCurve ----
static void Register_OrvexEngine_AnimationCurve_Init()
{
    // Init and Cleanup are bound together with Evaluate. If the native object's layout changes,
    // the creating and the releasing function have to change together.
    RegisterInternalCall("OrvexEngine.AnimationCurve::Init", (const void*)&AnimationCurve_CUSTOM_Init);
}
static void Register_OrvexEngine_AnimationCurve_Cleanup()
{
    RegisterInternalCall("OrvexEngine.AnimationCurve::Cleanup", (const void*)&AnimationCurve_CUSTOM_Cleanup);
}
// The only AnimationCurve method here that does neither set-up nor release.
static void Register_OrvexEngine_AnimationCurve_Evaluate()
{
    RegisterInternalCall("OrvexEngine.AnimationCurve::Evaluate", (const void*)&AnimationCurve_CUSTOM_Evaluate);
}

// ---- OrvexEngine.Application ----
static void Register_OrvexEngine_Application_get_isPlaying()
{
    // Application's getters for isPlaying and isEditor are both bound, even though this list is
    // for the player. Managed code shared with other targets can therefore read either property.
    RegisterInternalCall("OrvexEngine.Application::get_isPlaying", (const void*)&Application_Get_Custom_PropIsPlaying);
}
static void Register_OrvexEngine_Application_get_isEditor()
{
    RegisterInternalCall("OrvexEngine.Application::get_isEditor", (const void*)&Application_Get_Custom_PropIsEditor);
}
// platform and systemLanguage are read through getters only, like the other Application properties
// in this group.
static void Register_OrvexEngine_Application_get_platform()
{
    RegisterInternalCall("OrvexEngine.Application::get_platform", (const void*)&Application_Get_Custom_PropPlatform);
}
// CaptureScreenshot and OpenURL are the two Application entries that are methods, and so they have
// CUSTOM in the native name.
static void Register_OrvexEngine_Application_CaptureScreenshot()
{
    RegisterInternalCall("OrvexEngine.Application::CaptureScreenshot",
                         (const void*)&Application_CUSTOM_CaptureScreenshot);
}
// The string and the function for persistentDataPath follow the property pattern with only the
// first letter changed.
static void Register_OrvexEngine_Application_get_persistentDataPath()
{
    RegisterInternalCall("OrvexEngine.Application::get_persistentDataPath",
                         (const void*)&Application_Get_Custom_PropPersistentDataPath);
}
static void Register_OrvexEngine_Application_OpenURL()
{
    RegisterInternalCall("OrvexEngine.Application::OpenURL", (const void*)&Application_CUSTOM_OpenURL);
}
static void Register_OrvexEngine_Application_get_systemLanguage()
{
    RegisterInternalCall("OrvexEngine.Application::get_systemLanguage",
                         (const void*)&Application_Get_Custom_PropSystemLanguage);
}

// ---- OrvexEngine.iOS.ADBannerView ----
static void Register_OrvexEngine_iOS_ADBannerView_Native_DestroyBanner()
{
    // Just the destroying method is bound for ADBannerView, and the same is true of
    // ADInterstitialAd. The Native_ prefix is part of both managed names.
    RegisterInternalCall("OrvexEngine.iOS.ADBannerView::Native_DestroyBanner",
                         (const void*)&ADBannerView_CUSTOM_Native_DestroyBanner);
}
// ---- OrvexEngine.iOS.ADInterstitialAd ----
static void Register_OrvexEngine_iOS_ADInterstitialAd_Native_DestroyInterstitial()
{
    // The iOS part appears in the managed namespace and in the registrar's name, but not in the
    // native function, which starts directly with ADInterstitialAd_.
    RegisterInternalCall("OrvexEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial",
                         (const void*)&ADInterstitialAd_CUSTOM_Native_DestroyInterstitial);
}

// ---- OrvexEngine.Animator ----
static void Register_OrvexEngine_Animator_get_runtimeAnimatorController()
{
    // The property is called runtimeAnimatorController and is bound for reading only.
    // RuntimeAnimatorController with a capital is the name of a class in the class list.
    RegisterInternalCall("OrvexEngine.Animator::get_runtimeAnimatorController", (const void*)&Animator_Get_Custom_PropRuntimeAnimatorController);
}

// A helper that turns a string into a hash, bound next to the String methods below. None of those
// methods refers to it here.
static void Register_OrvexEngine_Animator_StringToHash()
{
    RegisterInternalCall("OrvexEngine.Animator::StringToHash", (const void*)&Animator_CUSTOM_StringToHash);
}

// The ending String marks the variant that takes a parameter by name. In this list bool and
// trigger parameters are bound in the String form only.
static void Register_OrvexEngine_Animator_SetBoolString()
{
    RegisterInternalCall("OrvexEngine.Animator::SetBoolString", (const void*)&Animator_CUSTOM_SetBoolString);
}

// SetTriggerString and ResetTriggerString are opposites with similar names, so confirm the first
// word when copying one.
static void Register_OrvexEngine_Animator_SetTriggerString()
{
    RegisterInternalCall("OrvexEngine.Animator::SetTriggerString", (const void*)&Animator_CUSTOM_SetTriggerString);
}

static void Register_OrvexEngine_Animator_ResetTriggerString()
{
    RegisterInternalCall("OrvexEngine.Animator::ResetTriggerString", (const void*)&Animator_CUSTOM_ResetTriggerString);
}

// ---- OrvexEngine.Experimental.Director.DirectorPlayer ----
static void Register_OrvexEngine_Experimental_Director_DirectorPlayer_Stop()
{
    // The namespace has three parts, OrvexEngine.Experimental.Director, and all of them must be in
    // the string. The native function is simply DirectorPlayer_CUSTOM_Stop.
    RegisterInternalCall("OrvexEngine.Experimental.Director.DirectorPlayer::Stop",
                         (const void*)&DirectorPlayer_CUSTOM_Stop);
}

// ---- OrvexEngine.Experimental.Director.Playable ----
static void Register_OrvexEngine_Experimental_Director_Playable_InstantiateEnginePlayable()
{
    // Instantiate and Release are bound as a pair for the native side of a Playable. The group
    // after them has entries for identity, weights, time, state and connections.
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::InstantiateEnginePlayable",
                         (const void*)&Playable_CUSTOM_InstantiateEnginePlayable);
}
static void Register_OrvexEngine_Experimental_Director_Playable_ReleaseEnginePlayable()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::ReleaseEnginePlayable",
                         (const void*)&Playable_CUSTOM_ReleaseEnginePlayable);
}
// The name uses ID with two capitals, while GenerateUniqueId next uses Id. Both spellings come
// from the managed declarations and must not be made uniform here.
static void Register_OrvexEngine_Experimental_Director_Playable_GetUniqueIDInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetUniqueIDInternal",
                         (const void*)&Playable_CUSTOM_GetUniqueIDInternal);
}
static void Register_OrvexEngine_Experimental_Director_Playable_GenerateUniqueId()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GenerateUniqueId",
                         (const void*)&Playable_CUSTOM_GenerateUniqueId);
}
// Input weights are set and read by two Internal methods and not by property accessors.
static void Register_OrvexEngine_Experimental_Director_Playable_SetInputWeightInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::SetInputWeightInternal",
                         (const void*)&Playable_CUSTOM_SetInputWeightInternal);
}
static void Register_OrvexEngine_Experimental_Director_Playable_GetInputWeightInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetInputWeightInternal",
                         (const void*)&Playable_CUSTOM_GetInputWeightInternal);
}
// time and state are the Playable properties with both accessors. inputCount and outputCount below
// have getters only.
static void Register_OrvexEngine_Experimental_Director_Playable_get_time()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::get_time",
                         (const void*)&Playable_Get_Custom_PropTime);
}
static void Register_OrvexEngine_Experimental_Director_Playable_set_time()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::set_time",
                         (const void*)&Playable_Set_Custom_PropTime);
}
// state follows time with the same pair of accessors and separate functions.
static void Register_OrvexEngine_Experimental_Director_Playable_get_state()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::get_state",
                         (const void*)&Playable_Get_Custom_PropState);
}
static void Register_OrvexEngine_Experimental_Director_Playable_set_state()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::set_state",
                         (const void*)&Playable_Set_Custom_PropState);
}
// Connecting and disconnecting are both Internal methods, and ClearInputs follows without that
// ending. Each has its own native function.
static void Register_OrvexEngine_Experimental_Director_Playable_ConnectInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::ConnectInternal",
                         (const void*)&Playable_CUSTOM_ConnectInternal);
}
static void Register_OrvexEngine_Experimental_Director_Playable_DisconnectInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::DisconnectInternal",
                         (const void*)&Playable_CUSTOM_DisconnectInternal);
}
static void Register_OrvexEngine_Experimental_Director_Playable_ClearInputs()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::ClearInputs",
                         (const void*)&Playable_CUSTOM_ClearInputs);
}
// The counts go with GetInput and GetOutput, which fetch one connection each. Index checking, if
// there is any, happens in the native functions and not here.
static void Register_OrvexEngine_Experimental_Director_Playable_get_inputCount()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::get_inputCount",
                         (const void*)&Playable_Get_Custom_PropInputCount);
}
static void Register_OrvexEngine_Experimental_Director_Playable_get_outputCount()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::get_outputCount",
                         (const void*)&Playable_Get_Custom_PropOutputCount);
}
// Singular and plural forms both exist: GetInput, GetInputs and GetInputsInternal are three
// managed methods with three native functions. The same three exist for outputs.
static void Register_OrvexEngine_Experimental_Director_Playable_GetInput()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetInput",
                         (const void*)&Playable_CUSTOM_GetInput);
}
static void Register_OrvexEngine_Experimental_Director_Playable_GetOutput()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetOutput",
                         (const void*)&Playable_CUSTOM_GetOutput);
}
// Not to be confused with GetInputsInternal further down, which has another native function
// although the name differs only by its ending.
static void Register_OrvexEngine_Experimental_Director_Playable_GetInputs()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetInputs",
                         (const void*)&Playable_CUSTOM_GetInputs);
}
static void Register_OrvexEngine_Experimental_Director_Playable_GetOutputs()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetOutputs",
                         (const void*)&Playable_CUSTOM_GetOutputs);
}
static void Register_OrvexEngine_Experimental_Director_Playable_GetInputsInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetInputsInternal",
                         (const void*)&Playable_CUSTOM_GetInputsInternal);
}
// Last of the Playable entries. With its inputs twin it completes the symmetrical set in which
// every input query has an output query.
static void Register_OrvexEngine_Experimental_Director_Playable_GetOutputsInternal()
{
    RegisterInternalCall("OrvexEngine.Experimental.Director.Playable::GetOutputsInternal",
                         (const void*)&Playable_CUSTOM_GetOutputsInternal);
}

// ---- OrvexEngine.Physics ----
static void Register_OrvexEngine_Physics_INTERNAL_get_gravity()
{
    // gravity is bound for reading only in this list.
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_get_gravity",
                         (const void*)&Physics_CUSTOM_INTERNAL_get_gravity);
}
// Physics2D has a RaycastAll with the same INTERNAL_CALL_ name. The managed class, Physics or
// Physics2D, decides which native function is used.
static void Register_OrvexEngine_Physics_INTERNAL_CALL_RaycastAll()
{
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_RaycastAll",
                         (const void*)&Physics_CUSTOM_INTERNAL_CALL_RaycastAll);
}
static void Register_OrvexEngine_Physics_INTERNAL_CALL_OverlapSphere()
{
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_OverlapSphere",
                         (const void*)&Physics_CUSTOM_INTERNAL_CALL_OverlapSphere);
}
// Physics, Physics2D and Collider all bind a method named INTERNAL_CALL_Internal_Raycast. The
// strings are distinct through the class, and the native functions through their first word.
static void Register_OrvexEngine_Physics_INTERNAL_CALL_Internal_Raycast()
{
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                         (const void*)&Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast);
}
// The capsule query follows the same double-prefix spelling as the ray query, while OverlapSphere
// and RaycastAll have INTERNAL_CALL_ alone.
static void Register_OrvexEngine_Physics_INTERNAL_CALL_Internal_CapsuleCast()
{
    RegisterInternalCall("OrvexEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
                         (const void*)&Physics_CUSTOM_INTERNAL_CALL_Internal_CapsuleCast);
}

// ---- OrvexEngine.ContactPoint ----
static void Register_OrvexEngine_ContactPoint_ColliderFromInstanceId()
{
    // Turns an instance ID into a collider for a ContactPoint. The ending is written InstanceId
    // here and InstanceID in the Object entry, and each string must match its own managed
    // declaration.
    RegisterInternalCall("OrvexEngine.ContactPoint::ColliderFromInstanceId",
                         (const void*)&ContactPoint_CUSTOM_ColliderFromInstanceId);
}

// ---- OrvexEngine.Rigidbody ----
static void Register_OrvexEngine_Rigidbody_INTERNAL_get_velocity()
{
    // velocity has a getter and a setter; angularVelocity below has only the getter.
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_get_velocity",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_get_velocity);
}
static void Register_OrvexEngine_Rigidbody_INTERNAL_set_velocity()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_set_velocity",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_set_velocity);
}
static void Register_OrvexEngine_Rigidbody_INTERNAL_get_angularVelocity()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_get_angularVelocity",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_get_angularVelocity);
}
// mass uses a plain accessor, whereas velocity and centerOfMass are bound under INTERNAL_ names.
// One class can therefore have both patterns, each with its matching native spelling.
static void Register_OrvexEngine_Rigidbody_get_mass()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::get_mass", (const void*)&Rigidbody_Get_Custom_PropMass);
}
static void Register_OrvexEngine_Rigidbody_set_mass()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::set_mass", (const void*)&Rigidbody_Set_Custom_PropMass);
}
// isKinematic has both accessors, and its setter is separate from freezeRotation, which follows
// it.
static void Register_OrvexEngine_Rigidbody_get_isKinematic()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::get_isKinematic", (const void*)&Rigidbody_Get_Custom_PropIsKinematic);
}
static void Register_OrvexEngine_Rigidbody_set_isKinematic()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::set_isKinematic", (const void*)&Rigidbody_Set_Custom_PropIsKinematic);
}
// freezeRotation, interpolation and maxAngularVelocity are bound as setters only.
static void Register_OrvexEngine_Rigidbody_set_freezeRotation()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::set_freezeRotation",
                         (const void*)&Rigidbody_Set_Custom_PropFreezeRotation);
}
// The force methods bound here are AddForceAtPosition and AddExplosionForce, both with
// INTERNAL_CALL_. A search for a plain AddForce registrar finds none in this list.
static void Register_OrvexEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_CALL_AddForceAtPosition);
}
static void Register_OrvexEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_CALL_AddExplosionForce);
}
// Velocity at a point is a query with its own native function; it is not served by the velocity
// getter.
static void Register_OrvexEngine_Rigidbody_INTERNAL_CALL_GetPointVelocity()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_CALL_GetPointVelocity);
}
// The American spelling centerOfMass is used here, unlike WorldRectCentre on Selectable. Each
// string keeps the spelling of its managed method.
static void Register_OrvexEngine_Rigidbody_INTERNAL_get_centerOfMass()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_get_centerOfMass",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_get_centerOfMass);
}
static void Register_OrvexEngine_Rigidbody_INTERNAL_set_centerOfMass()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_set_centerOfMass",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_set_centerOfMass);
}
static void Register_OrvexEngine_Rigidbody_set_interpolation()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::set_interpolation",
                         (const void*)&Rigidbody_Set_Custom_PropInterpolation);
}
// WakeUp carries INTERNAL_CALL_ in its managed name. The string must include it, however short the
// method is.
static void Register_OrvexEngine_Rigidbody_INTERNAL_CALL_WakeUp()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::INTERNAL_CALL_WakeUp",
                         (const void*)&Rigidbody_CUSTOM_INTERNAL_CALL_WakeUp);
}
static void Register_OrvexEngine_Rigidbody_set_maxAngularVelocity()
{
    RegisterInternalCall("OrvexEngine.Rigidbody::set_maxAngularVelocity",
                         (const void*)&Rigidbody_Set_Custom_PropMaxAngularVelocity);
}

// ---- OrvexEngine.Joint ----
static void Register_OrvexEngine_Joint_set_connectedBody()
{
    // All five Joint entries are setters. connectedBody and enableCollision use plain accessors,
    // and axis, anchor and connectedAnchor use INTERNAL_ names.
    RegisterInternalCall("OrvexEngine.Joint::set_connectedBody", (const void*)&Joint_Set_Custom_PropConnectedBody);
}
static void Register_OrvexEngine_Joint_INTERNAL_set_axis()
{
    RegisterInternalCall("OrvexEngine.Joint::INTERNAL_set_axis", (const void*)&Joint_CUSTOM_INTERNAL_set_axis);
}
// anchor and connectedAnchor are two properties with two functions. Their strings differ by the
// word connected and a capital A.
static void Register_OrvexEngine_Joint_INTERNAL_set_anchor()
{
    RegisterInternalCall("OrvexEngine.Joint::INTERNAL_set_anchor", (const void*)&Joint_CUSTOM_INTERNAL_set_anchor);
}
static void Register_OrvexEngine_Joint_INTERNAL_set_connectedAnchor()
{
    RegisterInternalCall("OrvexEngine.Joint::INTERNAL_set_connectedAnchor",
                         (const void*)&Joint_CUSTOM_INTERNAL_set_connectedAnchor);
}
static void Register_OrvexEngine_Joint_set_enableCollision()
{
    RegisterInternalCall("OrvexEngine.Joint::set_enableCollision", (const void*)&Joint_Set_Custom_PropEnableCollision);
}

// ---- OrvexEngine.HingeJoint ----
static void Register_OrvexEngine_HingeJoint_INTERNAL_get_motor()
{
    // The motor itself has both INTERNAL_ accessors, and the switch useMotor has both plain ones.
    // They are separate properties, so writing the motor does not go through the useMotor entry.
    RegisterInternalCall("OrvexEngine.HingeJoint::INTERNAL_get_motor",
                         (const void*)&HingeJoint_CUSTOM_INTERNAL_get_motor);
}
static void Register_OrvexEngine_HingeJoint_INTERNAL_set_motor()
{
    RegisterInternalCall("OrvexEngine.HingeJoint::INTERNAL_set_motor",
                         (const void*)&HingeJoint_CUSTOM_INTERNAL_set_motor);
}
// limits and useLimits are bound for writing only, unlike motor and useMotor.
static void Register_OrvexEngine_HingeJoint_INTERNAL_set_limits()
{
    RegisterInternalCall("OrvexEngine.HingeJoint::INTERNAL_set_limits",
                         (const void*)&HingeJoint_CUSTOM_INTERNAL_set_limits);
}
static void Register_OrvexEngine_HingeJoint_get_useMotor()
{
    RegisterInternalCall("OrvexEngine.HingeJoint::get_useMotor", (const void*)&HingeJoint_Get_Custom_PropUseMotor);
}
// Sets the switch for the motor. It sits between two similar names, set_motor and set_useLimits,
// which have other native functions.
static void Register_OrvexEngine_HingeJoint_set_useMotor()
{
    RegisterInternalCall("OrvexEngine.HingeJoint::set_useMotor", (const void*)&HingeJoint_Set_Custom_PropUseMotor);
}
static void Register_OrvexEngine_HingeJoint_set_useLimits()
{
    RegisterInternalCall("OrvexEngine.HingeJoint::set_useLimits", (const void*)&HingeJoint_Set_Custom_PropUseLimits);
}

// ---- OrvexEngine.Collider ----
static void Register_OrvexEngine_Collider_get_attachedRigidbody()
{
    // Collider and Collider2D both bind get_attachedRigidbody. They are different functions, so
    // the two- and three-dimensional versions must not be swapped even though the strings look
    // almost the same.
    RegisterInternalCall("OrvexEngine.Collider::get_attachedRigidbody",
                         (const void*)&Collider_Get_Custom_PropAttachedRigidbody);
}
// isTrigger is write-only in this list.
static void Register_OrvexEngine_Collider_set_isTrigger()
{
    RegisterInternalCall("OrvexEngine.Collider::set_isTrigger", (const void*)&Collider_Set_Custom_PropIsTrigger);
}
// Mesh has a bounds getter under the same INTERNAL_ name. The collider's entry and the mesh's
// entry are bound to separate functions.
static void Register_OrvexEngine_Collider_INTERNAL_get_bounds()
{
    RegisterInternalCall("OrvexEngine.Collider::INTERNAL_get_bounds",
                         (const void*)&Collider_CUSTOM_INTERNAL_get_bounds);
}
// A ray query against one collider's class, apart from the one on Physics that has the same method
// name.
static void Register_OrvexEngine_Collider_INTERNAL_CALL_Internal_Raycast()
{
    RegisterInternalCall("OrvexEngine.Collider::INTERNAL_CALL_Internal_Raycast",
                         (const void*)&Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast);
}

// ---- OrvexEngine.Physics2D ----
static void Register_OrvexEngine_Physics2D_INTERNAL_CALL_Internal_Raycast()
{
    // The Physics2D calls are made after the ConfigurableJoint calls in the list function,
    // although the group is defined here, before MeshCollider.
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                         (const void*)&Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast);
}
static void Register_OrvexEngine_Physics2D_INTERNAL_CALL_RaycastAll()
{
    RegisterInternalCall("OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                         (const void*)&Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll);
}
// ---- OrvexEngine.Collider2D ----
static void Register_OrvexEngine_Collider2D_get_attachedRigidbody()
{
    // The only Collider2D entry. Its name differs from the Collider one by the characters 2D in
    // the string, in the registrar and in the function.
    RegisterInternalCall("OrvexEngine.Collider2D::get_attachedRigidbody",
                         (const void*)&Collider2D_Get_Custom_PropAttachedRigidbody);
}
// ---- OrvexEngine.MeshCollider ----
static void Register_OrvexEngine_MeshCollider_get_convex()
{
    // convex has both accessors. A new mesh collider property needs its own registrar here and its
    // own call in the list function.
    RegisterInternalCall("OrvexEngine.MeshCollider::get_convex", (const void*)&MeshCollider_Get_Custom_PropConvex);
}
static void Register_OrvexEngine_MeshCollider_set_convex()
{
    RegisterInternalCall("OrvexEngine.MeshCollider::set_convex", (const void*)&MeshCollider_Set_Custom_PropConvex);
}

// ---- OrvexEngine.CharacterController ----
static void Register_OrvexEngine_CharacterController_INTERNAL_CALL_Move()
{
    // Move is the only CharacterController method bound; the other six entries are getters.
    RegisterInternalCall("OrvexEngine.CharacterController::INTERNAL_CALL_Move",
                         (const void*)&CharacterController_CUSTOM_INTERNAL_CALL_Move);
}
// velocity and center use INTERNAL_get_ names, while radius, height, slopeLimit and stepOffset use
// plain accessors.
static void Register_OrvexEngine_CharacterController_INTERNAL_get_velocity()
{
    RegisterInternalCall("OrvexEngine.CharacterController::INTERNAL_get_velocity",
                         (const void*)&CharacterController_CUSTOM_INTERNAL_get_velocity);
}
static void Register_OrvexEngine_CharacterController_get_radius()
{
    RegisterInternalCall("OrvexEngine.CharacterController::get_radius",
                         (const void*)&CharacterController_Get_Custom_PropRadius);
}
// height and radius are read through two functions whose registrars differ in a single word each.
static void Register_OrvexEngine_CharacterController_get_height()
{
    RegisterInternalCall("OrvexEngine.CharacterController::get_height",
                         (const void*)&CharacterController_Get_Custom_PropHeight);
}
static void Register_OrvexEngine_CharacterController_INTERNAL_get_center()
{
    RegisterInternalCall("OrvexEngine.CharacterController::INTERNAL_get_center",
                         (const void*)&CharacterController_CUSTOM_INTERNAL_get_center);
}
// slopeLimit and stepOffset can be read but have no setters in this list.
static void Register_OrvexEngine_CharacterController_get_slopeLimit()
{
    RegisterInternalCall("OrvexEngine.CharacterController::get_slopeLimit",
                         (const void*)&CharacterController_Get_Custom_PropSlopeLimit);
}
static void Register_OrvexEngine_CharacterController_get_stepOffset()
{
    RegisterInternalCall("OrvexEngine.CharacterController::get_stepOffset",
                         (const void*)&CharacterController_Get_Custom_PropStepOffset);
}

// ---- OrvexEngine.ConfigurableJoint ----
static void Register_OrvexEngine_ConfigurableJoint_set_xMotion()
{
    // The eight ConfigurableJoint entries are all setters. For the axis properties only the first
    // letter is raised, so xMotion becomes PropXMotion.
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::set_xMotion",
                         (const void*)&ConfigurableJoint_Set_Custom_PropXMotion);
}
static void Register_OrvexEngine_ConfigurableJoint_set_yMotion()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::set_yMotion",
                         (const void*)&ConfigurableJoint_Set_Custom_PropYMotion);
}
static void Register_OrvexEngine_ConfigurableJoint_set_zMotion()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::set_zMotion",
                         (const void*)&ConfigurableJoint_Set_Custom_PropZMotion);
}
// The angular versions repeat the three axes in the same order as the linear ones. Six
// near-identical registrars stand in a row, so compare the axis letter in the string with the one
// in the function.
static void Register_OrvexEngine_ConfigurableJoint_set_angularXMotion()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::set_angularXMotion",
                         (const void*)&ConfigurableJoint_Set_Custom_PropAngularXMotion);
}
static void Register_OrvexEngine_ConfigurableJoint_set_angularYMotion()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::set_angularYMotion",
                         (const void*)&ConfigurableJoint_Set_Custom_PropAngularYMotion);
}
static void Register_OrvexEngine_ConfigurableJoint_set_angularZMotion()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::set_angularZMotion",
                         (const void*)&ConfigurableJoint_Set_Custom_PropAngularZMotion);
}
// linearLimitSpring and linearLimit are two properties, and the first name contains the second. A
// search for linearLimit finds both.
static void Register_OrvexEngine_ConfigurableJoint_INTERNAL_set_linearLimitSpring()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring",
                         (const void*)&ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimitSpring);
}
static void Register_OrvexEngine_ConfigurableJoint_INTERNAL_set_linearLimit()
{
    RegisterInternalCall("OrvexEngine.ConfigurableJoint::INTERNAL_set_linearLimit",
                         (const void*)&ConfigurableJoint_CUSTOM_INTERNAL_set_linearLimit);
}

// ---- OrvexEngine.ParticleEmitter ----
static void Register_OrvexEngine_ParticleEmitter_get_emit()
{
    // emit is bound with both accessors on ParticleEmitter, and these are the only particle
    // entries in the list.
    RegisterInternalCall("OrvexEngine.ParticleEmitter::get_emit", (const void*)&ParticleEmitter_Get_Custom_PropEmit);
}
static void Register_OrvexEngine_ParticleEmitter_set_emit()
{
    RegisterInternalCall("OrvexEngine.ParticleEmitter::set_emit", (const void*)&ParticleEmitter_Set_Custom_PropEmit);
}

// ---- OrvexEngine.LineRenderer ----
static void Register_OrvexEngine_LineRenderer_INTERNAL_CALL_SetVertexCount()
{
    // SetVertexCount and SetPosition both carry INTERNAL_CALL_. They have separate native
    // functions, and any limit that ties the position index to the count is enforced there, not
    // here.
    RegisterInternalCall("OrvexEngine.LineRenderer::INTERNAL_CALL_SetVertexCount",
                         (const void*)&LineRenderer_CUSTOM_INTERNAL_CALL_SetVertexCount);
}
static void Register_OrvexEngine_LineRenderer_INTERNAL_CALL_SetPosition()
{
    RegisterInternalCall("OrvexEngine.LineRenderer::INTERNAL_CALL_SetPosition",
                         (const void*)&LineRenderer_CUSTOM_INTERNAL_CALL_SetPosition);
}

// ---- OrvexEngine.Camera ----
static void Register_OrvexEngine_Camera_get_fieldOfView()
{
    // Camera is one of the largest groups. Most of its scalar properties have both accessors; the
    // ones with a single accessor are pointed out below.
    RegisterInternalCall("OrvexEngine.Camera::get_fieldOfView", (const void*)&Camera_Get_Custom_PropFieldOfView);
}
static void Register_OrvexEngine_Camera_set_fieldOfView()
{
    RegisterInternalCall("OrvexEngine.Camera::set_fieldOfView", (const void*)&Camera_Set_Custom_PropFieldOfView);
}
// near and far clip planes are bound as two full pairs. The four functions differ in Near or Far
// and in Get or Set, and the cast hides any mix-up from the compiler.
static void Register_OrvexEngine_Camera_get_nearClipPlane()
{
    RegisterInternalCall("OrvexEngine.Camera::get_nearClipPlane", (const void*)&Camera_Get_Custom_PropNearClipPlane);
}
static void Register_OrvexEngine_Camera_set_nearClipPlane()
{
    RegisterInternalCall("OrvexEngine.Camera::set_nearClipPlane", (const void*)&Camera_Set_Custom_PropNearClipPlane);
}
static void Register_OrvexEngine_Camera_get_farClipPlane()
{
    RegisterInternalCall("OrvexEngine.Camera::get_farClipPlane", (const void*)&Camera_Get_Custom_PropFarClipPlane);
}
static void Register_OrvexEngine_Camera_set_farClipPlane()
{
    RegisterInternalCall("OrvexEngine.Camera::set_farClipPlane", (const void*)&Camera_Set_Custom_PropFarClipPlane);
}
// renderingPath has a setter and no getter in this list, the only Camera property bound that way.
static void Register_OrvexEngine_Camera_set_renderingPath()
{
    RegisterInternalCall("OrvexEngine.Camera::set_renderingPath", (const void*)&Camera_Set_Custom_PropRenderingPath);
}
// orthographicSize and orthographic are different properties, and the second name is the beginning
// of the first. Keep the full word in the string when copying.
static void Register_OrvexEngine_Camera_get_orthographicSize()
{
    RegisterInternalCall("OrvexEngine.Camera::get_orthographicSize", (const void*)&Camera_Get_Custom_PropOrthographicSize);
}
static void Register_OrvexEngine_Camera_set_orthographicSize()
{
    RegisterInternalCall("OrvexEngine.Camera::set_orthographicSize", (const void*)&Camera_Set_Custom_PropOrthographicSize);
}
static void Register_OrvexEngine_Camera_get_orthographic()
{
    RegisterInternalCall("OrvexEngine.Camera::get_orthographic", (const void*)&Camera_Get_Custom_PropOrthographic);
}
static void Register_OrvexEngine_Camera_set_orthographic()
{
    RegisterInternalCall("OrvexEngine.Camera::set_orthographic", (const void*)&Camera_Set_Custom_PropOrthographic);
}
// depth can be read here but not written. depthTextureMode further down is a different property
// with both accessors.
static void Register_OrvexEngine_Camera_get_depth()
{
    RegisterInternalCall("OrvexEngine.Camera::get_depth", (const void*)&Camera_Get_Custom_PropDepth);
}
// aspect has both accessors, and its setter is a separate function from the one for fieldOfView.
static void Register_OrvexEngine_Camera_get_aspect()
{
    RegisterInternalCall("OrvexEngine.Camera::get_aspect", (const void*)&Camera_Get_Custom_PropAspect);
}
static void Register_OrvexEngine_Camera_set_aspect()
{
    RegisterInternalCall("OrvexEngine.Camera::set_aspect", (const void*)&Camera_Set_Custom_PropAspect);
}
// cullingMask has a getter and a setter, while eventMask just after it has only a getter.
static void Register_OrvexEngine_Camera_get_cullingMask()
{
    RegisterInternalCall("OrvexEngine.Camera::get_cullingMask", (const void*)&Camera_Get_Custom_PropCullingMask);
}
static void Register_OrvexEngine_Camera_set_cullingMask()
{
    RegisterInternalCall("OrvexEngine.Camera::set_cullingMask", (const void*)&Camera_Set_Custom_PropCullingMask);
}
static void Register_OrvexEngine_Camera_get_eventMask()
{
    RegisterInternalCall("OrvexEngine.Camera::get_eventMask", (const void*)&Camera_Get_Custom_PropEventMask);
}
// Bound under INTERNAL_ names, so the native functions are CUSTOM_INTERNAL_get_backgroundColor and
// its setter and have no Prop form.
static void Register_OrvexEngine_Camera_INTERNAL_get_backgroundColor()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_get_backgroundColor", (const void*)&Camera_CUSTOM_INTERNAL_get_backgroundColor);
}
static void Register_OrvexEngine_Camera_INTERNAL_set_backgroundColor()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_set_backgroundColor", (const void*)&Camera_CUSTOM_INTERNAL_set_backgroundColor);
}
// clearFlags returns to plain accessors after the two background color entries.
static void Register_OrvexEngine_Camera_get_clearFlags()
{
    RegisterInternalCall("OrvexEngine.Camera::get_clearFlags", (const void*)&Camera_Get_Custom_PropClearFlags);
}
static void Register_OrvexEngine_Camera_set_clearFlags()
{
    RegisterInternalCall("OrvexEngine.Camera::set_clearFlags", (const void*)&Camera_Set_Custom_PropClearFlags);
}
static void Register_OrvexEngine_Camera_get_depthTextureMode()
{
    RegisterInternalCall("OrvexEngine.Camera::get_depthTextureMode", (const void*)&Camera_Get_Custom_PropDepthTextureMode);
}
static void Register_OrvexEngine_Camera_set_depthTextureMode()
{
    RegisterInternalCall("OrvexEngine.Camera::set_depthTextureMode", (const void*)&Camera_Set_Custom_PropDepthTextureMode);
}
// The rectangle is read with an INTERNAL_get_ name, and its width and height have plain getters of
// their own. None of the three can be set through this list.
static void Register_OrvexEngine_Camera_INTERNAL_get_pixelRect()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_get_pixelRect", (const void*)&Camera_CUSTOM_INTERNAL_get_pixelRect);
}
static void Register_OrvexEngine_Camera_get_pixelWidth()
{
    RegisterInternalCall("OrvexEngine.Camera::get_pixelWidth", (const void*)&Camera_Get_Custom_PropPixelWidth);
}
static void Register_OrvexEngine_Camera_get_pixelHeight()
{
    RegisterInternalCall("OrvexEngine.Camera::get_pixelHeight", (const void*)&Camera_Get_Custom_PropPixelHeight);
}
// targetTexture is bound in both directions.
static void Register_OrvexEngine_Camera_get_targetTexture()
{
    RegisterInternalCall("OrvexEngine.Camera::get_targetTexture", (const void*)&Camera_Get_Custom_PropTargetTexture);
}
static void Register_OrvexEngine_Camera_set_targetTexture()
{
    RegisterInternalCall("OrvexEngine.Camera::set_targetTexture", (const void*)&Camera_Set_Custom_PropTargetTexture);
}
// Both camera matrices have a getter and a setter, in contrast to the two Transform matrices,
// which can only be read.
static void Register_OrvexEngine_Camera_INTERNAL_get_worldToCameraMatrix()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_get_worldToCameraMatrix", (const void*)&Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix);
}
static void Register_OrvexEngine_Camera_INTERNAL_set_worldToCameraMatrix()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_set_worldToCameraMatrix", (const void*)&Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix);
}
static void Register_OrvexEngine_Camera_INTERNAL_get_projectionMatrix()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_get_projectionMatrix", (const void*)&Camera_CUSTOM_INTERNAL_get_projectionMatrix);
}
static void Register_OrvexEngine_Camera_INTERNAL_set_projectionMatrix()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_set_projectionMatrix", (const void*)&Camera_CUSTOM_INTERNAL_set_projectionMatrix);
}
// Three conversions are bound: ScreenToViewportPoint, ViewportPointToRay and ScreenPointToRay.
// Screen and Viewport change places in the names, so read the complete string before editing.
static void Register_OrvexEngine_Camera_INTERNAL_CALL_ScreenToViewportPoint()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint", (const void*)&Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint);
}
static void Register_OrvexEngine_Camera_INTERNAL_CALL_ViewportPointToRay()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_CALL_ViewportPointToRay", (const void*)&Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay);
}
static void Register_OrvexEngine_Camera_INTERNAL_CALL_ScreenPointToRay()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_CALL_ScreenPointToRay", (const void*)&Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay);
}
// main and current are two separate getters of Camera with two native functions.
static void Register_OrvexEngine_Camera_get_main()
{
    RegisterInternalCall("OrvexEngine.Camera::get_main", (const void*)&Camera_Get_Custom_PropMain);
}
static void Register_OrvexEngine_Camera_get_current()
{
    RegisterInternalCall("OrvexEngine.Camera::get_current", (const void*)&Camera_Get_Custom_PropCurrent);
}
// The count and GetAllCameras are bound separately. Nothing in the registration ties the size of
// an array passed to the second to the value returned by the first.
static void Register_OrvexEngine_Camera_get_allCamerasCount()
{
    RegisterInternalCall("OrvexEngine.Camera::get_allCamerasCount", (const void*)&Camera_Get_Custom_PropAllCamerasCount);
}
static void Register_OrvexEngine_Camera_GetAllCameras()
{
    RegisterInternalCall("OrvexEngine.Camera::GetAllCameras", (const void*)&Camera_CUSTOM_GetAllCameras);
}
static void Register_OrvexEngine_Camera_Render()
{
    RegisterInternalCall("OrvexEngine.Camera::Render", (const void*)&Camera_CUSTOM_Render);
}
// The two- and three-dimensional tries differ only by 2D at the end. Each has its own native
// function, so both lines need a check when one is copied.
static void Register_OrvexEngine_Camera_INTERNAL_CALL_RaycastTry()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_CALL_RaycastTry", (const void*)&Camera_CUSTOM_INTERNAL_CALL_RaycastTry);
}
static void Register_OrvexEngine_Camera_INTERNAL_CALL_RaycastTry2D()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_CALL_RaycastTry2D", (const void*)&Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D);
}
// The last Camera entry, kept under its INTERNAL_CALL_ name.
static void Register_OrvexEngine_Camera_INTERNAL_CALL_CalculateObliqueMatrix()
{
    RegisterInternalCall("OrvexEngine.Camera::INTERNAL_CALL_CalculateObliqueMatrix", (const void*)&Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix);
}

// ---- OrvexEngine.MeshFilter ----
static void Register_OrvexEngine_MeshFilter_get_mesh()
{
    // MeshFilter binds the getter of mesh alone.
    RegisterInternalCall("OrvexEngine.MeshFilter::get_mesh", (const void*)&MeshFilter_Get_Custom_PropMesh);
}

// ---- OrvexEngine.Mesh ----
static void Register_OrvexEngine_Mesh_Internal_Create()
{
    // Same method name as on Texture2D, with a native function for Mesh. Internal_Create alone
    // does not identify a class in a search, so include the class name.
    RegisterInternalCall("OrvexEngine.Mesh::Internal_Create", (const void*)&Mesh_CUSTOM_Internal_Create);
}
static void Register_OrvexEngine_Mesh_Clear()
{
    RegisterInternalCall("OrvexEngine.Mesh::Clear", (const void*)&Mesh_CUSTOM_Clear);
}
// vertices and normals can be written in two ways: through the set_ accessor and through the
// matching Internal method. Each way has its own native function, so a change to how the data is
// stored has to reach both.
static void Register_OrvexEngine_Mesh_get_vertices()
{
    RegisterInternalCall("OrvexEngine.Mesh::get_vertices", (const void*)&Mesh_Get_Custom_PropVertices);
}
static void Register_OrvexEngine_Mesh_set_vertices()
{
    RegisterInternalCall("OrvexEngine.Mesh::set_vertices", (const void*)&Mesh_Set_Custom_PropVertices);
}
// SetVerticesInternal is a second path beside set_vertices and not an alias for it.
static void Register_OrvexEngine_Mesh_SetVerticesInternal()
{
    RegisterInternalCall("OrvexEngine.Mesh::SetVerticesInternal", (const void*)&Mesh_CUSTOM_SetVerticesInternal);
}
static void Register_OrvexEngine_Mesh_get_normals()
{
    RegisterInternalCall("OrvexEngine.Mesh::get_normals", (const void*)&Mesh_Get_Custom_PropNormals);
}
static void Register_OrvexEngine_Mesh_set_normals()
{
    RegisterInternalCall("OrvexEngine.Mesh::set_normals", (const void*)&Mesh_Set_Custom_PropNormals);
}
static void Register_OrvexEngine_Mesh_SetNormalsInternal()
{
    RegisterInternalCall("OrvexEngine.Mesh::SetNormalsInternal", (const void*)&Mesh_CUSTOM_SetNormalsInternal);
}
// tangents has a getter and an Internal setter but no set_ accessor, unlike vertices and normals.
static void Register_OrvexEngine_Mesh_get_tangents()
{
    RegisterInternalCall("OrvexEngine.Mesh::get_tangents", (const void*)&Mesh_Get_Custom_PropTangents);
}
static void Register_OrvexEngine_Mesh_SetTangentsInternal()
{
    RegisterInternalCall("OrvexEngine.Mesh::SetTangentsInternal", (const void*)&Mesh_CUSTOM_SetTangentsInternal);
}
// uv and uv2 are read by separate getters and written through the single SetUVsInternal method.
static void Register_OrvexEngine_Mesh_get_uv()
{
    RegisterInternalCall("OrvexEngine.Mesh::get_uv", (const void*)&Mesh_Get_Custom_PropUv);
}
static void Register_OrvexEngine_Mesh_get_uv2()
{
    RegisterInternalCall("OrvexEngine.Mesh::get_uv2", (const void*)&Mesh_Get_Custom_PropUv2);
}
// ExtractListData is a Mesh method that names no mesh property. It stands between the texture
// coordinate entries, which have their own functions.
static void Register_OrvexEngine_Mesh_ExtractListData()
{
    RegisterInternalCall("OrvexEngine.Mesh::ExtractListData", (const void*)&Mesh_CUSTOM_ExtractListData);
}
static void Register_OrvexEngine_Mesh_SetUVsInternal()
{
    RegisterInternalCall("OrvexEngine.Mesh::SetUVsInternal", (const void*)&Mesh_CUSTOM_SetUVsInternal);
}
// bounds has only a getter here, and RecalculateBounds is a method with another function.
static void Register_OrvexEngine_Mesh_INTERNAL_get_bounds()
{
    RegisterInternalCall("OrvexEngine.Mesh::INTERNAL_get_bounds", (const void*)&Mesh_CUSTOM_INTERNAL_get_bounds);
}
// The 32 in colors32 is part of the property name. Reading uses an accessor and writing uses
// SetColors32Internal.
static void Register_OrvexEngine_Mesh_get_colors32()
{
    RegisterInternalCall("OrvexEngine.Mesh::get_colors32", (const void*)&Mesh_Get_Custom_PropColors32);
}
static void Register_OrvexEngine_Mesh_SetColors32Internal()
{
    RegisterInternalCall("OrvexEngine.Mesh::SetColors32Internal", (const void*)&Mesh_CUSTOM_SetColors32Internal);
}
static void Register_OrvexEngine_Mesh_RecalculateBounds()
{
    RegisterInternalCall("OrvexEngine.Mesh::RecalculateBounds", (const void*)&Mesh_CUSTOM_RecalculateBounds);
}
// Triangles are written by SetTrianglesInternal and read back by GetIndices. The two names do not
// share a word, so look for both when the index data changes.
static void Register_OrvexEngine_Mesh_SetTrianglesInternal()
{
    RegisterInternalCall("OrvexEngine.Mesh::SetTrianglesInternal", (const void*)&Mesh_CUSTOM_SetTrianglesInternal);
}
static void Register_OrvexEngine_Mesh_GetIndices()
{
    RegisterInternalCall("OrvexEngine.Mesh::GetIndices", (const void*)&Mesh_CUSTOM_GetIndices);
}

// ---- OrvexEngine.Renderer ----
static void Register_OrvexEngine_Renderer_get_enabled()
{
    // Renderer has its own enabled accessors and does not use the ones bound for Behaviour.
    RegisterInternalCall("OrvexEngine.Renderer::get_enabled", (const void*)&Renderer_Get_Custom_PropEnabled);
}
static void Register_OrvexEngine_Renderer_set_enabled()
{
    RegisterInternalCall("OrvexEngine.Renderer::set_enabled", (const void*)&Renderer_Set_Custom_PropEnabled);
}
// material and sharedMaterial are distinct getters with distinct native functions. Binding one to
// the other would compile and give managed code the wrong one of the two.
static void Register_OrvexEngine_Renderer_get_material()
{
    RegisterInternalCall("OrvexEngine.Renderer::get_material", (const void*)&Renderer_Get_Custom_PropMaterial);
}
static void Register_OrvexEngine_Renderer_get_sharedMaterial()
{
    RegisterInternalCall("OrvexEngine.Renderer::get_sharedMaterial", (const void*)&Renderer_Get_Custom_PropSharedMaterial);
}
// sortingLayerID and sortingOrder can only be read on Renderer in this list. Canvas binds both
// accessors for properties of the same names.
static void Register_OrvexEngine_Renderer_get_sortingLayerID()
{
    RegisterInternalCall("OrvexEngine.Renderer::get_sortingLayerID", (const void*)&Renderer_Get_Custom_PropSortingLayerID);
}
static void Register_OrvexEngine_Renderer_get_sortingOrder()
{
    RegisterInternalCall("OrvexEngine.Renderer::get_sortingOrder", (const void*)&Renderer_Get_Custom_PropSortingOrder);
}

// ---- OrvexEngine.RenderSettings ----
static void Register_OrvexEngine_RenderSettings_get_fog()
{
    // fog, fogColor and fogDensity all have a getter and a setter. fogColor is the one bound under
    // INTERNAL_ names.
    RegisterInternalCall("OrvexEngine.RenderSettings::get_fog", (const void*)&RenderSettings_Get_Custom_PropFog);
}
static void Register_OrvexEngine_RenderSettings_set_fog()
{
    RegisterInternalCall("OrvexEngine.RenderSettings::set_fog", (const void*)&RenderSettings_Set_Custom_PropFog);
}
static void Register_OrvexEngine_RenderSettings_INTERNAL_get_fogColor()
{
    RegisterInternalCall("OrvexEngine.RenderSettings::INTERNAL_get_fogColor", (const void*)&RenderSettings_CUSTOM_INTERNAL_get_fogColor);
}
static void Register_OrvexEngine_RenderSettings_INTERNAL_set_fogColor()
{
    RegisterInternalCall("OrvexEngine.RenderSettings::INTERNAL_set_fogColor", (const void*)&RenderSettings_CUSTOM_INTERNAL_set_fogColor);
}
// Plain accessors again, after the INTERNAL_ pair for the fog color.
static void Register_OrvexEngine_RenderSettings_get_fogDensity()
{
    RegisterInternalCall("OrvexEngine.RenderSettings::get_fogDensity", (const void*)&RenderSettings_Get_Custom_PropFogDensity);
}
static void Register_OrvexEngine_RenderSettings_set_fogDensity()
{
    RegisterInternalCall("OrvexEngine.RenderSettings::set_fogDensity", (const void*)&RenderSettings_Set_Custom_PropFogDensity);
}
// skybox on RenderSettings is read-only here. The Skybox class below is a separate class with a
// material property of its own.
static void Register_OrvexEngine_RenderSettings_get_skybox()
{
    RegisterInternalCall("OrvexEngine.RenderSettings::get_skybox", (const void*)&RenderSettings_Get_Custom_PropSkybox);
}

// ---- OrvexEngine.Skybox ----
static void Register_OrvexEngine_Skybox_get_material()
{
    RegisterInternalCall("OrvexEngine.Skybox::get_material", (const void*)&Skybox_Get_Custom_PropMaterial);
}
// The setter for Skybox's material. Neither Font nor Renderer has a material setter in this list.
static void Register_OrvexEngine_Skybox_set_material()
{
    RegisterInternalCall("OrvexEngine.Skybox::set_material", (const void*)&Skybox_Set_Custom_PropMaterial);
}

// ---- OrvexEngine.QualitySettings ----
static void Register_OrvexEngine_QualitySettings_get_pixelLightCount()
{
    // pixelLightCount has both accessors, and activeColorSpace has the getter only.
    RegisterInternalCall("OrvexEngine.QualitySettings::get_pixelLightCount", (const void*)&QualitySettings_Get_Custom_PropPixelLightCount);
}
static void Register_OrvexEngine_QualitySettings_set_pixelLightCount()
{
    RegisterInternalCall("OrvexEngine.QualitySettings::set_pixelLightCount", (const void*)&QualitySettings_Set_Custom_PropPixelLightCount);
}
static void Register_OrvexEngine_QualitySettings_get_activeColorSpace()
{
    RegisterInternalCall("OrvexEngine.QualitySettings::get_activeColorSpace", (const void*)&QualitySettings_Get_Custom_PropActiveColorSpace);
}

// ---- OrvexEngine.Screen ----
static void Register_OrvexEngine_Screen_get_width()
{
    // Screen's three entries are getters. There is no binding here to change the size.
    RegisterInternalCall("OrvexEngine.Screen::get_width", (const void*)&Screen_Get_Custom_PropWidth);
}
static void Register_OrvexEngine_Screen_get_height()
{
    RegisterInternalCall("OrvexEngine.Screen::get_height", (const void*)&Screen_Get_Custom_PropHeight);
}
static void Register_OrvexEngine_Screen_get_dpi()
{
    RegisterInternalCall("OrvexEngine.Screen::get_dpi", (const void*)&Screen_Get_Custom_PropDpi);
}

// ---- OrvexEngine.GL ----
static void Register_OrvexEngine_GL_get_invertCulling()
{
    // The GL class has this one property, with both accessors.
    RegisterInternalCall("OrvexEngine.GL::get_invertCulling", (const void*)&GL_Get_Custom_PropInvertCulling);
}
static void Register_OrvexEngine_GL_set_invertCulling()
{
    RegisterInternalCall("OrvexEngine.GL::set_invertCulling", (const void*)&GL_Set_Custom_PropInvertCulling);
}

// ---- OrvexEngine.SortingLayer ----
static void Register_OrvexEngine_SortingLayer_GetLayerValueFromID()
{
    // Looks up a layer's value from its ID. Renderer and Canvas supply IDs through their own
    // sortingLayerID getters, which are separate entries.
    RegisterInternalCall("OrvexEngine.SortingLayer::GetLayerValueFromID", (const void*)&SortingLayer_CUSTOM_GetLayerValueFromID);
}

// ---- OrvexEngine.Shader ----
static void Register_OrvexEngine_Shader_EnableKeyword()
{
    // Keywords can be switched on Shader and on Material. Both classes bind EnableKeyword and
    // DisableKeyword, each to its own functions, and IsKeywordEnabled is bound on Shader only.
    RegisterInternalCall("OrvexEngine.Shader::EnableKeyword", (const void*)&Shader_CUSTOM_EnableKeyword);
}
static void Register_OrvexEngine_Shader_DisableKeyword()
{
    RegisterInternalCall("OrvexEngine.Shader::DisableKeyword", (const void*)&Shader_CUSTOM_DisableKeyword);
}
// Defined here between the keyword and LOD entries, but called last of the Shader group in the
// list function.
static void Register_OrvexEngine_Shader_IsKeywordEnabled()
{
    RegisterInternalCall("OrvexEngine.Shader::IsKeywordEnabled", (const void*)&Shader_CUSTOM_IsKeywordEnabled);
}
// maximumLOD keeps its three final capitals in the native name, PropMaximumLOD.
static void Register_OrvexEngine_Shader_set_maximumLOD()
{
    RegisterInternalCall("OrvexEngine.Shader::set_maximumLOD", (const void*)&Shader_Set_Custom_PropMaximumLOD);
}
// PropertyToID is a plain method, so the native name has CUSTOM although the word Property occurs
// in it.
static void Register_OrvexEngine_Shader_PropertyToID()
{
    RegisterInternalCall("OrvexEngine.Shader::PropertyToID", (const void*)&Shader_CUSTOM_PropertyToID);
}

// ---- OrvexEngine.Material ----
static void Register_OrvexEngine_Material_get_shader()
{
    RegisterInternalCall("OrvexEngine.Material::get_shader", (const void*)&Material_Get_Custom_PropShader);
}
// Of the material value methods, SetColor, GetColor and SetTextureOffset have the INTERNAL_CALL_
// prefix, while the texture and float ones have plain names.
static void Register_OrvexEngine_Material_INTERNAL_CALL_SetColor()
{
    RegisterInternalCall("OrvexEngine.Material::INTERNAL_CALL_SetColor", (const void*)&Material_CUSTOM_INTERNAL_CALL_SetColor);
}
static void Register_OrvexEngine_Material_INTERNAL_CALL_GetColor()
{
    RegisterInternalCall("OrvexEngine.Material::INTERNAL_CALL_GetColor", (const void*)&Material_CUSTOM_INTERNAL_CALL_GetColor);
}
// Textures are set and read with two functions. The offset of a texture has only the setting
// method, just below.
static void Register_OrvexEngine_Material_SetTexture()
{
    RegisterInternalCall("OrvexEngine.Material::SetTexture", (const void*)&Material_CUSTOM_SetTexture);
}
static void Register_OrvexEngine_Material_GetTexture()
{
    RegisterInternalCall("OrvexEngine.Material::GetTexture", (const void*)&Material_CUSTOM_GetTexture);
}
static void Register_OrvexEngine_Material_INTERNAL_CALL_SetTextureOffset()
{
    RegisterInternalCall("OrvexEngine.Material::INTERNAL_CALL_SetTextureOffset", (const void*)&Material_CUSTOM_INTERNAL_CALL_SetTextureOffset);
}
// Float values have a set and a get entry without a prefix.
static void Register_OrvexEngine_Material_SetFloat()
{
    RegisterInternalCall("OrvexEngine.Material::SetFloat", (const void*)&Material_CUSTOM_SetFloat);
}
static void Register_OrvexEngine_Material_GetFloat()
{
    RegisterInternalCall("OrvexEngine.Material::GetFloat", (const void*)&Material_CUSTOM_GetFloat);
}
// HasProperty and GetTag are queries with separate functions.
static void Register_OrvexEngine_Material_HasProperty()
{
    RegisterInternalCall("OrvexEngine.Material::HasProperty", (const void*)&Material_CUSTOM_HasProperty);
}
static void Register_OrvexEngine_Material_GetTag()
{
    RegisterInternalCall("OrvexEngine.Material::GetTag", (const void*)&Material_CUSTOM_GetTag);
}
// Creates a material from another material. It is the only creating method bound for Material in
// this list.
static void Register_OrvexEngine_Material_Internal_CreateWithMaterial()
{
    RegisterInternalCall("OrvexEngine.Material::Internal_CreateWithMaterial", (const void*)&Material_CUSTOM_Internal_CreateWithMaterial);
}
// The material's own keyword switches. A change to Shader_CUSTOM_EnableKeyword does not affect
// them.
static void Register_OrvexEngine_Material_EnableKeyword()
{
    RegisterInternalCall("OrvexEngine.Material::EnableKeyword", (const void*)&Material_CUSTOM_EnableKeyword);
}
static void Register_OrvexEngine_Material_DisableKeyword()
{
    RegisterInternalCall("OrvexEngine.Material::DisableKeyword", (const void*)&Material_CUSTOM_DisableKeyword);
}

// ---- OrvexEngine.Resources ----
static void Register_OrvexEngine_Resources_Load()
{
    // Resources has this one entry.
    RegisterInternalCall("OrvexEngine.Resources::Load", (const void*)&Resources_CUSTOM_Load);
}

// ---- OrvexEngine.Sprite ----
static void Register_OrvexEngine_Sprite_INTERNAL_get_rect()
{
    // Second part of the Sprite class; INTERNAL_CALL_Create is registered with the earlier group.
    // rect and textureRect are two properties here, each with its own function.
    RegisterInternalCall("OrvexEngine.Sprite::INTERNAL_get_rect", (const void*)&Sprite_CUSTOM_INTERNAL_get_rect);
}
static void Register_OrvexEngine_Sprite_get_pixelsPerUnit()
{
    RegisterInternalCall("OrvexEngine.Sprite::get_pixelsPerUnit", (const void*)&Sprite_Get_Custom_PropPixelsPerUnit);
}
static void Register_OrvexEngine_Sprite_get_texture()
{
    RegisterInternalCall("OrvexEngine.Sprite::get_texture", (const void*)&Sprite_Get_Custom_PropTexture);
}
// textureRect ends with the same word as rect, and both are INTERNAL_ getters of Sprite. Check the
// full name in the string and in the function.
static void Register_OrvexEngine_Sprite_INTERNAL_get_textureRect()
{
    RegisterInternalCall("OrvexEngine.Sprite::INTERNAL_get_textureRect", (const void*)&Sprite_CUSTOM_INTERNAL_get_textureRect);
}
static void Register_OrvexEngine_Sprite_INTERNAL_get_border()
{
    RegisterInternalCall("OrvexEngine.Sprite::INTERNAL_get_border", (const void*)&Sprite_CUSTOM_INTERNAL_get_border);
}

// ---- OrvexEngine.Sprites.DataUtility ----
static void Register_OrvexEngine_Sprites_DataUtility_INTERNAL_CALL_GetInnerUV()
{
    // The namespace is OrvexEngine.Sprites, with an s, and the class is DataUtility. Sprite
    // without the s is the class bound just above.
    RegisterInternalCall("OrvexEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV", (const void*)&DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV);
}
// Outer and inner coordinates are separate functions whose names differ in one word.
static void Register_OrvexEngine_Sprites_DataUtility_INTERNAL_CALL_GetOuterUV()
{
    RegisterInternalCall("OrvexEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV", (const void*)&DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV);
}
static void Register_OrvexEngine_Sprites_DataUtility_INTERNAL_CALL_GetPadding()
{
    RegisterInternalCall("OrvexEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding", (const void*)&DataUtility_CUSTOM_INTERNAL_CALL_GetPadding);
}
// Written Internal_GetMinSize without INTERNAL_CALL_, unlike the other three DataUtility methods.
static void Register_OrvexEngine_Sprites_DataUtility_Internal_GetMinSize()
{
    RegisterInternalCall("OrvexEngine.Sprites.DataUtility::Internal_GetMinSize", (const void*)&DataUtility_CUSTOM_Internal_GetMinSize);
}

// ---- OrvexEngine.RectOffset ----
static void Register_OrvexEngine_RectOffset_Init()
{
    // RectOffset objects have Init and Cleanup entries. GUIStyle also binds GetRectOffsetPtr and
    // AssignRectOffset, so the native offset type is reached from two managed classes.
    RegisterInternalCall("OrvexEngine.RectOffset::Init", (const void*)&RectOffset_CUSTOM_Init);
}
static void Register_OrvexEngine_RectOffset_Cleanup()
{
    RegisterInternalCall("OrvexEngine.RectOffset::Cleanup", (const void*)&RectOffset_CUSTOM_Cleanup);
}
// left, right, top and bottom each have a getter and a setter. horizontal and vertical have
// getters only, so the four edges are the values that can be set here.
static void Register_OrvexEngine_RectOffset_get_left()
{
    RegisterInternalCall("OrvexEngine.RectOffset::get_left", (const void*)&RectOffset_Get_Custom_PropLeft);
}
static void Register_OrvexEngine_RectOffset_set_left()
{
    RegisterInternalCall("OrvexEngine.RectOffset::set_left", (const void*)&RectOffset_Set_Custom_PropLeft);
}
static void Register_OrvexEngine_RectOffset_get_right()
{
    RegisterInternalCall("OrvexEngine.RectOffset::get_right", (const void*)&RectOffset_Get_Custom_PropRight);
}
static void Register_OrvexEngine_RectOffset_set_right()
{
    RegisterInternalCall("OrvexEngine.RectOffset::set_right", (const void*)&RectOffset_Set_Custom_PropRight);
}
static void Register_OrvexEngine_RectOffset_get_top()
{
    RegisterInternalCall("OrvexEngine.RectOffset::get_top", (const void*)&RectOffset_Get_Custom_PropTop);
}
static void Register_OrvexEngine_RectOffset_set_top()
{
    RegisterInternalCall("OrvexEngine.RectOffset::set_top", (const void*)&RectOffset_Set_Custom_PropTop);
}
static void Register_OrvexEngine_RectOffset_get_bottom()
{
    RegisterInternalCall("OrvexEngine.RectOffset::get_bottom", (const void*)&RectOffset_Get_Custom_PropBottom);
}
static void Register_OrvexEngine_RectOffset_set_bottom()
{
    RegisterInternalCall("OrvexEngine.RectOffset::set_bottom", (const void*)&RectOffset_Set_Custom_PropBottom);
}
// Read-only, as is vertical; there is no matching set_ entry.
static void Register_OrvexEngine_RectOffset_get_horizontal()
{
    RegisterInternalCall("OrvexEngine.RectOffset::get_horizontal", (const void*)&RectOffset_Get_Custom_PropHorizontal);
}
static void Register_OrvexEngine_RectOffset_get_vertical()
{
    RegisterInternalCall("OrvexEngine.RectOffset::get_vertical", (const void*)&RectOffset_Get_Custom_PropVertical);
}

// ---- OrvexEngine.Canvas ----
static void Register_OrvexEngine_Canvas_get_renderMode()
{
    // renderMode, isRootCanvas, worldCamera, pixelPerfect and renderOrder are bound for reading
    // only on Canvas. The other properties in the group have both accessors.
    RegisterInternalCall("OrvexEngine.Canvas::get_renderMode", (const void*)&Canvas_Get_Custom_PropRenderMode);
}
static void Register_OrvexEngine_Canvas_get_isRootCanvas()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_isRootCanvas", (const void*)&Canvas_Get_Custom_PropIsRootCanvas);
}
static void Register_OrvexEngine_Canvas_get_worldCamera()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_worldCamera", (const void*)&Canvas_Get_Custom_PropWorldCamera);
}
// scaleFactor and referencePixelsPerUnit are two writable properties with separate pairs of
// functions.
static void Register_OrvexEngine_Canvas_get_scaleFactor()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_scaleFactor", (const void*)&Canvas_Get_Custom_PropScaleFactor);
}
static void Register_OrvexEngine_Canvas_set_scaleFactor()
{
    RegisterInternalCall("OrvexEngine.Canvas::set_scaleFactor", (const void*)&Canvas_Set_Custom_PropScaleFactor);
}
static void Register_OrvexEngine_Canvas_get_referencePixelsPerUnit()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_referencePixelsPerUnit",
                         (const void*)&Canvas_Get_Custom_PropReferencePixelsPerUnit);
}
static void Register_OrvexEngine_Canvas_set_referencePixelsPerUnit()
{
    RegisterInternalCall("OrvexEngine.Canvas::set_referencePixelsPerUnit",
                         (const void*)&Canvas_Set_Custom_PropReferencePixelsPerUnit);
}
static void Register_OrvexEngine_Canvas_get_pixelPerfect()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_pixelPerfect", (const void*)&Canvas_Get_Custom_PropPixelPerfect);
}
static void Register_OrvexEngine_Canvas_get_renderOrder()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_renderOrder", (const void*)&Canvas_Get_Custom_PropRenderOrder);
}
// overrideSorting, sortingOrder and sortingLayerID are separate writable properties. Setting one
// through its entry does not go through either of the others here.
static void Register_OrvexEngine_Canvas_get_overrideSorting()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_overrideSorting",
                         (const void*)&Canvas_Get_Custom_PropOverrideSorting);
}
static void Register_OrvexEngine_Canvas_set_overrideSorting()
{
    RegisterInternalCall("OrvexEngine.Canvas::set_overrideSorting",
                         (const void*)&Canvas_Set_Custom_PropOverrideSorting);
}
// sortingOrder is not renderOrder, which has only a getter a little above.
static void Register_OrvexEngine_Canvas_get_sortingOrder()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_sortingOrder", (const void*)&Canvas_Get_Custom_PropSortingOrder);
}
static void Register_OrvexEngine_Canvas_set_sortingOrder()
{
    RegisterInternalCall("OrvexEngine.Canvas::set_sortingOrder", (const void*)&Canvas_Set_Custom_PropSortingOrder);
}
static void Register_OrvexEngine_Canvas_get_sortingLayerID()
{
    RegisterInternalCall("OrvexEngine.Canvas::get_sortingLayerID", (const void*)&Canvas_Get_Custom_PropSortingLayerID);
}
static void Register_OrvexEngine_Canvas_set_sortingLayerID()
{
    RegisterInternalCall("OrvexEngine.Canvas::set_sortingLayerID", (const void*)&Canvas_Set_Custom_PropSortingLayerID);
}
// A method and not a property, so the name starts with Get and a capital letter and the native one
// has CUSTOM.
static void Register_OrvexEngine_Canvas_GetDefaultCanvasMaterial()
{
    RegisterInternalCall("OrvexEngine.Canvas::GetDefaultCanvasMaterial",
                         (const void*)&Canvas_CUSTOM_GetDefaultCanvasMaterial);
}
// ---- OrvexEngine.CanvasGroup ----
static void Register_OrvexEngine_CanvasGroup_get_alpha()
{
    // alpha is the one CanvasGroup property with a setter in this list. interactable,
    // blocksRaycasts and ignoreParentGroups can be read only.
    RegisterInternalCall("OrvexEngine.CanvasGroup::get_alpha", (const void*)&CanvasGroup_Get_Custom_PropAlpha);
}
static void Register_OrvexEngine_CanvasGroup_set_alpha()
{
    RegisterInternalCall("OrvexEngine.CanvasGroup::set_alpha", (const void*)&CanvasGroup_Set_Custom_PropAlpha);
}
static void Register_OrvexEngine_CanvasGroup_get_interactable()
{
    RegisterInternalCall("OrvexEngine.CanvasGroup::get_interactable",
                         (const void*)&CanvasGroup_Get_Custom_PropInteractable);
}
static void Register_OrvexEngine_CanvasGroup_get_blocksRaycasts()
{
    RegisterInternalCall("OrvexEngine.CanvasGroup::get_blocksRaycasts",
                         (const void*)&CanvasGroup_Get_Custom_PropBlocksRaycasts);
}
static void Register_OrvexEngine_CanvasGroup_get_ignoreParentGroups()
{
    RegisterInternalCall("OrvexEngine.CanvasGroup::get_ignoreParentGroups",
                         (const void*)&CanvasGroup_Get_Custom_PropIgnoreParentGroups);
}

// ---- OrvexEngine.CanvasRenderer ----
static void Register_OrvexEngine_CanvasRenderer_INTERNAL_CALL_SetColor()
{
    // Material binds a SetColor and a GetColor with the same INTERNAL_CALL_ names. The functions
    // are separate for the two classes.
    RegisterInternalCall("OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
                         (const void*)&CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor);
}
static void Register_OrvexEngine_CanvasRenderer_INTERNAL_CALL_GetColor()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::INTERNAL_CALL_GetColor",
                         (const void*)&CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor);
}
// Clipping is switched on by INTERNAL_CALL_EnableRectClipping and off by plain
// DisableRectClipping. Only the first has the prefix, so the two strings are not symmetrical.
static void Register_OrvexEngine_CanvasRenderer_INTERNAL_CALL_EnableRectClipping()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
                         (const void*)&CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping);
}
static void Register_OrvexEngine_CanvasRenderer_DisableRectClipping()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::DisableRectClipping",
                         (const void*)&CanvasRenderer_CUSTOM_DisableRectClipping);
}
// hasPopInstruction and popMaterialCount are setters only, whereas materialCount has both
// accessors.
static void Register_OrvexEngine_CanvasRenderer_set_hasPopInstruction()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::set_hasPopInstruction",
                         (const void*)&CanvasRenderer_Set_Custom_PropHasPopInstruction);
}
static void Register_OrvexEngine_CanvasRenderer_get_materialCount()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::get_materialCount",
                         (const void*)&CanvasRenderer_Get_Custom_PropMaterialCount);
}
// The ordinary materials and the pop materials each have a count and a method that sets one item:
// materialCount with SetMaterial, and popMaterialCount with SetPopMaterial. The four functions are
// separate.
static void Register_OrvexEngine_CanvasRenderer_set_materialCount()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::set_materialCount",
                         (const void*)&CanvasRenderer_Set_Custom_PropMaterialCount);
}
static void Register_OrvexEngine_CanvasRenderer_SetMaterial()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::SetMaterial", (const void*)&CanvasRenderer_CUSTOM_SetMaterial);
}
static void Register_OrvexEngine_CanvasRenderer_set_popMaterialCount()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::set_popMaterialCount",
                         (const void*)&CanvasRenderer_Set_Custom_PropPopMaterialCount);
}
// The item method for pop materials. Its name contains SetPopMaterial where the ordinary one has
// SetMaterial, and nothing in the build tells them apart.
static void Register_OrvexEngine_CanvasRenderer_SetPopMaterial()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::SetPopMaterial",
                         (const void*)&CanvasRenderer_CUSTOM_SetPopMaterial);
}
static void Register_OrvexEngine_CanvasRenderer_SetTexture()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::SetTexture", (const void*)&CanvasRenderer_CUSTOM_SetTexture);
}
static void Register_OrvexEngine_CanvasRenderer_SetMesh()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::SetMesh", (const void*)&CanvasRenderer_CUSTOM_SetMesh);
}
// Clear is also a Mesh method; this one is for CanvasRenderer.
static void Register_OrvexEngine_CanvasRenderer_Clear()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::Clear", (const void*)&CanvasRenderer_CUSTOM_Clear);
}
// cull has a getter and a setter. Culling against clip rectangles has two further entries on
// MaskAwareGraphic below.
static void Register_OrvexEngine_CanvasRenderer_get_cull()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::get_cull", (const void*)&CanvasRenderer_Get_Custom_PropCull);
}
static void Register_OrvexEngine_CanvasRenderer_set_cull()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::set_cull", (const void*)&CanvasRenderer_Set_Custom_PropCull);
}
// absoluteDepth and hasMoved are read-only here.
static void Register_OrvexEngine_CanvasRenderer_get_absoluteDepth()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::get_absoluteDepth",
                         (const void*)&CanvasRenderer_Get_Custom_PropAbsoluteDepth);
}
static void Register_OrvexEngine_CanvasRenderer_get_hasMoved()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::get_hasMoved",
                         (const void*)&CanvasRenderer_Get_Custom_PropHasMoved);
}
// Three registrars for OrvexEngine.UI classes begin here, inside the CanvasRenderer group: two for
// MaskAwareGraphic and one for Graphic.
static void Register_OrvexEngine_UI_MaskAwareGraphic_INTERNAL_CALL_CullToClipRect()
{
    RegisterInternalCall("OrvexEngine.UI.MaskAwareGraphic::INTERNAL_CALL_CullToClipRect",
                         (const void*)&MaskAwareGraphic_CUSTOM_INTERNAL_CALL_CullToClipRect);
}
// Sets clip rectangles and culls in one native call. It is a separate function from
// CullToClipRect, so a change to the culling rule may be needed in both.
static void Register_OrvexEngine_UI_MaskAwareGraphic_INTERNAL_CALL_SetClipRectsAndCull()
{
    RegisterInternalCall("OrvexEngine.UI.MaskAwareGraphic::INTERNAL_CALL_SetClipRectsAndCull",
                         (const void*)&MaskAwareGraphic_CUSTOM_INTERNAL_CALL_SetClipRectsAndCull);
}
// The class is Graphic and not MaskAwareGraphic, so the function begins with Graphic_.
static void Register_OrvexEngine_UI_Graphic_INTERNAL_CALL_QuadContainsScreenPoint()
{
    RegisterInternalCall("OrvexEngine.UI.Graphic::INTERNAL_CALL_QuadContainsScreenPoint",
                         (const void*)&Graphic_CUSTOM_INTERNAL_CALL_QuadContainsScreenPoint);
}
// This and the next two are bound to native functions without the class prefix or CUSTOM. A search
// by the usual pattern, CanvasRenderer_CUSTOM_, does not find them.
static void Register_OrvexEngine_CanvasRenderer_SplitUIVertexStreamsInternal()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
                         (const void*)&SplitUIVertexStreams);
}
// The managed name is spelt SplitIndiciesStreamsInternal and the native function
// SplitIndicesStreams. The string has to keep the managed spelling, so do not correct it here
// without changing the managed method too.
static void Register_OrvexEngine_CanvasRenderer_SplitIndiciesStreamsInternal()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal",
                         (const void*)&SplitIndicesStreams);
}
// The opposite direction of the split functions by its name, bound to CreateUIVertexStream in the
// singular. The two split functions have Streams in the plural.
static void Register_OrvexEngine_CanvasRenderer_CreateUIVertexStreamInternal()
{
    RegisterInternalCall("OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal",
                         (const void*)&CreateUIVertexStream);
}

// ---- OrvexEngine.RectTransformUtility ----
static void Register_OrvexEngine_RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint()
{
    // Three RectTransformUtility methods are bound, all with INTERNAL_CALL_. A similar test for
    // one graphic, QuadContainsScreenPoint, is bound on OrvexEngine.UI.Graphic.
    RegisterInternalCall("OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
                         (const void*)&RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint);
}
// PixelAdjustPoint and PixelAdjustRect differ in the last word only, and each has a function of
// its own.
static void Register_OrvexEngine_RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint()
{
    RegisterInternalCall("OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
                         (const void*)&RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint);
}
static void Register_OrvexEngine_RectTransformUtility_INTERNAL_CALL_PixelAdjustRect()
{
    RegisterInternalCall("OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect",
                         (const void*)&RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect);
}

// ---- OrvexEngine.Gradient ----
static void Register_OrvexEngine_Gradient_Init()
{
    // Gradient is defined near the end of the registrars but is called first in the list function.
    // It binds only the two life-cycle methods.
    RegisterInternalCall("OrvexEngine.Gradient::Init",
                         (const void*)&Gradient_CUSTOM_Init);
}
static void Register_OrvexEngine_Gradient_Cleanup()
{
    RegisterInternalCall("OrvexEngine.Gradient::Cleanup",
                         (const void*)&Gradient_CUSTOM_Cleanup);
}
// ---- OrvexEngine.Gizmos ----
static void Register_OrvexEngine_Gizmos_INTERNAL_CALL_DrawLine()
{
    // Separate from Debug's DrawLine, which has the same method name.
    RegisterInternalCall("OrvexEngine.Gizmos::INTERNAL_CALL_DrawLine",
                         (const void*)&Gizmos_CUSTOM_INTERNAL_CALL_DrawLine);
}
static void Register_OrvexEngine_Gizmos_INTERNAL_CALL_DrawCube()
{
    RegisterInternalCall("OrvexEngine.Gizmos::INTERNAL_CALL_DrawCube",
                         (const void*)&Gizmos_CUSTOM_INTERNAL_CALL_DrawCube);
}
// color is bound for writing only, under the INTERNAL_set_ form.
static void Register_OrvexEngine_Gizmos_INTERNAL_set_color()
{
    RegisterInternalCall("OrvexEngine.Gizmos::INTERNAL_set_color",
                         (const void*)&Gizmos_CUSTOM_INTERNAL_set_color);
}
// ---- OrvexEngine.SystemInfo ----
static void Register_OrvexEngine_SystemInfo_get_supportsRenderTextures()
{
    // One general getter and one query for a particular format. They are different functions, so a
    // format check is not answered by supportsRenderTextures.
    RegisterInternalCall("OrvexEngine.SystemInfo::get_supportsRenderTextures",
                         (const void*)&SystemInfo_Get_Custom_PropSupportsRenderTextures);
}
static void Register_OrvexEngine_SystemInfo_SupportsRenderTextureFormat()
{
    RegisterInternalCall("OrvexEngine.SystemInfo::SupportsRenderTextureFormat",
                         (const void*)&SystemInfo_CUSTOM_SupportsRenderTextureFormat);
}
// ---- OrvexEngine.iOS.LocalNotification ----
static void Register_OrvexEngine_iOS_LocalNotification_InitWrapper()
{
    // LocalNotification creates its native side with InitWrapper, not with Init as other classes
    // here do, and releases it with Destroy.
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::InitWrapper",
                         (const void*)&LocalNotification_CUSTOM_InitWrapper);
}
// A Destroy method is bound for four classes: Object, LocalNotification, RemoteNotification and
// TouchScreenKeyboard. All have separate native functions.
static void Register_OrvexEngine_iOS_LocalNotification_Destroy()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::Destroy", (const void*)&LocalNotification_CUSTOM_Destroy);
}
// The fire date is handled by GetFireDate and SetFireDate methods, while the rest of the values in
// this class use property accessors.
static void Register_OrvexEngine_iOS_LocalNotification_GetFireDate()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::GetFireDate",
                         (const void*)&LocalNotification_CUSTOM_GetFireDate);
}
static void Register_OrvexEngine_iOS_LocalNotification_SetFireDate()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::SetFireDate",
                         (const void*)&LocalNotification_CUSTOM_SetFireDate);
}
// From timeZone to soundName each property has a getter and a setter; defaultSoundName is the
// exception that can only be read.
static void Register_OrvexEngine_iOS_LocalNotification_get_timeZone()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_timeZone",
                         (const void*)&LocalNotification_Get_Custom_PropTimeZone);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_timeZone()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_timeZone",
                         (const void*)&LocalNotification_Set_Custom_PropTimeZone);
}
// repeatInterval and repeatCalendar are neighbouring pairs with names of similar shape. Four
// functions stand behind them.
static void Register_OrvexEngine_iOS_LocalNotification_get_repeatInterval()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_repeatInterval",
                         (const void*)&LocalNotification_Get_Custom_PropRepeatInterval);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_repeatInterval()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_repeatInterval",
                         (const void*)&LocalNotification_Set_Custom_PropRepeatInterval);
}
static void Register_OrvexEngine_iOS_LocalNotification_get_repeatCalendar()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_repeatCalendar",
                         (const void*)&LocalNotification_Get_Custom_PropRepeatCalendar);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_repeatCalendar()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_repeatCalendar",
                         (const void*)&LocalNotification_Set_Custom_PropRepeatCalendar);
}
// alertBody, alertAction and alertLaunchImage are three separate properties that start with the
// same word. RemoteNotification binds only the first of them.
static void Register_OrvexEngine_iOS_LocalNotification_get_alertBody()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_alertBody",
                         (const void*)&LocalNotification_Get_Custom_PropAlertBody);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_alertBody()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_alertBody",
                         (const void*)&LocalNotification_Set_Custom_PropAlertBody);
}
static void Register_OrvexEngine_iOS_LocalNotification_get_alertAction()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_alertAction",
                         (const void*)&LocalNotification_Get_Custom_PropAlertAction);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_alertAction()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_alertAction",
                         (const void*)&LocalNotification_Set_Custom_PropAlertAction);
}
// hasAction is a property beside alertAction, with its own pair of functions.
static void Register_OrvexEngine_iOS_LocalNotification_get_hasAction()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_hasAction",
                         (const void*)&LocalNotification_Get_Custom_PropHasAction);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_hasAction()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_hasAction",
                         (const void*)&LocalNotification_Set_Custom_PropHasAction);
}
static void Register_OrvexEngine_iOS_LocalNotification_get_alertLaunchImage()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_alertLaunchImage",
                         (const void*)&LocalNotification_Get_Custom_PropAlertLaunchImage);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_alertLaunchImage()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_alertLaunchImage",
                         (const void*)&LocalNotification_Set_Custom_PropAlertLaunchImage);
}
// The longest of the LocalNotification names; RemoteNotification has a getter with the same name
// and a different native function.
static void Register_OrvexEngine_iOS_LocalNotification_get_applicationIconBadgeNumber()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_applicationIconBadgeNumber",
                         (const void*)&LocalNotification_Get_Custom_PropApplicationIconBadgeNumber);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_applicationIconBadgeNumber()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_applicationIconBadgeNumber",
                         (const void*)&LocalNotification_Set_Custom_PropApplicationIconBadgeNumber);
}
static void Register_OrvexEngine_iOS_LocalNotification_get_soundName()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_soundName",
                         (const void*)&LocalNotification_Get_Custom_PropSoundName);
}
static void Register_OrvexEngine_iOS_LocalNotification_set_soundName()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_soundName",
                         (const void*)&LocalNotification_Set_Custom_PropSoundName);
}
// Read-only. The value that can be changed is soundName, bound just before.
static void Register_OrvexEngine_iOS_LocalNotification_get_defaultSoundName()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_defaultSoundName",
                         (const void*)&LocalNotification_Get_Custom_PropDefaultSoundName);
}
static void Register_OrvexEngine_iOS_LocalNotification_get_userInfo()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::get_userInfo",
                         (const void*)&LocalNotification_Get_Custom_PropUserInfo);
}
// userInfo can be written for a local notification. For a remote one only the getter is bound.
static void Register_OrvexEngine_iOS_LocalNotification_set_userInfo()
{
    RegisterInternalCall("OrvexEngine.iOS.LocalNotification::set_userInfo",
                         (const void*)&LocalNotification_Set_Custom_PropUserInfo);
}
// ---- OrvexEngine.iOS.RemoteNotification ----
static void Register_OrvexEngine_iOS_RemoteNotification_Destroy()
{
    // RemoteNotification has Destroy and five getters, with no creating method and no setter.
    // Managed code can read and release such an object through this list but cannot fill one in.
    RegisterInternalCall("OrvexEngine.iOS.RemoteNotification::Destroy",
                         (const void*)&RemoteNotification_CUSTOM_Destroy);
}
static void Register_OrvexEngine_iOS_RemoteNotification_get_alertBody()
{
    RegisterInternalCall("OrvexEngine.iOS.RemoteNotification::get_alertBody",
                         (const void*)&RemoteNotification_Get_Custom_PropAlertBody);
}
// The same five property names exist on LocalNotification, so check the class word in the string
// and in the function when comparing the two groups.
static void Register_OrvexEngine_iOS_RemoteNotification_get_hasAction()
{
    RegisterInternalCall("OrvexEngine.iOS.RemoteNotification::get_hasAction",
                         (const void*)&RemoteNotification_Get_Custom_PropHasAction);
}
static void Register_OrvexEngine_iOS_RemoteNotification_get_applicationIconBadgeNumber()
{
    RegisterInternalCall("OrvexEngine.iOS.RemoteNotification::get_applicationIconBadgeNumber",
                         (const void*)&RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber);
}
static void Register_OrvexEngine_iOS_RemoteNotification_get_soundName()
{
    RegisterInternalCall("OrvexEngine.iOS.RemoteNotification::get_soundName",
                         (const void*)&RemoteNotification_Get_Custom_PropSoundName);
}
static void Register_OrvexEngine_iOS_RemoteNotification_get_userInfo()
{
    RegisterInternalCall("OrvexEngine.iOS.RemoteNotification::get_userInfo",
                         (const void*)&RemoteNotification_Get_Custom_PropUserInfo);
}
// ---- OrvexEngine.TouchScreenKeyboard ----
static void Register_OrvexEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper()
{
    // The class name appears twice on purpose. The managed method is itself called
    // TouchScreenKeyboard_InternalConstructorHelper, and the native function puts
    // TouchScreenKeyboard_CUSTOM_ in front of that full name.
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                         (const void*)&TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper);
}
static void Register_OrvexEngine_TouchScreenKeyboard_Destroy()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::Destroy",
                         (const void*)&TouchScreenKeyboard_CUSTOM_Destroy);
}
// text and active have both accessors. done and wasCanceled can only be read, and hideInput can
// only be written.
static void Register_OrvexEngine_TouchScreenKeyboard_get_text()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_text",
                         (const void*)&TouchScreenKeyboard_Get_Custom_PropText);
}
static void Register_OrvexEngine_TouchScreenKeyboard_set_text()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_text",
                         (const void*)&TouchScreenKeyboard_Set_Custom_PropText);
}
static void Register_OrvexEngine_TouchScreenKeyboard_set_hideInput()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_hideInput",
                         (const void*)&TouchScreenKeyboard_Set_Custom_PropHideInput);
}
static void Register_OrvexEngine_TouchScreenKeyboard_get_active()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_active",
                         (const void*)&TouchScreenKeyboard_Get_Custom_PropActive);
}
static void Register_OrvexEngine_TouchScreenKeyboard_set_active()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::set_active",
                         (const void*)&TouchScreenKeyboard_Set_Custom_PropActive);
}
// done and wasCanceled are independent getters with independent functions.
static void Register_OrvexEngine_TouchScreenKeyboard_get_done()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_done",
                         (const void*)&TouchScreenKeyboard_Get_Custom_PropDone);
}
static void Register_OrvexEngine_TouchScreenKeyboard_get_wasCanceled()
{
    RegisterInternalCall("OrvexEngine.TouchScreenKeyboard::get_wasCanceled",
                         (const void*)&TouchScreenKeyboard_Get_Custom_PropWasCanceled);
}
// ---- OrvexEngine.Event ----
static void Register_OrvexEngine_Event_Init()
{
    // From this group on, the accessors of Event, GUI, GUIStyle and GUIUtility are named
    // CUSTOM_get_ and CUSTOM_set_ in native code, without the Get_Custom_Prop form used for the
    // classes above. Follow the local style when adding to these groups.
    RegisterInternalCall("OrvexEngine.Event::Init", (const void*)&Event_CUSTOM_Init);
}
static void Register_OrvexEngine_Event_Cleanup()
{
    RegisterInternalCall("OrvexEngine.Event::Cleanup", (const void*)&Event_CUSTOM_Cleanup);
}
// rawType and type are two getters with two native functions. Event_CUSTOM_get_rawType keeps the
// managed accessor name unchanged.
static void Register_OrvexEngine_Event_get_rawType()
{
    RegisterInternalCall("OrvexEngine.Event::get_rawType", (const void*)&Event_CUSTOM_get_rawType);
}
static void Register_OrvexEngine_Event_get_type()
{
    RegisterInternalCall("OrvexEngine.Event::get_type", (const void*)&Event_CUSTOM_get_type);
}
// The mouse position is read by a method called Internal_GetMousePosition. Input has its own
// mousePosition entry with another function.
static void Register_OrvexEngine_Event_Internal_GetMousePosition()
{
    RegisterInternalCall("OrvexEngine.Event::Internal_GetMousePosition",
                         (const void*)&Event_CUSTOM_Internal_GetMousePosition);
}
static void Register_OrvexEngine_Event_get_modifiers()
{
    RegisterInternalCall("OrvexEngine.Event::get_modifiers", (const void*)&Event_CUSTOM_get_modifiers);
}
static void Register_OrvexEngine_Event_get_character()
{
    RegisterInternalCall("OrvexEngine.Event::get_character", (const void*)&Event_CUSTOM_get_character);
}
// commandName, character, modifiers and keyCode are read-only in this list.
static void Register_OrvexEngine_Event_get_commandName()
{
    RegisterInternalCall("OrvexEngine.Event::get_commandName", (const void*)&Event_CUSTOM_get_commandName);
}
static void Register_OrvexEngine_Event_get_keyCode()
{
    RegisterInternalCall("OrvexEngine.Event::get_keyCode", (const void*)&Event_CUSTOM_get_keyCode);
}
// Internal_SetNativeEvent is how this class is pointed at a native event by name, separate from
// Init and Cleanup above.
static void Register_OrvexEngine_Event_Internal_SetNativeEvent()
{
    RegisterInternalCall("OrvexEngine.Event::Internal_SetNativeEvent",
                         (const void*)&Event_CUSTOM_Internal_SetNativeEvent);
}
// The only property setter bound for Event.
static void Register_OrvexEngine_Event_set_displayIndex()
{
    RegisterInternalCall("OrvexEngine.Event::set_displayIndex", (const void*)&Event_CUSTOM_set_displayIndex);
}
static void Register_OrvexEngine_Event_PopEvent()
{
    RegisterInternalCall("OrvexEngine.Event::PopEvent", (const void*)&Event_CUSTOM_PopEvent);
}
// ---- OrvexEngine.GUI ----
static void Register_OrvexEngine_GUI_set_changed()
{
    // changed has a setter only, and it is the single entry for the GUI class itself.
    RegisterInternalCall("OrvexEngine.GUI::set_changed", (const void*)&GUI_CUSTOM_set_changed);
}
// ---- OrvexEngine.GUILayoutUtility ----
static void Register_OrvexEngine_GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect()
{
    // Reading and moving a window are two entries with matching double prefixes,
    // INTERNAL_CALL_Internal_.
    RegisterInternalCall("OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
                         (const void*)&GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect);
}
static void Register_OrvexEngine_GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow()
{
    RegisterInternalCall("OrvexEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                         (const void*)&GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow);
}
// ---- OrvexEngine.GUISettings ----
static void Register_OrvexEngine_GUISettings_Internal_GetCursorFlashSpeed()
{
    // The flash speed is bound on GUISettings, whereas the flash offset is bound on GUIStyle.
    RegisterInternalCall("OrvexEngine.GUISettings::Internal_GetCursorFlashSpeed",
                         (const void*)&GUISettings_CUSTOM_Internal_GetCursorFlashSpeed);
}
// ---- OrvexEngine.GUIStyleState ----
static void Register_OrvexEngine_GUIStyleState_Init()
{
    // GUIStyleState and GUIStyle both have Init and Cleanup, with separate functions. GUIStyle
    // also links to state objects through GetStyleStatePtr and AssignStyleState.
    RegisterInternalCall("OrvexEngine.GUIStyleState::Init", (const void*)&GUIStyleState_CUSTOM_Init);
}
static void Register_OrvexEngine_GUIStyleState_Cleanup()
{
    RegisterInternalCall("OrvexEngine.GUIStyleState::Cleanup", (const void*)&GUIStyleState_CUSTOM_Cleanup);
}
// Two background getters exist, one for use from deserialization and the general one after it.
// They have different native functions, so they should not be merged into one entry.
static void Register_OrvexEngine_GUIStyleState_GetBackgroundInternalFromDeserialization()
{
    RegisterInternalCall("OrvexEngine.GUIStyleState::GetBackgroundInternalFromDeserialization",
                         (const void*)&GUIStyleState_CUSTOM_GetBackgroundInternalFromDeserialization);
}
static void Register_OrvexEngine_GUIStyleState_GetBackgroundInternal()
{
    RegisterInternalCall("OrvexEngine.GUIStyleState::GetBackgroundInternal",
                         (const void*)&GUIStyleState_CUSTOM_GetBackgroundInternal);
}
// textColor is write-only here and uses the INTERNAL_set_ name.
static void Register_OrvexEngine_GUIStyleState_INTERNAL_set_textColor()
{
    RegisterInternalCall("OrvexEngine.GUIStyleState::INTERNAL_set_textColor",
                         (const void*)&GUIStyleState_CUSTOM_INTERNAL_set_textColor);
}
// ---- OrvexEngine.GUIStyle ----
static void Register_OrvexEngine_GUIStyle_Init()
{
    // GUIStyle has two creating entries, Init and InitCopy, and one Cleanup. Whatever either of
    // them allocates has to be something Cleanup can release.
    RegisterInternalCall("OrvexEngine.GUIStyle::Init", (const void*)&GUIStyle_CUSTOM_Init);
}
// A second creating method with its own function and its own name, since a second Init could not
// be told apart in the string.
static void Register_OrvexEngine_GUIStyle_InitCopy()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::InitCopy", (const void*)&GUIStyle_CUSTOM_InitCopy);
}
static void Register_OrvexEngine_GUIStyle_Cleanup()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Cleanup", (const void*)&GUIStyle_CUSTOM_Cleanup);
}
// Both accessors of name use the lower-case CUSTOM_get_ and CUSTOM_set_ form, unlike those of
// Object.
static void Register_OrvexEngine_GUIStyle_get_name()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_name", (const void*)&GUIStyle_CUSTOM_get_name);
}
static void Register_OrvexEngine_GUIStyle_set_name()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_name", (const void*)&GUIStyle_CUSTOM_set_name);
}
// States and offsets follow the same plan: a method that returns a pointer and a method that
// assigns. The four functions are separate, and the Ptr ending marks the two that return pointers.
static void Register_OrvexEngine_GUIStyle_GetStyleStatePtr()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::GetStyleStatePtr", (const void*)&GUIStyle_CUSTOM_GetStyleStatePtr);
}
static void Register_OrvexEngine_GUIStyle_AssignStyleState()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::AssignStyleState", (const void*)&GUIStyle_CUSTOM_AssignStyleState);
}
static void Register_OrvexEngine_GUIStyle_GetRectOffsetPtr()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::GetRectOffsetPtr", (const void*)&GUIStyle_CUSTOM_GetRectOffsetPtr);
}
// Assigns an offset, where AssignStyleState above assigns a state. The cast would accept either
// function here.
static void Register_OrvexEngine_GUIStyle_AssignRectOffset()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::AssignRectOffset", (const void*)&GUIStyle_CUSTOM_AssignRectOffset);
}
// From imagePosition to richText, thirteen properties are bound with both accessors, in the
// sequence getter then setter.
static void Register_OrvexEngine_GUIStyle_get_imagePosition()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_imagePosition", (const void*)&GUIStyle_CUSTOM_get_imagePosition);
}
static void Register_OrvexEngine_GUIStyle_set_imagePosition()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_imagePosition", (const void*)&GUIStyle_CUSTOM_set_imagePosition);
}
static void Register_OrvexEngine_GUIStyle_get_alignment()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_alignment", (const void*)&GUIStyle_CUSTOM_get_alignment);
}
static void Register_OrvexEngine_GUIStyle_set_alignment()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_alignment", (const void*)&GUIStyle_CUSTOM_set_alignment);
}
static void Register_OrvexEngine_GUIStyle_get_wordWrap()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_wordWrap", (const void*)&GUIStyle_CUSTOM_get_wordWrap);
}
static void Register_OrvexEngine_GUIStyle_set_wordWrap()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_wordWrap", (const void*)&GUIStyle_CUSTOM_set_wordWrap);
}
// clipping is a property of its own and is different from Internal_clipOffset below.
static void Register_OrvexEngine_GUIStyle_get_clipping()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_clipping", (const void*)&GUIStyle_CUSTOM_get_clipping);
}
static void Register_OrvexEngine_GUIStyle_set_clipping()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_clipping", (const void*)&GUIStyle_CUSTOM_set_clipping);
}
// contentOffset is the first of two pairs in this group that use INTERNAL_get_ and INTERNAL_set_
// names.
static void Register_OrvexEngine_GUIStyle_INTERNAL_get_contentOffset()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_get_contentOffset",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_get_contentOffset);
}
static void Register_OrvexEngine_GUIStyle_INTERNAL_set_contentOffset()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_set_contentOffset",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_set_contentOffset);
}
// The property is itself called Internal_clipOffset, so its getter reads
// INTERNAL_get_Internal_clipOffset. Both parts belong to the name.
static void Register_OrvexEngine_GUIStyle_INTERNAL_get_Internal_clipOffset()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_get_Internal_clipOffset",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_get_Internal_clipOffset);
}
static void Register_OrvexEngine_GUIStyle_INTERNAL_set_Internal_clipOffset()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_set_Internal_clipOffset",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_set_Internal_clipOffset);
}
// Width and height each have a fixed and a stretch property, giving eight accessors in a row.
// Check Width against Height in the string and the function together.
static void Register_OrvexEngine_GUIStyle_get_fixedWidth()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_fixedWidth", (const void*)&GUIStyle_CUSTOM_get_fixedWidth);
}
static void Register_OrvexEngine_GUIStyle_set_fixedWidth()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_fixedWidth", (const void*)&GUIStyle_CUSTOM_set_fixedWidth);
}
static void Register_OrvexEngine_GUIStyle_get_fixedHeight()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_fixedHeight", (const void*)&GUIStyle_CUSTOM_get_fixedHeight);
}
static void Register_OrvexEngine_GUIStyle_set_fixedHeight()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_fixedHeight", (const void*)&GUIStyle_CUSTOM_set_fixedHeight);
}
static void Register_OrvexEngine_GUIStyle_get_stretchWidth()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_stretchWidth", (const void*)&GUIStyle_CUSTOM_get_stretchWidth);
}
static void Register_OrvexEngine_GUIStyle_set_stretchWidth()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_stretchWidth", (const void*)&GUIStyle_CUSTOM_set_stretchWidth);
}
static void Register_OrvexEngine_GUIStyle_get_stretchHeight()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_stretchHeight", (const void*)&GUIStyle_CUSTOM_get_stretchHeight);
}
static void Register_OrvexEngine_GUIStyle_set_stretchHeight()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_stretchHeight", (const void*)&GUIStyle_CUSTOM_set_stretchHeight);
}
// fontSize and fontStyle are plain pairs. The font itself has no accessor and is handled by the
// three Font methods that follow the line height entry.
static void Register_OrvexEngine_GUIStyle_get_fontSize()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_fontSize", (const void*)&GUIStyle_CUSTOM_get_fontSize);
}
static void Register_OrvexEngine_GUIStyle_set_fontSize()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_fontSize", (const void*)&GUIStyle_CUSTOM_set_fontSize);
}
static void Register_OrvexEngine_GUIStyle_get_fontStyle()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_fontStyle", (const void*)&GUIStyle_CUSTOM_get_fontStyle);
}
static void Register_OrvexEngine_GUIStyle_set_fontStyle()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_fontStyle", (const void*)&GUIStyle_CUSTOM_set_fontStyle);
}
static void Register_OrvexEngine_GUIStyle_get_richText()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::get_richText", (const void*)&GUIStyle_CUSTOM_get_richText);
}
static void Register_OrvexEngine_GUIStyle_set_richText()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::set_richText", (const void*)&GUIStyle_CUSTOM_set_richText);
}
// The line height is read by a method and has no setting counterpart here.
static void Register_OrvexEngine_GUIStyle_Internal_GetLineHeight()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_GetLineHeight",
                         (const void*)&GUIStyle_CUSTOM_Internal_GetLineHeight);
}
static void Register_OrvexEngine_GUIStyle_SetFontInternal()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::SetFontInternal", (const void*)&GUIStyle_CUSTOM_SetFontInternal);
}
// There are two font getters. The managed name of this one limits it to the loading thread, and
// GetFontInternal next is the general one, with a different native function.
static void Register_OrvexEngine_GUIStyle_GetFontInternalDuringLoadingThread()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::GetFontInternalDuringLoadingThread",
                         (const void*)&GUIStyle_CUSTOM_GetFontInternalDuringLoadingThread);
}
static void Register_OrvexEngine_GUIStyle_GetFontInternal()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::GetFontInternal", (const void*)&GUIStyle_CUSTOM_GetFontInternal);
}
// Internal_Draw and Internal_Draw2 are separate functions. The second has INTERNAL_CALL_ in front
// and the first does not.
static void Register_OrvexEngine_GUIStyle_Internal_Draw()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_Draw", (const void*)&GUIStyle_CUSTOM_Internal_Draw);
}
static void Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_Draw2()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2);
}
// One of five drawing entries on GUIStyle, with Internal_Draw, Internal_Draw2, Internal_DrawCursor
// and Internal_DrawWithTextSelection.
static void Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawPrefixLabel);
}
// The cursor's flash offset is a query on GUIStyle, while the flash speed is read from
// GUISettings.
static void Register_OrvexEngine_GUIStyle_Internal_GetCursorFlashOffset()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_GetCursorFlashOffset",
                         (const void*)&GUIStyle_CUSTOM_Internal_GetCursorFlashOffset);
}
static void Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_DrawCursor()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawCursor);
}
// Has no INTERNAL_CALL_ prefix, unlike the cursor and prefix label drawing.
static void Register_OrvexEngine_GUIStyle_Internal_DrawWithTextSelection()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_DrawWithTextSelection",
                         (const void*)&GUIStyle_CUSTOM_Internal_DrawWithTextSelection);
}
// Sets the default font, separately from SetFontInternal, which has its own function.
static void Register_OrvexEngine_GUIStyle_SetDefaultFont()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::SetDefaultFont", (const void*)&GUIStyle_CUSTOM_SetDefaultFont);
}
// Pixel position and string index are opposite lookups bound next to each other. The names share a
// long beginning, so compare the last words.
static void Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition);
}
static void Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex);
}
// Keep the long name letter for letter; the string is the only link to the managed method.
static void Register_OrvexEngine_GUIStyle_Internal_GetNumCharactersThatFitWithinWidth()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",
                         (const void*)&GUIStyle_CUSTOM_Internal_GetNumCharactersThatFitWithinWidth);
}
// Four size queries are bound: CalcSize, CalcSizeWithConstraints, CalcHeight and CalcMinMaxWidth.
// Only the one with constraints carries the INTERNAL_CALL_ prefix.
static void Register_OrvexEngine_GUIStyle_Internal_CalcSize()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_CalcSize", (const void*)&GUIStyle_CUSTOM_Internal_CalcSize);
}
static void Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints",
                         (const void*)&GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints);
}
static void Register_OrvexEngine_GUIStyle_Internal_CalcHeight()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_CalcHeight",
                         (const void*)&GUIStyle_CUSTOM_Internal_CalcHeight);
}
// The last GUIStyle entry. The smallest and largest width come from this one function and are not
// two separate bindings.
static void Register_OrvexEngine_GUIStyle_Internal_CalcMinMaxWidth()
{
    RegisterInternalCall("OrvexEngine.GUIStyle::Internal_CalcMinMaxWidth",
                         (const void*)&GUIStyle_CUSTOM_Internal_CalcMinMaxWidth);
}
// ---- OrvexEngine.GUIUtility ----
static void Register_OrvexEngine_GUIUtility_Internal_GetPixelsPerPoint()
{
    // GUIUtility mixes Internal_ methods with plain accessors for keyboardControl and
    // systemCopyBuffer.
    RegisterInternalCall("OrvexEngine.GUIUtility::Internal_GetPixelsPerPoint",
                         (const void*)&GUIUtility_CUSTOM_Internal_GetPixelsPerPoint);
}
// The hot control and the keyboard control are read by differently styled names,
// Internal_GetHotControl and get_keyboardControl. Neither has a setter in this list.
static void Register_OrvexEngine_GUIUtility_Internal_GetHotControl()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::Internal_GetHotControl",
                         (const void*)&GUIUtility_CUSTOM_Internal_GetHotControl);
}
static void Register_OrvexEngine_GUIUtility_get_keyboardControl()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::get_keyboardControl",
                         (const void*)&GUIUtility_CUSTOM_get_keyboardControl);
}
// systemCopyBuffer is the one GUIUtility property with both accessors.
static void Register_OrvexEngine_GUIUtility_get_systemCopyBuffer()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::get_systemCopyBuffer",
                         (const void*)&GUIUtility_CUSTOM_get_systemCopyBuffer);
}
static void Register_OrvexEngine_GUIUtility_set_systemCopyBuffer()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::set_systemCopyBuffer",
                         (const void*)&GUIUtility_CUSTOM_set_systemCopyBuffer);
}
static void Register_OrvexEngine_GUIUtility_Internal_GetDefaultSkin()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::Internal_GetDefaultSkin",
                         (const void*)&GUIUtility_CUSTOM_Internal_GetDefaultSkin);
}
// Internal_ExitGUI is an action among queries, bound like the others through RegisterInternalCall.
static void Register_OrvexEngine_GUIUtility_Internal_ExitGUI()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::Internal_ExitGUI", (const void*)&GUIUtility_CUSTOM_Internal_ExitGUI);
}
static void Register_OrvexEngine_GUIUtility_Internal_GetGUIDepth()
{
    RegisterInternalCall("OrvexEngine.GUIUtility::Internal_GetGUIDepth",
                         (const void*)&GUIUtility_CUSTOM_Internal_GetGUIDepth);
}

// ---- OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform ----
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate()
{
    // All GameCenter entries go through RegisterGameCenterInternalCall. The parameters are the
    // same name and address, so RegisterInternalCall would also compile here, but the scripting
    // domain would not be captured for the threads the header speaks of.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_Authenticate);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated()
{
    // Authenticated and Authenticate differ by one final letter and are two entries with two
    // functions. Look at the end of the name when editing either one.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_Authenticated);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName()
{
    // The user's name, ID, underage flag and image are read by four separate methods in this
    // group, all written as Internal_ methods and not as accessors.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_UserName);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_UserID);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_Underage);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_UserImage);
}
// Friends and users are loaded by different methods; Internal_LoadUsers comes further down.
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_LoadFriends);
}
// Achievement descriptions and achievements are loaded by two entries. The shorter name is not the
// beginning of the longer one followed by s, so check the full word.
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievementDescriptions()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievements()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_LoadAchievements);
}
// Progress and scores are reported through separate functions.
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportProgress()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ReportProgress);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ReportScore);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores()
{
    // GcLeaderboard has a method with this same name. The strings differ in the class, and the
    // native functions begin with GameCenterPlatform_ or GcLeaderboard_.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_LoadScores);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowAchievementsUI()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI);
}
// The general leaderboard view. The view for one particular leaderboard is bound as
// Internal_ShowSpecificLeaderboardUI at the end of this class.
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_LoadUsers);
}
// Resets all achievements, and is a separate function from the loading and reporting entries.
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ResetAllAchievements()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements);
}
// Banner and achievements view are different entries: ShowDefaultAchievementBanner here and
// ShowAchievementsUI above.
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowDefaultAchievementBanner()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI()
{
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI",
                                   (const void*)&GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI);
}
// ---- OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard ----
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores()
{
    // The leaderboard class has its own short name, but its entries use the same GameCenter
    // registration function as the platform class.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores",
                                   (const void*)&GcLeaderboard_CUSTOM_Internal_LoadScores);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScoresWithUsers()
{
    // Loads scores for given users. WithUsers is needed in the name because the string could not
    // otherwise be told apart from Internal_LoadScores.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers",
                                   (const void*)&GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Loading()
{
    // Loading is a method without the Internal_ prefix, and so is Dispose next.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading",
                                   (const void*)&GcLeaderboard_CUSTOM_Loading);
}
static void Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Dispose()
{
    // Releases the native side of a leaderboard. CullingGroup is the other class in this list with
    // a Dispose method, bound through the ordinary registration function.
    RegisterGameCenterInternalCall("OrvexEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose",
                                   (const void*)&GcLeaderboard_CUSTOM_Dispose);
}

// Calls the registrars one after another with no condition. They are static, so this function is
// the only way they can run: a registrar that is defined above but not called here leaves its
// managed method unbound. The sequence differs from the order of the definitions in several
// places, and no registrar uses a value left by another one.
void RunInternalCallRegistrationList()
{
    // Gradient, Gizmos and SystemInfo come first although their registrars are defined well down
    // the file. To find a call, search for the registrar's name and do not rely on its position.
    Register_OrvexEngine_Gradient_Init();
    Register_OrvexEngine_Gradient_Cleanup();
    Register_OrvexEngine_Gizmos_INTERNAL_CALL_DrawLine();
    Register_OrvexEngine_Gizmos_INTERNAL_CALL_DrawCube();
    Register_OrvexEngine_Gizmos_INTERNAL_set_color();
    Register_OrvexEngine_SystemInfo_get_supportsRenderTextures();
    Register_OrvexEngine_SystemInfo_SupportsRenderTextureFormat();
    // The keyboard calls come before the notification calls here, while the definitions stand the
    // other way round.
    Register_OrvexEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper();
    Register_OrvexEngine_TouchScreenKeyboard_Destroy();
    Register_OrvexEngine_TouchScreenKeyboard_get_text();
    Register_OrvexEngine_TouchScreenKeyboard_set_text();
    Register_OrvexEngine_TouchScreenKeyboard_set_hideInput();
    Register_OrvexEngine_TouchScreenKeyboard_get_active();
    Register_OrvexEngine_TouchScreenKeyboard_set_active();
    Register_OrvexEngine_TouchScreenKeyboard_get_done();
    Register_OrvexEngine_TouchScreenKeyboard_get_wasCanceled();
    // The local notification calls keep the order of their definitions, as do the remote ones
    // after them.
    Register_OrvexEngine_iOS_LocalNotification_InitWrapper();
    Register_OrvexEngine_iOS_LocalNotification_Destroy();
    Register_OrvexEngine_iOS_LocalNotification_GetFireDate();
    Register_OrvexEngine_iOS_LocalNotification_SetFireDate();
    Register_OrvexEngine_iOS_LocalNotification_get_timeZone();
    Register_OrvexEngine_iOS_LocalNotification_set_timeZone();
    Register_OrvexEngine_iOS_LocalNotification_get_repeatInterval();
    Register_OrvexEngine_iOS_LocalNotification_set_repeatInterval();
    Register_OrvexEngine_iOS_LocalNotification_get_repeatCalendar();
    Register_OrvexEngine_iOS_LocalNotification_set_repeatCalendar();
    Register_OrvexEngine_iOS_LocalNotification_get_alertBody();
    Register_OrvexEngine_iOS_LocalNotification_set_alertBody();
    Register_OrvexEngine_iOS_LocalNotification_get_alertAction();
    Register_OrvexEngine_iOS_LocalNotification_set_alertAction();
    Register_OrvexEngine_iOS_LocalNotification_get_hasAction();
    Register_OrvexEngine_iOS_LocalNotification_set_hasAction();
    Register_OrvexEngine_iOS_LocalNotification_get_alertLaunchImage();
    Register_OrvexEngine_iOS_LocalNotification_set_alertLaunchImage();
    Register_OrvexEngine_iOS_LocalNotification_get_applicationIconBadgeNumber();
    Register_OrvexEngine_iOS_LocalNotification_set_applicationIconBadgeNumber();
    Register_OrvexEngine_iOS_LocalNotification_get_soundName();
    Register_OrvexEngine_iOS_LocalNotification_set_soundName();
    Register_OrvexEngine_iOS_LocalNotification_get_defaultSoundName();
    Register_OrvexEngine_iOS_LocalNotification_get_userInfo();
    Register_OrvexEngine_iOS_LocalNotification_set_userInfo();
    Register_OrvexEngine_iOS_RemoteNotification_Destroy();
    Register_OrvexEngine_iOS_RemoteNotification_get_alertBody();
    Register_OrvexEngine_iOS_RemoteNotification_get_hasAction();
    Register_OrvexEngine_iOS_RemoteNotification_get_applicationIconBadgeNumber();
    Register_OrvexEngine_iOS_RemoteNotification_get_soundName();
    Register_OrvexEngine_iOS_RemoteNotification_get_userInfo();
    // The first registrar defined in the file is called here, after the iOS groups. From this
    // point the calls follow the definitions fairly closely up to Transform, with a few
    // exceptions.
    Register_OrvexEngine_AudioClip_get_length();
    Register_OrvexEngine_AudioSource_get_volume();
    Register_OrvexEngine_AudioSource_set_volume();
    Register_OrvexEngine_AudioSource_set_pitch();
    Register_OrvexEngine_AudioSource_get_clip();
    Register_OrvexEngine_AudioSource_set_clip();
    Register_OrvexEngine_AudioSource_Play();
    Register_OrvexEngine_AudioSource_get_isPlaying();
    Register_OrvexEngine_AudioSource_PlayOneShot();
    Register_OrvexEngine_AudioSource_set_loop();
    Register_OrvexEngine_AssetBundleCreateRequest_get_assetBundle();
    Register_OrvexEngine_AssetBundleCreateRequest_DisableCompatibilityChecks();
    Register_OrvexEngine_AssetBundle_LoadAsset_Internal();
    Register_OrvexEngine_AssetBundle_LoadAssetWithSubAssets_Internal();
    Register_OrvexEngine_AsyncOperation_InternalDestroy();
    Register_OrvexEngine_AsyncOperation_get_isDone();
    Register_OrvexEngine_AsyncOperation_get_progress();
    Register_OrvexEngine_AsyncOperation_get_priority();
    Register_OrvexEngine_AsyncOperation_set_priority();
    Register_OrvexEngine_AsyncOperation_get_allowSceneActivation();
    Register_OrvexEngine_AsyncOperation_set_allowSceneActivation();
    Register_OrvexEngine_SceneManagement_SceneManager_INTERNAL_CALL_GetActiveScene();
    Register_OrvexEngine_SceneManagement_SceneManager_LoadSceneAsyncNameIndexInternal();
    Register_OrvexEngine_SceneManagement_Scene_GetNameInternal();
    // The GUIText call leads into the text group: Font and then TextGenerator.
    Register_OrvexEngine_GUIText_set_text();
    Register_OrvexEngine_Font_get_material();
    Register_OrvexEngine_Font_HasCharacter();
    Register_OrvexEngine_Font_get_dynamic();
    Register_OrvexEngine_Font_get_fontSize();
    Register_OrvexEngine_TextGenerator_Init();
    Register_OrvexEngine_TextGenerator_Dispose_cpp();
    Register_OrvexEngine_TextGenerator_INTERNAL_CALL_Populate_Internal_cpp();
    Register_OrvexEngine_TextGenerator_INTERNAL_get_rectExtents();
    Register_OrvexEngine_TextGenerator_get_vertexCount();
    Register_OrvexEngine_TextGenerator_get_lineCount();
    Register_OrvexEngine_TextGenerator_GetVerticesInternal();
    Register_OrvexEngine_TextGenerator_GetCharactersInternal();
    Register_OrvexEngine_TextGenerator_GetLinesInternal();
    Register_OrvexEngine_Texture_Internal_GetWidth();
    Register_OrvexEngine_Texture_Internal_GetHeight();
    Register_OrvexEngine_Texture2D_Internal_Create();
    Register_OrvexEngine_Texture2D_Apply();
    Register_OrvexEngine_Texture2D_INTERNAL_CALL_GetPixelBilinear();
    Register_OrvexEngine_Texture2D_INTERNAL_CALL_ReadPixels();
    Register_OrvexEngine_Texture2D_EncodeToJPG();
    Register_OrvexEngine_Texture2D_EncodeToPNG();
    Register_OrvexEngine_Texture2D_LoadImage();
    Register_OrvexEngine_RenderTexture_Internal_CreateRenderTexture();
    Register_OrvexEngine_RenderTexture_Internal_GetWidth();
    Register_OrvexEngine_RenderTexture_Internal_GetHeight();
    Register_OrvexEngine_RenderTexture_Internal_SetWidth();
    Register_OrvexEngine_RenderTexture_Internal_SetHeight();
    Register_OrvexEngine_RenderTexture_Internal_SetSRGBReadWrite();
    Register_OrvexEngine_RenderTexture_set_depth();
    Register_OrvexEngine_RenderTexture_set_format();
    Register_OrvexEngine_RenderTexture_set_isPowerOfTwo();
    Register_OrvexEngine_GUILayer_INTERNAL_CALL_HitTest();
    // A Texture2D call placed after the RenderTexture and GUILayer ones. The remaining Texture2D
    // calls end with LoadImage above.
    Register_OrvexEngine_Texture2D_get_whiteTexture();
    // Only the creating method of Sprite is registered at this point; the five Sprite getters are
    // called much later, after Resources.
    Register_OrvexEngine_Sprite_INTERNAL_CALL_Create();
    Register_OrvexEngine_Coroutine_ReleaseCoroutine();
    Register_OrvexEngine_Object_Internal_CloneSingle();
    Register_OrvexEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle();
    Register_OrvexEngine_Object_Destroy();
    // Both this call and the previous one register the same native function, under the names
    // DestroyObject and Destroy. Each call is needed, because each adds one managed name.
    Register_OrvexEngine_Object_DestroyObject();
    Register_OrvexEngine_Object_DestroyImmediate();
    Register_OrvexEngine_Object_FindObjectsOfType();
    // Adds the second managed name for the function already registered as FindObjectsOfType.
    Register_OrvexEngine_Object_FindSceneObjectsOfType();
    Register_OrvexEngine_Object_FindObjectsOfTypeIncludingAssets();
    Register_OrvexEngine_Object_get_name();
    Register_OrvexEngine_Object_set_name();
    Register_OrvexEngine_Object_get_hideFlags();
    Register_OrvexEngine_Object_set_hideFlags();
    Register_OrvexEngine_Object_DontDestroyOnLoad();
    Register_OrvexEngine_Object_ToString();
    Register_OrvexEngine_Object_DoesObjectWithInstanceIDExist();
    Register_OrvexEngine_Component_get_transform();
    Register_OrvexEngine_Component_get_gameObject();
    Register_OrvexEngine_Component_GetComponentFastPath();
    Register_OrvexEngine_Component_GetComponent();
    Register_OrvexEngine_Component_GetComponentsForListInternal();
    Register_OrvexEngine_Component_CompareTag();
    Register_OrvexEngine_Component_SendMessage();
    Register_OrvexEngine_Component_SendMessageUpwards();
    Register_OrvexEngine_Component_BroadcastMessage();
    Register_OrvexEngine_GameObject_Internal_CreateGameObject();
    Register_OrvexEngine_GameObject_Internal_AddComponentWithType();
    Register_OrvexEngine_GameObject_GetComponent();
    Register_OrvexEngine_GameObject_GetComponentFastPath();
    Register_OrvexEngine_GameObject_GetComponentInChildren();
    Register_OrvexEngine_GameObject_GetComponentInParent();
    Register_OrvexEngine_GameObject_GetComponentsInternal();
    // The eleven UI calls sit in the middle of the GameObject calls, just as their definitions do.
    // When the UI entries change, this block can be edited without touching the GameObject lines
    // around it.
    Register_OrvexEngine_UI_EventDispatch_CollectEventHandlersInternal();
    Register_OrvexEngine_UI_EventDispatch_SnapshotEventHandlersInternal();
    Register_OrvexEngine_UI_InputModule_HoverStepInternal();
    Register_OrvexEngine_UI_InputModule_HoverChainInternal();
    Register_OrvexEngine_UI_InputModule_HoverShapeVersionInternal();
    Register_OrvexEngine_UI_InputModule_HoverMoveInternal();
    Register_OrvexEngine_UI_InputModule_NearestSharedAncestorInternal();
    Register_OrvexEngine_UI_EventDispatch_BuildEventChainInternal();
    Register_OrvexEngine_UI_LayoutRebuildJob_LayoutComponentsInternal();
    Register_OrvexEngine_UI_LayoutRebuildJob_SnapshotLayoutComponentsInternal();
    Register_OrvexEngine_UI_LayoutRebuildJob_LayoutShapeVersionInternal();
    Register_OrvexEngine_GameObject_get_transform();
    Register_OrvexEngine_GameObject_get_layer();
    Register_OrvexEngine_GameObject_set_layer();
    Register_OrvexEngine_GameObject_SetActive();
    Register_OrvexEngine_GameObject_get_activeSelf();
    Register_OrvexEngine_GameObject_get_activeInHierarchy();
    Register_OrvexEngine_GameObject_get_tag();
    Register_OrvexEngine_GameObject_set_tag();
    Register_OrvexEngine_GameObject_FindGameObjectWithTag();
    Register_OrvexEngine_GameObject_FindGameObjectsWithTag();
    Register_OrvexEngine_GameObject_Find();
    Register_OrvexEngine_GameObject_SendMessage();
    Register_OrvexEngine_GameObject_BroadcastMessage();
    Register_OrvexEngine_RectTransform_INTERNAL_get_rect();
    Register_OrvexEngine_UI_Selectable_INTERNAL_CALL_WorldRectCentre();
    // These two ScrollRect calls are in the reverse order of their definitions.
    Register_OrvexEngine_UI_ScrollRect_INTERNAL_CALL_SameBoundsInputs();
    Register_OrvexEngine_UI_ScrollRect_INTERNAL_CALL_ContentBoxInView();
    Register_OrvexEngine_RectTransform_GetWorldCornersInternal();
    Register_OrvexEngine_RectTransform_INTERNAL_get_anchorMin();
    Register_OrvexEngine_RectTransform_INTERNAL_set_anchorMin();
    Register_OrvexEngine_RectTransform_INTERNAL_get_anchorMax();
    Register_OrvexEngine_RectTransform_INTERNAL_set_anchorMax();
    Register_OrvexEngine_RectTransform_INTERNAL_get_anchoredPosition();
    Register_OrvexEngine_RectTransform_INTERNAL_set_anchoredPosition();
    Register_OrvexEngine_RectTransform_INTERNAL_get_sizeDelta();
    Register_OrvexEngine_RectTransform_INTERNAL_set_sizeDelta();
    Register_OrvexEngine_RectTransform_INTERNAL_get_pivot();
    Register_OrvexEngine_RectTransform_INTERNAL_set_pivot();
    Register_OrvexEngine_Transform_INTERNAL_get_position();
    Register_OrvexEngine_Transform_INTERNAL_set_position();
    Register_OrvexEngine_Transform_INTERNAL_get_localPosition();
    Register_OrvexEngine_Transform_INTERNAL_set_localPosition();
    Register_OrvexEngine_Transform_INTERNAL_get_localEulerAngles();
    Register_OrvexEngine_Transform_INTERNAL_set_localEulerAngles();
    Register_OrvexEngine_Transform_INTERNAL_get_rotation();
    Register_OrvexEngine_Transform_INTERNAL_set_rotation();
    Register_OrvexEngine_Transform_INTERNAL_get_localRotation();
    Register_OrvexEngine_Transform_INTERNAL_set_localRotation();
    Register_OrvexEngine_Transform_INTERNAL_get_localScale();
    Register_OrvexEngine_Transform_INTERNAL_set_localScale();
    Register_OrvexEngine_Transform_get_parentInternal();
    Register_OrvexEngine_Transform_set_parentInternal();
    Register_OrvexEngine_Transform_SetParent();
    Register_OrvexEngine_Transform_INTERNAL_get_worldToLocalMatrix();
    Register_OrvexEngine_Transform_INTERNAL_get_localToWorldMatrix();
    Register_OrvexEngine_Transform_INTERNAL_CALL_LookAt();
    Register_OrvexEngine_Transform_INTERNAL_CALL_TransformDirection();
    Register_OrvexEngine_Transform_INTERNAL_CALL_InverseTransformDirection();
    Register_OrvexEngine_Transform_INTERNAL_CALL_TransformVector();
    Register_OrvexEngine_Transform_INTERNAL_CALL_TransformPoint();
    Register_OrvexEngine_Transform_INTERNAL_CALL_InverseTransformPoint();
    Register_OrvexEngine_Transform_get_root();
    Register_OrvexEngine_Transform_get_childCount();
    Register_OrvexEngine_Transform_SetAsFirstSibling();
    Register_OrvexEngine_Transform_Find();
    Register_OrvexEngine_Transform_IsChildOf();
    Register_OrvexEngine_Transform_GetChild();
    // ScriptableObject is registered after Transform, though it is defined before RectTransform.
    Register_OrvexEngine_ScriptableObject_Internal_CreateScriptableObject();
    Register_OrvexEngine_ScriptableObject_CreateInstance();
    Register_OrvexEngine_ScriptableObject_CreateInstanceFromType();
    Register_OrvexEngine_Behaviour_get_enabled();
    Register_OrvexEngine_Behaviour_set_enabled();
    Register_OrvexEngine_Behaviour_get_isActiveAndEnabled();
    Register_OrvexEngine_MonoBehaviour_Invoke();
    Register_OrvexEngine_MonoBehaviour_InvokeRepeating();
    Register_OrvexEngine_MonoBehaviour_CancelInvoke();
    Register_OrvexEngine_MonoBehaviour_Internal_CancelInvokeAll();
    Register_OrvexEngine_MonoBehaviour_IsInvoking();
    Register_OrvexEngine_MonoBehaviour_Internal_IsInvokingAll();
    Register_OrvexEngine_MonoBehaviour_StartCoroutine_Auto();
    Register_OrvexEngine_MonoBehaviour_StartCoroutine();
    Register_OrvexEngine_MonoBehaviour_StopCoroutine();
    Register_OrvexEngine_MonoBehaviour_StopCoroutineViaEnumerator_Auto();
    Register_OrvexEngine_MonoBehaviour_StopCoroutine_Auto();
    Register_OrvexEngine_MonoBehaviour_StopAllCoroutines();
    Register_OrvexEngine_MonoBehaviour_get_useGUILayout();
    Register_OrvexEngine_MonoBehaviour_set_useGUILayout();
    // Input starts here and Time follows, in the order of the definitions.
    Register_OrvexEngine_Input_GetKeyInt();
    Register_OrvexEngine_Input_GetKeyDownInt();
    Register_OrvexEngine_Input_GetKeyDownString();
    Register_OrvexEngine_Input_GetKeyUpString();
    Register_OrvexEngine_Input_GetMouseButton();
    Register_OrvexEngine_Input_GetMouseButtonDown();
    Register_OrvexEngine_Input_GetMouseButtonUp();
    Register_OrvexEngine_Input_GetAxis();
    Register_OrvexEngine_Input_GetAxisRaw();
    Register_OrvexEngine_Input_GetButton();
    Register_OrvexEngine_Input_GetButtonDown();
    Register_OrvexEngine_Input_ResetInputAxes();
    Register_OrvexEngine_Input_INTERNAL_get_mousePosition();
    Register_OrvexEngine_Input_INTERNAL_get_mouseScrollDelta();
    Register_OrvexEngine_Input_get_mousePresent();
    Register_OrvexEngine_Input_get_touchCount();
    Register_OrvexEngine_Input_GetTouch();
    Register_OrvexEngine_Input_set_imeCompositionMode();
    Register_OrvexEngine_Input_get_compositionString();
    Register_OrvexEngine_Input_INTERNAL_set_compositionCursorPos();
    Register_OrvexEngine_Time_get_time();
    Register_OrvexEngine_Time_get_timeSinceLevelLoad();
    Register_OrvexEngine_Time_get_deltaTime();
    Register_OrvexEngine_Time_get_unscaledTime();
    Register_OrvexEngine_Time_get_unscaledDeltaTime();
    Register_OrvexEngine_Time_get_timeScale();
    Register_OrvexEngine_Time_get_realtimeSinceStartup();
    // From here to Random come small groups with one to five calls each, from CullingGroup to the
    // math helpers.
    Register_OrvexEngine_CullingGroup_Dispose();
    Register_OrvexEngine_CullingGroup_FinalizerFailure();
    Register_OrvexEngine_DebugLogHandler_Internal_Log();
    Register_OrvexEngine_DebugLogHandler_Internal_LogException();
    Register_OrvexEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler();
    Register_OrvexEngine_Debug_INTERNAL_CALL_DrawLine();
    Register_OrvexEngine_Vector3_INTERNAL_CALL_Slerp();
    Register_OrvexEngine_Vector3_INTERNAL_CALL_RotateTowards();
    Register_OrvexEngine_Quaternion_INTERNAL_CALL_FromToRotation();
    Register_OrvexEngine_Quaternion_INTERNAL_CALL_LookRotation();
    Register_OrvexEngine_Quaternion_INTERNAL_CALL_Inverse();
    Register_OrvexEngine_Quaternion_INTERNAL_CALL_Internal_ToEulerRad();
    Register_OrvexEngine_Quaternion_INTERNAL_CALL_Internal_FromEulerRad();
    Register_OrvexEngine_Matrix4x4_INTERNAL_CALL_Inverse();
    Register_OrvexEngine_Bounds_INTERNAL_CALL_Internal_GetClosestPoint();
    Register_OrvexEngine_LayerMask_NameToLayer();
    Register_OrvexEngine_Random_Range();
    Register_OrvexEngine_Random_RandomRangeInt();
    Register_OrvexEngine_NavMeshAgent_INTERNAL_CALL_SetDestination();
    Register_OrvexEngine_NavMeshAgent_INTERNAL_set_velocity();
    Register_OrvexEngine_NavMeshAgent_get_hasPath();
    Register_OrvexEngine_NavMeshAgent_StopInternal();
    Register_OrvexEngine_NavMeshAgent_Resume();
    Register_OrvexEngine_NavMeshAgent_ResetPath();
    Register_OrvexEngine_NavMeshAgent_set_speed();
    Register_OrvexEngine_Animation_INTERNAL_CALL_Stop();
    Register_OrvexEngine_Animation_get_isPlaying();
    Register_OrvexEngine_Animation_IsPlaying();
    Register_OrvexEngine_Animation_Play();
    Register_OrvexEngine_Animation_CrossFade();
    Register_OrvexEngine_Animation_GetState();
    Register_OrvexEngine_Animation_GetStateAtIndex();
    Register_OrvexEngine_Animation_GetStateCount();
    Register_OrvexEngine_AnimationState_set_wrapMode();
    Register_OrvexEngine_AnimationState_get_time();
    Register_OrvexEngine_AnimationState_set_speed();
    Register_OrvexEngine_AnimationState_get_length();
    Register_OrvexEngine_AnimationCurve_Init();
    Register_OrvexEngine_AnimationCurve_Cleanup();
    Register_OrvexEngine_AnimationCurve_Evaluate();
    Register_OrvexEngine_Application_get_isPlaying();
    Register_OrvexEngine_Application_get_isEditor();
    Register_OrvexEngine_Application_get_platform();
    Register_OrvexEngine_Application_CaptureScreenshot();
    Register_OrvexEngine_Application_get_persistentDataPath();
    Register_OrvexEngine_Application_OpenURL();
    Register_OrvexEngine_Application_get_systemLanguage();
    Register_OrvexEngine_iOS_ADBannerView_Native_DestroyBanner();
    Register_OrvexEngine_iOS_ADInterstitialAd_Native_DestroyInterstitial();
    Register_OrvexEngine_Animator_get_runtimeAnimatorController();
    Register_OrvexEngine_Animator_StringToHash();
    Register_OrvexEngine_Animator_SetBoolString();
    Register_OrvexEngine_Animator_SetTriggerString();
    Register_OrvexEngine_Animator_ResetTriggerString();
    Register_OrvexEngine_Experimental_Director_DirectorPlayer_Stop();
    // The Playable calls are kept together in definition order. When a method is added for inputs,
    // its counterpart for outputs normally belongs here as well.
    Register_OrvexEngine_Experimental_Director_Playable_InstantiateEnginePlayable();
    Register_OrvexEngine_Experimental_Director_Playable_ReleaseEnginePlayable();
    Register_OrvexEngine_Experimental_Director_Playable_GetUniqueIDInternal();
    Register_OrvexEngine_Experimental_Director_Playable_GenerateUniqueId();
    Register_OrvexEngine_Experimental_Director_Playable_SetInputWeightInternal();
    Register_OrvexEngine_Experimental_Director_Playable_GetInputWeightInternal();
    Register_OrvexEngine_Experimental_Director_Playable_get_time();
    Register_OrvexEngine_Experimental_Director_Playable_set_time();
    Register_OrvexEngine_Experimental_Director_Playable_get_state();
    Register_OrvexEngine_Experimental_Director_Playable_set_state();
    Register_OrvexEngine_Experimental_Director_Playable_ConnectInternal();
    Register_OrvexEngine_Experimental_Director_Playable_DisconnectInternal();
    Register_OrvexEngine_Experimental_Director_Playable_ClearInputs();
    Register_OrvexEngine_Experimental_Director_Playable_get_inputCount();
    Register_OrvexEngine_Experimental_Director_Playable_get_outputCount();
    Register_OrvexEngine_Experimental_Director_Playable_GetInput();
    Register_OrvexEngine_Experimental_Director_Playable_GetOutput();
    Register_OrvexEngine_Experimental_Director_Playable_GetInputs();
    Register_OrvexEngine_Experimental_Director_Playable_GetOutputs();
    Register_OrvexEngine_Experimental_Director_Playable_GetInputsInternal();
    Register_OrvexEngine_Experimental_Director_Playable_GetOutputsInternal();
    Register_OrvexEngine_Physics_INTERNAL_get_gravity();
    Register_OrvexEngine_Physics_INTERNAL_CALL_RaycastAll();
    Register_OrvexEngine_Physics_INTERNAL_CALL_OverlapSphere();
    Register_OrvexEngine_Physics_INTERNAL_CALL_Internal_Raycast();
    Register_OrvexEngine_Physics_INTERNAL_CALL_Internal_CapsuleCast();
    Register_OrvexEngine_ContactPoint_ColliderFromInstanceId();
    Register_OrvexEngine_Rigidbody_INTERNAL_get_velocity();
    Register_OrvexEngine_Rigidbody_INTERNAL_set_velocity();
    Register_OrvexEngine_Rigidbody_INTERNAL_get_angularVelocity();
    Register_OrvexEngine_Rigidbody_get_mass();
    Register_OrvexEngine_Rigidbody_set_mass();
    Register_OrvexEngine_Rigidbody_get_isKinematic();
    Register_OrvexEngine_Rigidbody_set_isKinematic();
    Register_OrvexEngine_Rigidbody_set_freezeRotation();
    Register_OrvexEngine_Rigidbody_INTERNAL_CALL_AddForceAtPosition();
    Register_OrvexEngine_Rigidbody_INTERNAL_CALL_AddExplosionForce();
    Register_OrvexEngine_Rigidbody_INTERNAL_CALL_GetPointVelocity();
    Register_OrvexEngine_Rigidbody_INTERNAL_get_centerOfMass();
    Register_OrvexEngine_Rigidbody_INTERNAL_set_centerOfMass();
    Register_OrvexEngine_Rigidbody_set_interpolation();
    Register_OrvexEngine_Rigidbody_INTERNAL_CALL_WakeUp();
    Register_OrvexEngine_Rigidbody_set_maxAngularVelocity();
    Register_OrvexEngine_Joint_set_connectedBody();
    Register_OrvexEngine_Joint_INTERNAL_set_axis();
    Register_OrvexEngine_Joint_INTERNAL_set_anchor();
    Register_OrvexEngine_Joint_INTERNAL_set_connectedAnchor();
    Register_OrvexEngine_Joint_set_enableCollision();
    Register_OrvexEngine_HingeJoint_INTERNAL_get_motor();
    Register_OrvexEngine_HingeJoint_INTERNAL_set_motor();
    Register_OrvexEngine_HingeJoint_INTERNAL_set_limits();
    Register_OrvexEngine_HingeJoint_get_useMotor();
    Register_OrvexEngine_HingeJoint_set_useMotor();
    Register_OrvexEngine_HingeJoint_set_useLimits();
    Register_OrvexEngine_Collider_get_attachedRigidbody();
    Register_OrvexEngine_Collider_set_isTrigger();
    Register_OrvexEngine_Collider_INTERNAL_get_bounds();
    Register_OrvexEngine_Collider_INTERNAL_CALL_Internal_Raycast();
    Register_OrvexEngine_MeshCollider_get_convex();
    Register_OrvexEngine_MeshCollider_set_convex();
    Register_OrvexEngine_CharacterController_INTERNAL_CALL_Move();
    Register_OrvexEngine_CharacterController_INTERNAL_get_velocity();
    Register_OrvexEngine_CharacterController_get_radius();
    Register_OrvexEngine_CharacterController_get_height();
    Register_OrvexEngine_CharacterController_INTERNAL_get_center();
    Register_OrvexEngine_CharacterController_get_slopeLimit();
    Register_OrvexEngine_CharacterController_get_stepOffset();
    Register_OrvexEngine_ConfigurableJoint_set_xMotion();
    Register_OrvexEngine_ConfigurableJoint_set_yMotion();
    Register_OrvexEngine_ConfigurableJoint_set_zMotion();
    Register_OrvexEngine_ConfigurableJoint_set_angularXMotion();
    Register_OrvexEngine_ConfigurableJoint_set_angularYMotion();
    Register_OrvexEngine_ConfigurableJoint_set_angularZMotion();
    Register_OrvexEngine_ConfigurableJoint_INTERNAL_set_linearLimitSpring();
    Register_OrvexEngine_ConfigurableJoint_INTERNAL_set_linearLimit();
    // Physics2D and Collider2D are called after the three-dimensional joints, although they are
    // defined between Collider and MeshCollider.
    Register_OrvexEngine_Physics2D_INTERNAL_CALL_Internal_Raycast();
    Register_OrvexEngine_Physics2D_INTERNAL_CALL_RaycastAll();
    Register_OrvexEngine_Collider2D_get_attachedRigidbody();
    Register_OrvexEngine_ParticleEmitter_get_emit();
    Register_OrvexEngine_ParticleEmitter_set_emit();
    Register_OrvexEngine_LineRenderer_INTERNAL_CALL_SetVertexCount();
    Register_OrvexEngine_LineRenderer_INTERNAL_CALL_SetPosition();
    // Start of the Camera calls, the longest unbroken run for one class in this part of the list.
    Register_OrvexEngine_Camera_get_fieldOfView();
    Register_OrvexEngine_Camera_set_fieldOfView();
    Register_OrvexEngine_Camera_get_nearClipPlane();
    Register_OrvexEngine_Camera_set_nearClipPlane();
    Register_OrvexEngine_Camera_get_farClipPlane();
    Register_OrvexEngine_Camera_set_farClipPlane();
    Register_OrvexEngine_Camera_set_renderingPath();
    Register_OrvexEngine_Camera_get_orthographicSize();
    Register_OrvexEngine_Camera_set_orthographicSize();
    Register_OrvexEngine_Camera_get_orthographic();
    Register_OrvexEngine_Camera_set_orthographic();
    Register_OrvexEngine_Camera_get_depth();
    Register_OrvexEngine_Camera_get_aspect();
    Register_OrvexEngine_Camera_set_aspect();
    Register_OrvexEngine_Camera_get_cullingMask();
    Register_OrvexEngine_Camera_set_cullingMask();
    Register_OrvexEngine_Camera_get_eventMask();
    Register_OrvexEngine_Camera_INTERNAL_get_backgroundColor();
    Register_OrvexEngine_Camera_INTERNAL_set_backgroundColor();
    Register_OrvexEngine_Camera_get_clearFlags();
    Register_OrvexEngine_Camera_set_clearFlags();
    Register_OrvexEngine_Camera_get_depthTextureMode();
    Register_OrvexEngine_Camera_set_depthTextureMode();
    Register_OrvexEngine_Camera_INTERNAL_get_pixelRect();
    Register_OrvexEngine_Camera_get_pixelWidth();
    Register_OrvexEngine_Camera_get_pixelHeight();
    Register_OrvexEngine_Camera_get_targetTexture();
    Register_OrvexEngine_Camera_set_targetTexture();
    Register_OrvexEngine_Camera_INTERNAL_get_worldToCameraMatrix();
    Register_OrvexEngine_Camera_INTERNAL_set_worldToCameraMatrix();
    Register_OrvexEngine_Camera_INTERNAL_get_projectionMatrix();
    Register_OrvexEngine_Camera_INTERNAL_set_projectionMatrix();
    Register_OrvexEngine_Camera_INTERNAL_CALL_ScreenToViewportPoint();
    Register_OrvexEngine_Camera_INTERNAL_CALL_ViewportPointToRay();
    Register_OrvexEngine_Camera_INTERNAL_CALL_ScreenPointToRay();
    Register_OrvexEngine_Camera_get_main();
    Register_OrvexEngine_Camera_get_current();
    Register_OrvexEngine_Camera_get_allCamerasCount();
    Register_OrvexEngine_Camera_GetAllCameras();
    Register_OrvexEngine_Camera_Render();
    Register_OrvexEngine_Camera_INTERNAL_CALL_RaycastTry();
    Register_OrvexEngine_Camera_INTERNAL_CALL_RaycastTry2D();
    Register_OrvexEngine_Camera_INTERNAL_CALL_CalculateObliqueMatrix();
    Register_OrvexEngine_MeshFilter_get_mesh();
    Register_OrvexEngine_Mesh_Internal_Create();
    Register_OrvexEngine_Mesh_Clear();
    Register_OrvexEngine_Mesh_get_vertices();
    Register_OrvexEngine_Mesh_set_vertices();
    Register_OrvexEngine_Mesh_SetVerticesInternal();
    Register_OrvexEngine_Mesh_get_normals();
    Register_OrvexEngine_Mesh_set_normals();
    Register_OrvexEngine_Mesh_SetNormalsInternal();
    Register_OrvexEngine_Mesh_get_tangents();
    Register_OrvexEngine_Mesh_SetTangentsInternal();
    Register_OrvexEngine_Mesh_get_uv();
    Register_OrvexEngine_Mesh_get_uv2();
    Register_OrvexEngine_Mesh_ExtractListData();
    Register_OrvexEngine_Mesh_SetUVsInternal();
    Register_OrvexEngine_Mesh_INTERNAL_get_bounds();
    Register_OrvexEngine_Mesh_get_colors32();
    Register_OrvexEngine_Mesh_SetColors32Internal();
    Register_OrvexEngine_Mesh_RecalculateBounds();
    Register_OrvexEngine_Mesh_SetTrianglesInternal();
    Register_OrvexEngine_Mesh_GetIndices();
    Register_OrvexEngine_Renderer_get_enabled();
    Register_OrvexEngine_Renderer_set_enabled();
    Register_OrvexEngine_Renderer_get_material();
    Register_OrvexEngine_Renderer_get_sharedMaterial();
    Register_OrvexEngine_Renderer_get_sortingLayerID();
    Register_OrvexEngine_Renderer_get_sortingOrder();
    Register_OrvexEngine_RenderSettings_get_fog();
    Register_OrvexEngine_RenderSettings_set_fog();
    Register_OrvexEngine_RenderSettings_INTERNAL_get_fogColor();
    Register_OrvexEngine_RenderSettings_INTERNAL_set_fogColor();
    Register_OrvexEngine_RenderSettings_get_fogDensity();
    Register_OrvexEngine_RenderSettings_set_fogDensity();
    Register_OrvexEngine_RenderSettings_get_skybox();
    Register_OrvexEngine_Skybox_get_material();
    Register_OrvexEngine_Skybox_set_material();
    Register_OrvexEngine_QualitySettings_get_pixelLightCount();
    Register_OrvexEngine_QualitySettings_set_pixelLightCount();
    Register_OrvexEngine_QualitySettings_get_activeColorSpace();
    Register_OrvexEngine_Screen_get_width();
    Register_OrvexEngine_Screen_get_height();
    Register_OrvexEngine_Screen_get_dpi();
    Register_OrvexEngine_GL_get_invertCulling();
    Register_OrvexEngine_GL_set_invertCulling();
    Register_OrvexEngine_SortingLayer_GetLayerValueFromID();
    Register_OrvexEngine_Shader_EnableKeyword();
    Register_OrvexEngine_Shader_DisableKeyword();
    Register_OrvexEngine_Shader_set_maximumLOD();
    Register_OrvexEngine_Shader_PropertyToID();
    // Called after PropertyToID, whereas its definition comes directly after DisableKeyword.
    Register_OrvexEngine_Shader_IsKeywordEnabled();
    Register_OrvexEngine_Material_get_shader();
    Register_OrvexEngine_Material_INTERNAL_CALL_SetColor();
    Register_OrvexEngine_Material_INTERNAL_CALL_GetColor();
    Register_OrvexEngine_Material_SetTexture();
    Register_OrvexEngine_Material_GetTexture();
    Register_OrvexEngine_Material_INTERNAL_CALL_SetTextureOffset();
    Register_OrvexEngine_Material_SetFloat();
    Register_OrvexEngine_Material_GetFloat();
    Register_OrvexEngine_Material_HasProperty();
    Register_OrvexEngine_Material_GetTag();
    Register_OrvexEngine_Material_Internal_CreateWithMaterial();
    Register_OrvexEngine_Material_EnableKeyword();
    Register_OrvexEngine_Material_DisableKeyword();
    Register_OrvexEngine_Resources_Load();
    // The rest of Sprite, apart from the Create call made much earlier.
    Register_OrvexEngine_Sprite_INTERNAL_get_rect();
    Register_OrvexEngine_Sprite_get_pixelsPerUnit();
    Register_OrvexEngine_Sprite_get_texture();
    Register_OrvexEngine_Sprite_INTERNAL_get_textureRect();
    Register_OrvexEngine_Sprite_INTERNAL_get_border();
    Register_OrvexEngine_Sprites_DataUtility_INTERNAL_CALL_GetInnerUV();
    Register_OrvexEngine_Sprites_DataUtility_INTERNAL_CALL_GetOuterUV();
    Register_OrvexEngine_Sprites_DataUtility_INTERNAL_CALL_GetPadding();
    Register_OrvexEngine_Sprites_DataUtility_Internal_GetMinSize();
    Register_OrvexEngine_RectOffset_Init();
    Register_OrvexEngine_RectOffset_Cleanup();
    Register_OrvexEngine_RectOffset_get_left();
    Register_OrvexEngine_RectOffset_set_left();
    Register_OrvexEngine_RectOffset_get_right();
    Register_OrvexEngine_RectOffset_set_right();
    Register_OrvexEngine_RectOffset_get_top();
    Register_OrvexEngine_RectOffset_set_top();
    Register_OrvexEngine_RectOffset_get_bottom();
    Register_OrvexEngine_RectOffset_set_bottom();
    Register_OrvexEngine_RectOffset_get_horizontal();
    Register_OrvexEngine_RectOffset_get_vertical();
    // The three stream functions are called before Canvas, although they are defined at the end of
    // the CanvasRenderer group. The other CanvasRenderer calls begin after CanvasGroup.
    Register_OrvexEngine_CanvasRenderer_SplitUIVertexStreamsInternal();
    Register_OrvexEngine_CanvasRenderer_SplitIndiciesStreamsInternal();
    Register_OrvexEngine_CanvasRenderer_CreateUIVertexStreamInternal();
    Register_OrvexEngine_Canvas_get_renderMode();
    Register_OrvexEngine_Canvas_get_isRootCanvas();
    Register_OrvexEngine_Canvas_get_worldCamera();
    Register_OrvexEngine_Canvas_get_scaleFactor();
    Register_OrvexEngine_Canvas_set_scaleFactor();
    Register_OrvexEngine_Canvas_get_referencePixelsPerUnit();
    Register_OrvexEngine_Canvas_set_referencePixelsPerUnit();
    Register_OrvexEngine_Canvas_get_pixelPerfect();
    Register_OrvexEngine_Canvas_get_renderOrder();
    Register_OrvexEngine_Canvas_get_overrideSorting();
    Register_OrvexEngine_Canvas_set_overrideSorting();
    Register_OrvexEngine_Canvas_get_sortingOrder();
    Register_OrvexEngine_Canvas_set_sortingOrder();
    Register_OrvexEngine_Canvas_get_sortingLayerID();
    Register_OrvexEngine_Canvas_set_sortingLayerID();
    Register_OrvexEngine_Canvas_GetDefaultCanvasMaterial();
    Register_OrvexEngine_CanvasGroup_get_alpha();
    Register_OrvexEngine_CanvasGroup_set_alpha();
    Register_OrvexEngine_CanvasGroup_get_interactable();
    Register_OrvexEngine_CanvasGroup_get_blocksRaycasts();
    Register_OrvexEngine_CanvasGroup_get_ignoreParentGroups();
    Register_OrvexEngine_CanvasRenderer_INTERNAL_CALL_SetColor();
    Register_OrvexEngine_CanvasRenderer_INTERNAL_CALL_GetColor();
    Register_OrvexEngine_CanvasRenderer_INTERNAL_CALL_EnableRectClipping();
    // The clipping calls for MaskAwareGraphic and Graphic are placed directly after
    // EnableRectClipping, in the middle of CanvasRenderer. Their definitions come after hasMoved.
    Register_OrvexEngine_UI_MaskAwareGraphic_INTERNAL_CALL_CullToClipRect();
    Register_OrvexEngine_UI_MaskAwareGraphic_INTERNAL_CALL_SetClipRectsAndCull();
    Register_OrvexEngine_UI_Graphic_INTERNAL_CALL_QuadContainsScreenPoint();
    Register_OrvexEngine_CanvasRenderer_DisableRectClipping();
    Register_OrvexEngine_CanvasRenderer_set_hasPopInstruction();
    Register_OrvexEngine_CanvasRenderer_get_materialCount();
    Register_OrvexEngine_CanvasRenderer_set_materialCount();
    Register_OrvexEngine_CanvasRenderer_SetMaterial();
    Register_OrvexEngine_CanvasRenderer_set_popMaterialCount();
    Register_OrvexEngine_CanvasRenderer_SetPopMaterial();
    Register_OrvexEngine_CanvasRenderer_SetTexture();
    Register_OrvexEngine_CanvasRenderer_SetMesh();
    Register_OrvexEngine_CanvasRenderer_Clear();
    Register_OrvexEngine_CanvasRenderer_get_cull();
    Register_OrvexEngine_CanvasRenderer_set_cull();
    Register_OrvexEngine_CanvasRenderer_get_absoluteDepth();
    Register_OrvexEngine_CanvasRenderer_get_hasMoved();
    Register_OrvexEngine_RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint();
    Register_OrvexEngine_RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint();
    Register_OrvexEngine_RectTransformUtility_INTERNAL_CALL_PixelAdjustRect();
    // The immediate-mode GUI groups begin here, from Event to GUIUtility, in the order in which
    // they are defined.
    Register_OrvexEngine_Event_Init();
    Register_OrvexEngine_Event_Cleanup();
    Register_OrvexEngine_Event_get_rawType();
    Register_OrvexEngine_Event_get_type();
    Register_OrvexEngine_Event_Internal_GetMousePosition();
    Register_OrvexEngine_Event_get_modifiers();
    Register_OrvexEngine_Event_get_character();
    Register_OrvexEngine_Event_get_commandName();
    Register_OrvexEngine_Event_get_keyCode();
    Register_OrvexEngine_Event_Internal_SetNativeEvent();
    Register_OrvexEngine_Event_set_displayIndex();
    Register_OrvexEngine_Event_PopEvent();
    Register_OrvexEngine_GUI_set_changed();
    Register_OrvexEngine_GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect();
    Register_OrvexEngine_GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow();
    Register_OrvexEngine_GUISettings_Internal_GetCursorFlashSpeed();
    Register_OrvexEngine_GUIStyleState_Init();
    Register_OrvexEngine_GUIStyleState_Cleanup();
    Register_OrvexEngine_GUIStyleState_GetBackgroundInternalFromDeserialization();
    Register_OrvexEngine_GUIStyleState_GetBackgroundInternal();
    Register_OrvexEngine_GUIStyleState_INTERNAL_set_textColor();
    // The GUIStyle calls run down to Internal_CalcMinMaxWidth. Getter and setter are called in
    // pairs, so a property with only one line in this run deserves a second look.
    Register_OrvexEngine_GUIStyle_Init();
    Register_OrvexEngine_GUIStyle_InitCopy();
    Register_OrvexEngine_GUIStyle_Cleanup();
    Register_OrvexEngine_GUIStyle_get_name();
    Register_OrvexEngine_GUIStyle_set_name();
    Register_OrvexEngine_GUIStyle_GetStyleStatePtr();
    Register_OrvexEngine_GUIStyle_AssignStyleState();
    Register_OrvexEngine_GUIStyle_GetRectOffsetPtr();
    Register_OrvexEngine_GUIStyle_AssignRectOffset();
    Register_OrvexEngine_GUIStyle_get_imagePosition();
    Register_OrvexEngine_GUIStyle_set_imagePosition();
    Register_OrvexEngine_GUIStyle_get_alignment();
    Register_OrvexEngine_GUIStyle_set_alignment();
    Register_OrvexEngine_GUIStyle_get_wordWrap();
    Register_OrvexEngine_GUIStyle_set_wordWrap();
    Register_OrvexEngine_GUIStyle_get_clipping();
    Register_OrvexEngine_GUIStyle_set_clipping();
    Register_OrvexEngine_GUIStyle_INTERNAL_get_contentOffset();
    Register_OrvexEngine_GUIStyle_INTERNAL_set_contentOffset();
    Register_OrvexEngine_GUIStyle_INTERNAL_get_Internal_clipOffset();
    Register_OrvexEngine_GUIStyle_INTERNAL_set_Internal_clipOffset();
    Register_OrvexEngine_GUIStyle_get_fixedWidth();
    Register_OrvexEngine_GUIStyle_set_fixedWidth();
    Register_OrvexEngine_GUIStyle_get_fixedHeight();
    Register_OrvexEngine_GUIStyle_set_fixedHeight();
    Register_OrvexEngine_GUIStyle_get_stretchWidth();
    Register_OrvexEngine_GUIStyle_set_stretchWidth();
    Register_OrvexEngine_GUIStyle_get_stretchHeight();
    Register_OrvexEngine_GUIStyle_set_stretchHeight();
    Register_OrvexEngine_GUIStyle_get_fontSize();
    Register_OrvexEngine_GUIStyle_set_fontSize();
    Register_OrvexEngine_GUIStyle_get_fontStyle();
    Register_OrvexEngine_GUIStyle_set_fontStyle();
    Register_OrvexEngine_GUIStyle_get_richText();
    Register_OrvexEngine_GUIStyle_set_richText();
    Register_OrvexEngine_GUIStyle_Internal_GetLineHeight();
    Register_OrvexEngine_GUIStyle_SetFontInternal();
    Register_OrvexEngine_GUIStyle_GetFontInternalDuringLoadingThread();
    Register_OrvexEngine_GUIStyle_GetFontInternal();
    Register_OrvexEngine_GUIStyle_Internal_Draw();
    Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_Draw2();
    Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel();
    Register_OrvexEngine_GUIStyle_Internal_GetCursorFlashOffset();
    Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_DrawCursor();
    Register_OrvexEngine_GUIStyle_Internal_DrawWithTextSelection();
    Register_OrvexEngine_GUIStyle_SetDefaultFont();
    Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition();
    Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex();
    Register_OrvexEngine_GUIStyle_Internal_GetNumCharactersThatFitWithinWidth();
    Register_OrvexEngine_GUIStyle_Internal_CalcSize();
    Register_OrvexEngine_GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints();
    Register_OrvexEngine_GUIStyle_Internal_CalcHeight();
    Register_OrvexEngine_GUIStyle_Internal_CalcMinMaxWidth();
    Register_OrvexEngine_GUIUtility_Internal_GetPixelsPerPoint();
    Register_OrvexEngine_GUIUtility_Internal_GetHotControl();
    Register_OrvexEngine_GUIUtility_get_keyboardControl();
    Register_OrvexEngine_GUIUtility_get_systemCopyBuffer();
    Register_OrvexEngine_GUIUtility_set_systemCopyBuffer();
    Register_OrvexEngine_GUIUtility_Internal_GetDefaultSkin();
    Register_OrvexEngine_GUIUtility_Internal_ExitGUI();
    Register_OrvexEngine_GUIUtility_Internal_GetGUIDepth();
    // The first call that goes through RegisterGameCenterInternalCall. According to the header the
    // scripting domain is captured there, so the domain has to exist before this list is run.
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticate();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Authenticated();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserName();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserID();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_Underage();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_UserImage();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadFriends();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievementDescriptions();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadAchievements();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportProgress();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ReportScore();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadScores();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowAchievementsUI();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowLeaderboardUI();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_LoadUsers();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ResetAllAchievements();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowDefaultAchievementBanner();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GameCenterPlatform_Internal_ShowSpecificLeaderboardUI();
    // The leaderboard calls follow the platform ones and use the same registration function.
    Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScores();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Internal_LoadScoresWithUsers();
    Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Loading();
    // Last registrar. The list has no terminator and no count, so a new call can be added after
    // this one or within its own group.
    Register_OrvexEngine_SocialPlatforms_GameCenter_GcLeaderboard_Dispose();
}
