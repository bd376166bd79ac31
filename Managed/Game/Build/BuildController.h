#pragma once
// BuildController: the sandbox screen. It owns the editor's mode, the selected part type, the
// ghost on its connector, the delete selection and every panel of the interface; it picks
// connectors and parts from taps, places and deletes parts, starts runs (saving the build as
// the autosave) and drives the build's command messages, it saves, loads and deletes the
// build files (BuildFiles.cpp), and it lists them in the saved-build browser (BuildBrowser.cpp).
#include <cstdint>

#include "Managed/OrvexEngine/AudioClip.h"
#include "Managed/OrvexEngine/AudioSource.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/RectTransform.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine::UI
{
struct Image;
struct InputField;
struct ScrollRect;
struct Text;
} // namespace OrvexEngine::UI

namespace Game
{
struct LanguageTable;

struct BuildController : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Camera* editorCamera;
    OrvexEngine::Ray pickRay;
    OrvexEngine::RaycastHit pickHit;
    QuarnArray* partPrefabs;  ///< GameObject[], palette order
    QuarnArray* ghostPrefabs; ///< GameObject[], the same order
    OrvexEngine::GameObject* selectedPartPrefab;
    OrvexEngine::GameObject* selectedGhostPrefab;
    bool touchValid;
    OrvexEngine::GameObject* buildRoot;
    OrvexEngine::Rigidbody* buildRootBody;
    OrvexEngine::GameObject* selectedConnector;
    /// The ghost; in delete mode the selected part; while loading the part being placed.
    OrvexEngine::GameObject* ghost;
    bool placementAllowed;
    OrvexEngine::Quaternion ghostRotation;
    QuarnArray* highlightedRenderers; ///< Renderer[]
    OrvexEngine::Color savedColour;
    OrvexEngine::GameObject* uiRoot;
    OrvexEngine::UI::Image* partIcon;
    OrvexEngine::RectTransform* editorPanel;
    OrvexEngine::RectTransform* runPanel;
    OrvexEngine::RectTransform* messagePanel;
    OrvexEngine::RectTransform* savePanel;
    OrvexEngine::RectTransform* browserPanel;
    OrvexEngine::UI::Text* captionA;
    OrvexEngine::UI::Text* captionB;
    OrvexEngine::GameObject* toolbar;
    OrvexEngine::UI::Text* lookCaption;
    OrvexEngine::GameObject* lookModeObject;
    OrvexEngine::GameObject* introPanel;
    OrvexEngine::GameObject* tutorialPanel1;
    OrvexEngine::GameObject* tutorialPanel2;
    OrvexEngine::GameObject* tutorialPanel3;
    OrvexEngine::GameObject* tutorialPanel4;
    OrvexEngine::GameObject* tutorialAnimatorObject;
    OrvexEngine::GameObject* paletteButtonPrefab;
    OrvexEngine::Transform* paletteContent;
    OrvexEngine::UI::ScrollRect* paletteScroll;
    OrvexEngine::GameObject* cameraRig;
    OrvexEngine::GameObject* playerObject;
    OrvexEngine::GameObject* pressFlagObject;
    OrvexEngine::AudioSource* audioSource;
    OrvexEngine::AudioClip* runSound;
    LanguageTable* languageTable;
    QuarnString* caption1;
    QuarnString* caption2;
    QuarnString* caption3;
    QuarnString* caption4;
    QuarnString* caption5;
    QuarnString* caption6;
    QuarnString* caption7;
    int32_t captionIndex1;
    int32_t captionIndex2;
    int32_t captionIndex3;
    int32_t captionIndex4;
    int32_t captionIndex5;
    int32_t captionIndex6;
    int32_t captionIndex7;
    QuarnString* mode;
    // The build files.
    QuarnString* fileName;
    int32_t recordCount;
    QuarnArray* recordNames; ///< string[]
    QuarnArray* recordPosX;  ///< float[]
    QuarnArray* recordPosY;
    QuarnArray* recordPosZ;
    QuarnArray* recordRotX;
    QuarnArray* recordRotY;
    QuarnArray* recordRotZ;
    QuarnArray* recordParents;    ///< int[]
    QuarnArray* recordTransforms; ///< Transform[]
    int32_t recordCursor;
    OrvexEngine::UI::InputField* nameField;
    // The saved-build browser's list.
    OrvexEngine::GameObject* listItemPrefab;
    OrvexEngine::Transform* listContent;
    OrvexEngine::GameObject* listItem; ///< the entry being made
};

