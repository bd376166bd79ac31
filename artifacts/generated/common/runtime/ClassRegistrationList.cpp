// Class list. Format: one declaration block and one line per class, in any order (the
// passes walk the entries by class ID):
//   void RegisterClass_<Class>();  [void InitializeClass_<Class>(); ...]
//   RegisterClassCallbacks(ClassID(<Class>), RegisterClass_<Class>, <init or nullptr>,
//                          <post-init or nullptr>, <clean-up or nullptr>);
// Object (class 0) has no line: the first class whose base chain reaches it registers it.
#include "artifacts/generated/common/runtime/RegistrationLists.h"

#include "Runtime/Objects/ClassRegistration.h"

// Records, for each engine class built into the player, which functions register it, initialize
// it, post-initialize it and clean it up. The declarations come first, and
// RunClassRegistrationList then passes their addresses to RegisterClassCallbacks, one call per
// class. None of the listed functions is called here; only their addresses are handed over, and
// the passes named in the header call them later. A class therefore needs both halves to take
// part: a row without its declarations does not compile, while declarations without a row compile
// and leave the class out with no message.
void RegisterClass_EditorExtension();
void RegisterClass_GameObject();
// The optional stages are plain functions taking and returning nothing, exactly like the register
// function. Since the types match, the compiler cannot tell one stage from another, and only the
// argument position in the row decides when a function is used.
void InitializeClass_GameObject();
void CleanupClass_GameObject();
void RegisterClass_Component();
void RegisterClass_Transform();
void RegisterClass_RectTransform();
void InitializeClass_RectTransform();
void CleanupClass_RectTransform();
void RegisterClass_Behaviour();
void InitializeClass_Behaviour();
void CleanupClass_Behaviour();
void RegisterClass_NamedObject();
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_LevelGameManager();
void RegisterClass_TagManager();
void RegisterClass_NavMeshAgent();
// NavMeshAgent declares an initializer and no clean-up, so its row ends in nullptr. A block lists
// just the stages its class has, and the row must fill the other slots with nullptr.
void InitializeClass_NavMeshAgent();
void RegisterClass_NavMeshAreas();
void RegisterClass_NavMeshData();
void RegisterClass_NavMeshSettings();
void InitializeClass_NavMeshSettings();
void CleanupClass_NavMeshSettings();
void RegisterClass_DelayedCallManager();
void RegisterClass_MonoBehaviour();
void InitializeClass_MonoBehaviour();
void CleanupClass_MonoBehaviour();
void RegisterClass_PreloadData();
void RegisterClass_AssetBundle();
void RegisterClass_ResourceManager();
void RegisterClass_TextAsset();
void RegisterClass_Shader();
void RegisterClass_ScriptMapper();
void RegisterClass_Mesh();
void RegisterClass_Texture();
void InitializeClass_Texture();
void CleanupClass_Texture();
void RegisterClass_Texture2D();
void RegisterClass_ProceduralTexture();
void RegisterClass_RenderTexture();
void InitializeClass_RenderTexture();
void CleanupClass_RenderTexture();
void RegisterClass_Cubemap();
void RegisterClass_Texture3D();
void RegisterClass_Sprite();
void RegisterClass_Font();
void InitializeClass_Font();
void CleanupClass_Font();
void RegisterClass_Motion();
void RegisterClass_AnimationClip();
void InitializeClass_AnimationClip();
void CleanupClass_AnimationClip();
void RegisterClass_Animation();
void InitializeClass_Animation();
void CleanupClass_Animation();
void RegisterClass_Avatar();
void InitializeClass_Avatar();
void RegisterClass_RuntimeAnimatorController();
void RegisterClass_AnimatorController();
void InitializeClass_AnimatorController();
void CleanupClass_AnimatorController();
// These two belong to Sprite, whose register function is declared further up beside Font.
// Declaration order has no effect, but look in both places before deciding that Sprite has no
// initialize or clean-up stage.
void InitializeClass_Sprite();
void CleanupClass_Sprite();
void RegisterClass_MonoScript();
void RegisterClass_MonoManager();
void RegisterClass_RuntimeInitializeOnLoadManager();
void InitializeClass_RuntimeInitializeOnLoadManager();
void CleanupClass_RuntimeInitializeOnLoadManager();
void RegisterClass_BuildSettings();
void RegisterClass_PlayerSettings();
void InitializeClass_PlayerSettings();
// PostInitializeClass functions are declared for three classes: PlayerSettings, RenderSettings and
// Renderer. Every other row passes nullptr in the post-init slot.
void PostInitializeClass_PlayerSettings();
void CleanupClass_PlayerSettings();
void RegisterClass_QualitySettings();
void InitializeClass_QualitySettings();
void CleanupClass_QualitySettings();
void RegisterClass_Camera();
void InitializeClass_Camera();
void CleanupClass_Camera();
void RegisterClass_Light();
void InitializeClass_Light();
void CleanupClass_Light();
void RegisterClass_RenderSettings();
void InitializeClass_RenderSettings();
void PostInitializeClass_RenderSettings();
void CleanupClass_RenderSettings();
void RegisterClass_Skybox();
void RegisterClass_FlareLayer();
void RegisterClass_GUIElement();
void RegisterClass_GUILayer();
void RegisterClass_GUIText();
void InitializeClass_GUILayer();
void CleanupClass_GUILayer();
void RegisterClass_LightProbes();
void RegisterClass_LightmapSettings();
void RegisterClass_GraphicsSettings();
void InitializeClass_GraphicsSettings();
void CleanupClass_GraphicsSettings();
void RegisterClass_InputManager();
void InitializeClass_InputManager();
void CleanupClass_InputManager();
void RegisterClass_TimeManager();
void RegisterClass_AudioManager();
void RegisterClass_SampleClip();
void RegisterClass_AudioClip();
void RegisterClass_AudioBehaviour();
void RegisterClass_AudioSource();
void RegisterClass_AudioListener();
void InitializeClass_AudioListener();
void CleanupClass_AudioListener();
void RegisterClass_DirectorPlayer();
void RegisterClass_Animator();
void InitializeClass_Animator();
void CleanupClass_Animator();
void RegisterClass_Rigidbody();
void InitializeClass_Rigidbody();
void CleanupClass_Rigidbody();
void RegisterClass_PhysicsManager();
void RegisterClass_Physics2DSettings();
void InitializeClass_Physics2DSettings();
void CleanupClass_Physics2DSettings();
void RegisterClass_Collider2D();
void InitializeClass_Collider2D();
// This pair does not follow the InitializeClass_ and CleanupClass_ pattern. It serves the
// PhysicsManager row, so a search for InitializeClass_PhysicsManager finds nothing even though
// that class does have both stages.
void InitializePhysics();
void CleanupPhysics();
void RegisterClass_Collider();
void InitializeClass_Collider();
void CleanupClass_Collider();
void RegisterClass_BoxCollider();
void RegisterClass_SphereCollider();
void RegisterClass_CapsuleCollider();
void RegisterClass_MeshCollider();
void InitializeClass_MeshCollider();
void RegisterClass_Joint();
void RegisterClass_HingeJoint();
void RegisterClass_CharacterController();
void InitializeClass_CharacterController();
void RegisterClass_ConfigurableJoint();
void InitializeClass_ConfigurableJoint();
void CleanupClass_ConfigurableJoint();
void RegisterClass_Material();
// Material has a clean-up function and no initializer, the reverse of classes such as Avatar and
// NavMeshAgent. Its row therefore has two nullptr arguments in the middle, before the clean-up.
void CleanupClass_Material();
void RegisterClass_Renderer();
void InitializeClass_Renderer();
void PostInitializeClass_Renderer();
void CleanupClass_Renderer();
void RegisterClass_MeshFilter();
void InitializeClass_MeshFilter();
void CleanupClass_MeshFilter();
void RegisterClass_MeshRenderer();
void InitializeClass_MeshRenderer();
void CleanupClass_MeshRenderer();
void RegisterClass_ParticleEmitter();
void InitializeClass_ParticleEmitter();
void CleanupClass_ParticleEmitter();
void RegisterClass_EllipsoidParticleEmitter();
void InitializeClass_EllipsoidParticleEmitter();
void CleanupClass_EllipsoidParticleEmitter();
void RegisterClass_ParticleAnimator();
void InitializeClass_ParticleAnimator();
void CleanupClass_ParticleAnimator();
void RegisterClass_ParticleRenderer();
void RegisterClass_SkinnedMeshRenderer();
void InitializeClass_SkinnedMeshRenderer();
void CleanupClass_SkinnedMeshRenderer();
void RegisterClass_LineRenderer();
void InitializeClass_LineRenderer();
void CleanupClass_LineRenderer();
void RegisterClass_SpriteRenderer();
void RegisterClass_CanvasRenderer();
void InitializeClass_CanvasRenderer();
void CleanupClass_CanvasRenderer();
void RegisterClass_Canvas();
void InitializeClass_Canvas();
void CleanupClass_Canvas();
void RegisterClass_CanvasGroup();
void InitializeClass_CanvasGroup();
void CleanupClass_CanvasGroup();
// The SpriteRenderer pair sits after the CanvasGroup block, away from its register function
// declared before CanvasRenderer. Both are used by the SpriteRenderer row below.
void InitializeClass_SpriteRenderer();
void CleanupClass_SpriteRenderer();