/// What SettleDelay waits before the ghost's verdict, in seconds.
inline constexpr float kGhostSettleDelay = 0.1f;
/// A touch whose delta exceeds this in one frame drags the camera and picks nothing.
inline constexpr float kPickDragLimit = 0.8f;
/// What LoadBuild waits after each part it places, in seconds.
inline constexpr float kLoadPartDelay = 0.01f;
/// The record file's write buffer.
inline constexpr int32_t kRecordWriteBuffer = 8192;
inline constexpr int32_t kThumbnailQuality = 60;
inline constexpr float kRunSoundVolume = 0.7f;

// The operations the interface, the messages and the tests call.
void BuildController_Awake(BuildController* self);
void BuildController_Update(BuildController* self);
void BuildController_SelectPartType(BuildController* self, int32_t index);
void BuildController_SetPlacementAllowed(BuildController* self, bool allowed);
void BuildController_ConfirmAction(BuildController* self);
void BuildController_RotateGhost90(BuildController* self);
void BuildController_RotateGhost10(BuildController* self);
void BuildController_ToggleDeleteMode(BuildController* self);
void BuildController_ToggleLookMode(BuildController* self);
void BuildController_StartRun(BuildController* self);
void BuildController_BackToEditor(BuildController* self);
void BuildController_OnCommand(BuildController* self, int32_t command, bool pressed);
void BuildController_StartTutorial(BuildController* self);
void BuildController_SkipIntro(BuildController* self);
void BuildController_TutorialStep2(BuildController* self);
void BuildController_TutorialStep3(BuildController* self);
void BuildController_EndTutorial(BuildController* self);
void BuildController_OpenLink(BuildController* self);
void BuildController_HighlightSelection(BuildController* self);
void BuildController_RestoreSelectionColour(BuildController* self);
/// Destroys the ghost when there is one and forgets it.
void BuildController_DestroyGhost(BuildController* self);

// The build files (BuildFiles.cpp).
void BuildController_OpenSaveDialog(BuildController* self);
void BuildController_ConfirmSave(BuildController* self);
void BuildController_SaveBuild(BuildController* self);
void BuildController_DeleteBuild(BuildController* self, QuarnString* name);
/// The name ConfirmSave saves under for what was typed: its last path component, or the
/// default name for "", "." and ".." and for anything that would leave the save folder.
QuarnString* BuildController_SaveName(QuarnString* typed);
/// P + "/Builds", P + "/Builds/" + name + extension.
QuarnString* BuildFolderPath();
QuarnString* BuildFilePath(QuarnString* name, const char* extension);
/// The started routines (each an enumerator object for StartCoroutine).
QuarnObject* BuildController_LoadBuild(BuildController* self, QuarnString* name);
QuarnObject* BuildController_CaptureThumbnailAndSave(BuildController* self);
/// Writes the record file of fileName from the record columns through a temporary file that
/// replaces the old one; false (with the error logged) when writing failed, the old file kept.
bool BuildController_WriteRecordFile(BuildController* self);

// The saved-build browser (BuildBrowser.cpp).
void BuildController_OpenBrowser(BuildController* self);
void BuildController_CloseBrowser(BuildController* self);
void BuildController_CloseMessage(BuildController* self);

void DeclareBuildController(QuarnImage* image);
void DeclareBuildFiles(QuarnImage* image, QuarnClass* controller);
void DeclareBuildBrowser(QuarnClass* controller);

// GhostOverlapCheck: on every ghost prefab; tells the controller whether the ghost may stay.
struct GhostOverlapCheck : OrvexEngine::MonoBehaviour
{
    OrvexEngine::GameObject* controllerObject;
    OrvexEngine::Color restColour;
    OrvexEngine::Renderer* ghostRenderer;
    bool overlapping;
    OrvexEngine::Vector3 lastPosition;
    bool settled;
    OrvexEngine::Quaternion lastRotation;
};

void GhostOverlapCheck_Update(GhostOverlapCheck* self);
void GhostOverlapCheck_OnTriggerStay(GhostOverlapCheck* self, OrvexEngine::Collider* other);
void DeclareGhostOverlapCheck(QuarnImage* image);
} // namespace Game