// Makes one RegisterClassCallbacks call per class, straight through, with no condition and no
// early exit. The class ID and the register function are given in every row; the last three
// arguments may be nullptr. To add a class, add its declarations above and one row here, and to
// drop a class remove the row first, because the row is what makes the linker need the class's
// functions.
void RunClassRegistrationList()
{
    // Three nullptr arguments mean the class has a register step only. They cannot be left off
    // when reading the row: counting from the register function, they stand for initialize,
    // post-initialize and clean-up.
    RegisterClassCallbacks(ClassID(EditorExtension), RegisterClass_EditorExtension, nullptr, nullptr,
                           nullptr);
    // With an initializer and a clean-up but no post-init, nullptr has to stay between the two.
    // Without that placeholder CleanupClass_GameObject would move into the post-init position, and
    // its type would fit there just as well.
    RegisterClassCallbacks(ClassID(GameObject), RegisterClass_GameObject, InitializeClass_GameObject, nullptr,
                           CleanupClass_GameObject);
    RegisterClassCallbacks(ClassID(Component), RegisterClass_Component, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Transform), RegisterClass_Transform, nullptr, nullptr, nullptr);
    // The ID and the functions are tied together by this row alone. Copying the Transform row and
    // changing only the ID would file Transform's register function under RectTransform and still
    // compile, so change every class name in a copied row.
    RegisterClassCallbacks(ClassID(RectTransform), RegisterClass_RectTransform, InitializeClass_RectTransform, nullptr,
                           CleanupClass_RectTransform);
    RegisterClassCallbacks(ClassID(Behaviour), RegisterClass_Behaviour, InitializeClass_Behaviour, nullptr,
                           CleanupClass_Behaviour);
    RegisterClassCallbacks(ClassID(NamedObject), RegisterClass_NamedObject, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(GameManager), RegisterClass_GameManager, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(GlobalGameManager), RegisterClass_GlobalGameManager, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(LevelGameManager), RegisterClass_LevelGameManager, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(TagManager), RegisterClass_TagManager, nullptr, nullptr, nullptr);
    // An initializer with no clean-up: the last two arguments are both nullptr. Avatar,
    // Collider2D, MeshCollider and CharacterController have the same shape.
    RegisterClassCallbacks(ClassID(NavMeshAgent), RegisterClass_NavMeshAgent, InitializeClass_NavMeshAgent, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(NavMeshAreas), RegisterClass_NavMeshAreas, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(NavMeshData), RegisterClass_NavMeshData, nullptr, nullptr, nullptr);
    // NavMeshSettings has initialize and clean-up stages, while NavMeshAreas and NavMeshData just
    // above have neither. Related classes do not share callbacks, so each row has to be read by
    // itself.
    RegisterClassCallbacks(ClassID(NavMeshSettings), RegisterClass_NavMeshSettings, InitializeClass_NavMeshSettings,
                           nullptr, CleanupClass_NavMeshSettings);
    RegisterClassCallbacks(ClassID(DelayedCallManager), RegisterClass_DelayedCallManager, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(MonoBehaviour), RegisterClass_MonoBehaviour, InitializeClass_MonoBehaviour, nullptr,
                           CleanupClass_MonoBehaviour);
    RegisterClassCallbacks(ClassID(TextAsset), RegisterClass_TextAsset, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Shader), RegisterClass_Shader, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ScriptMapper), RegisterClass_ScriptMapper, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Mesh), RegisterClass_Mesh, nullptr, nullptr, nullptr);
    // The initialize and clean-up functions given here are for Texture itself. Texture2D, Cubemap
    // and Texture3D pass nullptr for all three optional stages, whereas RenderTexture supplies a
    // pair of its own.
    RegisterClassCallbacks(ClassID(Texture), RegisterClass_Texture, InitializeClass_Texture, nullptr,
                           CleanupClass_Texture);
    RegisterClassCallbacks(ClassID(Texture2D), RegisterClass_Texture2D, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ProceduralTexture), RegisterClass_ProceduralTexture, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(RenderTexture), RegisterClass_RenderTexture, InitializeClass_RenderTexture, nullptr,
                           CleanupClass_RenderTexture);
    RegisterClassCallbacks(ClassID(Cubemap), RegisterClass_Cubemap, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Texture3D), RegisterClass_Texture3D, nullptr, nullptr, nullptr);
    // Uses the initialize and clean-up functions that are declared apart from
    // RegisterClass_Sprite, after the AnimatorController block.
    RegisterClassCallbacks(ClassID(Sprite), RegisterClass_Sprite, InitializeClass_Sprite, nullptr, CleanupClass_Sprite);
    RegisterClassCallbacks(ClassID(Font), RegisterClass_Font, InitializeClass_Font, nullptr, CleanupClass_Font);
    RegisterClassCallbacks(ClassID(Motion), RegisterClass_Motion, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AnimationClip), RegisterClass_AnimationClip, InitializeClass_AnimationClip, nullptr,
                           CleanupClass_AnimationClip);
    RegisterClassCallbacks(ClassID(Animation), RegisterClass_Animation, InitializeClass_Animation, nullptr,
                           CleanupClass_Animation);
    // Avatar is initialized but has nothing to clean up, so nullptr fills both the post-init and
    // the clean-up slot.
    RegisterClassCallbacks(ClassID(Avatar), RegisterClass_Avatar, InitializeClass_Avatar, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(RuntimeAnimatorController), RegisterClass_RuntimeAnimatorController, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AnimatorController), RegisterClass_AnimatorController,
                           InitializeClass_AnimatorController, nullptr, CleanupClass_AnimatorController);
    RegisterClassCallbacks(ClassID(MonoScript), RegisterClass_MonoScript, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(MonoManager), RegisterClass_MonoManager, nullptr, nullptr, nullptr);
    // The long names spread this row over three lines, but it has the usual five arguments: ID,
    // register, initialize, nullptr for post-init, clean-up.
    RegisterClassCallbacks(ClassID(RuntimeInitializeOnLoadManager), RegisterClass_RuntimeInitializeOnLoadManager,
                           InitializeClass_RuntimeInitializeOnLoadManager, nullptr,
                           CleanupClass_RuntimeInitializeOnLoadManager);
    RegisterClassCallbacks(ClassID(BuildSettings), RegisterClass_BuildSettings, nullptr, nullptr, nullptr);
    // One of the three rows with all four callbacks. The order is register, initialize,
    // post-initialize, clean-up, and swapping the second and third would compile without a warning
    // about types.
    RegisterClassCallbacks(ClassID(PlayerSettings), RegisterClass_PlayerSettings, InitializeClass_PlayerSettings,
                           PostInitializeClass_PlayerSettings, CleanupClass_PlayerSettings);
    RegisterClassCallbacks(ClassID(QualitySettings), RegisterClass_QualitySettings, InitializeClass_QualitySettings,
                           nullptr, CleanupClass_QualitySettings);
    RegisterClassCallbacks(ClassID(Camera), RegisterClass_Camera, InitializeClass_Camera, nullptr,
                           CleanupClass_Camera);
    RegisterClassCallbacks(ClassID(Light), RegisterClass_Light, InitializeClass_Light, nullptr, CleanupClass_Light);
    // RenderSettings also fills the post-init slot. Anything added to its post-init step stays
    // separate from InitializeClass_RenderSettings, because the two are passed as different
    // stages.
    RegisterClassCallbacks(ClassID(RenderSettings), RegisterClass_RenderSettings, InitializeClass_RenderSettings,
                           PostInitializeClass_RenderSettings, CleanupClass_RenderSettings);
    RegisterClassCallbacks(ClassID(Skybox), RegisterClass_Skybox, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(FlareLayer), RegisterClass_FlareLayer, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(GUIElement), RegisterClass_GUIElement, nullptr, nullptr, nullptr);
    // GUILayer carries callbacks, while GUIElement before it and GUIText after it are
    // register-only.
    RegisterClassCallbacks(ClassID(GUILayer), RegisterClass_GUILayer, InitializeClass_GUILayer, nullptr,
                           CleanupClass_GUILayer);
    RegisterClassCallbacks(ClassID(GUIText), RegisterClass_GUIText, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(LightProbes), RegisterClass_LightProbes, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(LightmapSettings), RegisterClass_LightmapSettings, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(GraphicsSettings), RegisterClass_GraphicsSettings, InitializeClass_GraphicsSettings,
                           nullptr, CleanupClass_GraphicsSettings);
    RegisterClassCallbacks(ClassID(InputManager), RegisterClass_InputManager, InitializeClass_InputManager, nullptr,
                           CleanupClass_InputManager);
    RegisterClassCallbacks(ClassID(TimeManager), RegisterClass_TimeManager, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioManager), RegisterClass_AudioManager, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SampleClip), RegisterClass_SampleClip, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioClip), RegisterClass_AudioClip, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioBehaviour), RegisterClass_AudioBehaviour, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioSource), RegisterClass_AudioSource, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioListener), RegisterClass_AudioListener, InitializeClass_AudioListener, nullptr,
                           CleanupClass_AudioListener);
    RegisterClassCallbacks(ClassID(Rigidbody), RegisterClass_Rigidbody, InitializeClass_Rigidbody, nullptr,
                           CleanupClass_Rigidbody);
    // The three-dimensional physics start-up and shut-down hang on this row: InitializePhysics and
    // CleanupPhysics are passed as the stages of PhysicsManager. Removing the class from the list
    // would also remove the only use of those two functions here.
    RegisterClassCallbacks(ClassID(PhysicsManager), RegisterClass_PhysicsManager, InitializePhysics, nullptr,
                           CleanupPhysics);
    RegisterClassCallbacks(ClassID(Collider), RegisterClass_Collider, InitializeClass_Collider, nullptr,
                           CleanupClass_Collider);
    // Two-dimensional physics is listed under its own settings class with conventionally named
    // callbacks, independent of the InitializePhysics pair used by PhysicsManager.
    RegisterClassCallbacks(ClassID(Physics2DSettings), RegisterClass_Physics2DSettings,
                           InitializeClass_Physics2DSettings, nullptr, CleanupClass_Physics2DSettings);
    // Collider2D has no clean-up, although Collider has one. The two classes are registered
    // separately and share no callback.
    RegisterClassCallbacks(ClassID(Collider2D), RegisterClass_Collider2D, InitializeClass_Collider2D, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(BoxCollider), RegisterClass_BoxCollider, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SphereCollider), RegisterClass_SphereCollider, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(CapsuleCollider), RegisterClass_CapsuleCollider, nullptr, nullptr, nullptr);
    // MeshCollider adds an initializer of its own. The box, sphere and capsule rows before it pass
    // nullptr for every optional stage.
    RegisterClassCallbacks(ClassID(MeshCollider), RegisterClass_MeshCollider, InitializeClass_MeshCollider, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(Joint), RegisterClass_Joint, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(HingeJoint), RegisterClass_HingeJoint, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(CharacterController), RegisterClass_CharacterController,
                           InitializeClass_CharacterController, nullptr, nullptr);
    // ConfigurableJoint is the joint row with initialize and clean-up functions; Joint and
    // HingeJoint have a register function alone.
    RegisterClassCallbacks(ClassID(ConfigurableJoint), RegisterClass_ConfigurableJoint,
                           InitializeClass_ConfigurableJoint, nullptr, CleanupClass_ConfigurableJoint);
    // PreloadData, AssetBundle and ResourceManager are declared much earlier, next to
    // MonoBehaviour. The header allows any row order, so the two sequences need not be kept in
    // step.
    RegisterClassCallbacks(ClassID(PreloadData), RegisterClass_PreloadData, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AssetBundle), RegisterClass_AssetBundle, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(ResourceManager), RegisterClass_ResourceManager, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(DirectorPlayer), RegisterClass_DirectorPlayer, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Animator), RegisterClass_Animator, InitializeClass_Animator, nullptr,
                           CleanupClass_Animator);
    // Clean-up without an initializer: both middle slots are nullptr. Putting
    // CleanupClass_Material directly after the register function would make it the initializer.
    RegisterClassCallbacks(ClassID(Material), RegisterClass_Material, nullptr, nullptr, CleanupClass_Material);
    // Renderer fills every slot. The renderer classes listed below it, such as MeshRenderer and
    // LineRenderer, pass nullptr for post-init, so the post-init step is given once, here.
    RegisterClassCallbacks(ClassID(Renderer), RegisterClass_Renderer, InitializeClass_Renderer,
                           PostInitializeClass_Renderer, CleanupClass_Renderer);
    RegisterClassCallbacks(ClassID(MeshFilter), RegisterClass_MeshFilter, InitializeClass_MeshFilter, nullptr,
                           CleanupClass_MeshFilter);
    RegisterClassCallbacks(ClassID(MeshRenderer), RegisterClass_MeshRenderer, InitializeClass_MeshRenderer, nullptr,
                           CleanupClass_MeshRenderer);
    RegisterClassCallbacks(ClassID(ParticleEmitter), RegisterClass_ParticleEmitter, InitializeClass_ParticleEmitter,
                           nullptr, CleanupClass_ParticleEmitter);
    RegisterClassCallbacks(ClassID(EllipsoidParticleEmitter), RegisterClass_EllipsoidParticleEmitter,
                           InitializeClass_EllipsoidParticleEmitter, nullptr, CleanupClass_EllipsoidParticleEmitter);
    RegisterClassCallbacks(ClassID(ParticleAnimator), RegisterClass_ParticleAnimator, InitializeClass_ParticleAnimator,
                           nullptr, CleanupClass_ParticleAnimator);
    // Unlike the other particle rows, ParticleRenderer has no optional stage.
    RegisterClassCallbacks(ClassID(ParticleRenderer), RegisterClass_ParticleRenderer, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SkinnedMeshRenderer), RegisterClass_SkinnedMeshRenderer,
                           InitializeClass_SkinnedMeshRenderer, nullptr, CleanupClass_SkinnedMeshRenderer);
    RegisterClassCallbacks(ClassID(LineRenderer), RegisterClass_LineRenderer, InitializeClass_LineRenderer, nullptr,
                           CleanupClass_LineRenderer);
    // Takes the callbacks declared after the CanvasGroup block. SpriteRenderer and Sprite are
    // different rows with different pairs, so keep the two similar names apart when editing.
    RegisterClassCallbacks(ClassID(SpriteRenderer), RegisterClass_SpriteRenderer, InitializeClass_SpriteRenderer,
                           nullptr, CleanupClass_SpriteRenderer);
    RegisterClassCallbacks(ClassID(CanvasRenderer), RegisterClass_CanvasRenderer, InitializeClass_CanvasRenderer,
                           nullptr, CleanupClass_CanvasRenderer);
    RegisterClassCallbacks(ClassID(Canvas), RegisterClass_Canvas, InitializeClass_Canvas, nullptr, CleanupClass_Canvas);
    // The last row ends the list with no terminator or count to update, so a new class can be
    // added after it or anywhere above.
    RegisterClassCallbacks(ClassID(CanvasGroup), RegisterClass_CanvasGroup, InitializeClass_CanvasGroup, nullptr,
                           CleanupClass_CanvasGroup);
}
