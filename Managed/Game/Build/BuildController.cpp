/*
 * Drives the build editor from a mode string that decides what input means. Awake collects the
 * tagged scene objects and panels, and Start fills the palette, then either loads the autosave or
 * shows the intro. In edit mode a picked connector carries a ghost that ConfirmAction turns into a
 * part; in delete mode the same ghost field holds the real part picked for removal, so entering
 * and leaving delete mode has to settle it first. StartRun writes the autosave, frees the root
 * body and broadcasts to the parts, and BackToEditor reloads the scene, which brings that autosave
 * back.
 */
#include "Managed/Game/Build/BuildController.h"

#include <cmath>

#include "Managed/Game/Build/BuildEditorShared.h"
#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/Build/PartInfo.h"
#include "Managed/Game/Build/PartRigging.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/World/LanguageTable.h"
#include "Managed/Game/World/PressFlag.h"
#include "Managed/Game/World/ScriptRoutine.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Application.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/Experimental/Director/Playable.h"
#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Material.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/SceneManagement/SceneManager.h"
#include "Managed/OrvexEngine/Touch.h"
#include "Platform/Quarn/QuarnIO.h"
#include "Managed/OrvexEngine.UI/Controls/InputField.h"
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace Game
{
namespace Editor
{
namespace
{
namespace L = GameLiterals;
using S = QuarnStringLiteral;

// Filled by position: the entries are nearly all of one type, so two swapped lines still compile
// and merely give wrong names. The five keys stand in the order 3, 4, 5, 6, 2, which RunKeys
// repeats in its own table; change both together.
Literals s_Names{S(L::kModeInitial),
                 S(L::kModeIntro),
                 S(L::kModeTutorial),
                 S(L::kModeEdit),
                 S(L::kModeDelete),
                 S(L::kModeLook),
                 S(L::kModeSave),
                 S(L::kModeBrowse),
                 S(L::kModeMessage),
                 S(L::kModeRun),
                 S(L::kTagController),
                 S(L::kTagInterface),
                 S(L::kTagCameraRig),
                 S(L::kTagPlayer),
                 S(L::kTagTutorial),
                 S(L::kTagLanguage),
                 S(L::kTagEdit),
                 S(L::kPanelRun),
                 S(L::kPanelMessage),
                 S(L::kPanelSave),
                 S(L::kPanelBrowser),
                 S(L::kPanelToolbar),
                 S(L::kNameLookMode),
                 S(L::kPanelIntro),
                 {S(L::kNameTutorial1), S(L::kNameTutorial2), S(L::kNameTutorial3), S(L::kNameTutorial4)},
                 S(L::kNameTutorialHint),
                 S(L::kNameCaptionA),
                 S(L::kNameCaptionB),
                 S(L::kNameLookCaption),
                 S(L::kNamePartIcon),
                 S(L::kNamePaletteScroll),
                 S(L::kNamePaletteContent),
                 S(L::kNameNameField),
                 S(L::kNameListContent),
                 S(L::kNamePaletteIcon),
                 S(L::kNamePaletteLabel),
                 S(L::kAnimatorFlagStep2),
                 S(L::kAnimatorFlagDelete),
                 S(L::kCaptionEndDelete),
                 S(L::kCaptionEndPlace),
                 S(L::kKeyRun),
                 {S(L::kKeyCommand3), S(L::kKeyCommand4), S(L::kKeyCommand5), S(L::kKeyCommand6), S(L::kKeyCommand2)},
                 {S(L::kCommand1), S(L::kCommand2), S(L::kCommand3), S(L::kCommand4), S(L::kCommand5),
                  S(L::kCommand6), S(L::kCommand7), S(L::kCommand8)},
                 S("ResetTarget"),
                 S("SetTarget"),
                 S("SetValue"),
                 S("SetPlacementAllowed"),
                 S(L::kLinkAddress),
                 S(L::kBuildFolder),
                 S(L::kBuildExtension),
                 S(L::kThumbnailExtension),
                 S(L::kAutosaveName),
                 S(L::kDefaultBuildName)};
} // namespace

const Literals& Names()
{
    return s_Names;
}

// Goes over addresses because Declare has to act on the literals themselves, not on copies. The
// list is written by hand, so a literal added to s_Names must be added here too.
void DeclareEditorLiterals()
{
    Literals& n = s_Names;
    for (QuarnStringLiteral* literal :
         {&n.modeInitial, &n.modeIntro, &n.modeTutorial, &n.modeEdit, &n.modeDelete, &n.modeLook, &n.modeSave,
          &n.modeBrowse, &n.modeMessage, &n.modeRun, &n.tagController, &n.tagInterface, &n.tagCameraRig,
          &n.tagPlayer, &n.tagTutorial, &n.tagLanguage, &n.tagEdit, &n.panelRun, &n.panelMessage, &n.panelSave,
          &n.panelBrowser, &n.toolbar, &n.lookMode, &n.intro, &n.tutorial[0], &n.tutorial[1], &n.tutorial[2],
          &n.tutorial[3], &n.tutorialHint, &n.captionA, &n.captionB, &n.lookCaption, &n.partIcon, &n.paletteScroll,
          &n.paletteContent, &n.nameField, &n.listContent, &n.paletteIcon, &n.paletteLabel, &n.flagStep2,
          &n.flagDelete, &n.endDelete, &n.endPlace, &n.keyRun, &n.keys[0], &n.keys[1], &n.keys[2], &n.keys[3],
          &n.keys[4], &n.commands[0], &n.commands[1], &n.commands[2], &n.commands[3], &n.commands[4],
          &n.commands[5], &n.commands[6], &n.commands[7], &n.resetTarget, &n.setTarget, &n.setValue,
          &n.setPlacementAllowed, &n.link, &n.buildFolder, &n.buildExtension, &n.thumbnailExtension, &n.autosave,
          &n.defaultName})
        literal->Declare();
}

// Asks the engine whether the object counts as present instead of comparing the pointer with null.
// Use it before touching an engine object.
bool Exists(M::Object* object)
{
    return M::Object_op_Implicit(object);
}

// Compares contents, not pointers, so it does not matter which string object holds the mode.
bool InMode(const BuildController* self, const QuarnStringLiteral& mode)
{
    return quarn_string_equals(self->mode, mode.Get());
}

// Changes the string and nothing else; showing and hiding the panels that belong to a mode is the
// caller's work.
void SetMode(BuildController* self, const QuarnStringLiteral& mode)
{
    self->mode = mode.Get();
}

// A missing object raises here, which ends the caller midway: the steps before this call stay done
// and those after it do not happen.
void Show(M::GameObject* object, bool shown)
{
    if (!Exists(object))
        quarn_throw_null_reference();
    M::GameObject_SetActive(object, shown);
}

// Switches the whole object that owns the component, not just the component.
void Show(M::Component* component, bool shown)
{
    if (!Exists(component))
        quarn_throw_null_reference();
    M::GameObject_SetActive(M::Component_get_gameObject(component), shown);
}

void Log(const std::string& line)
{
    M::Debug_Log(quarn_string_new(line.c_str()));
}

std::string Utf8(QuarnString* text)
{
    if (!text)
        return {};
    // The conversion hands over a buffer that has to be freed here, so its text is copied into out
    // first.
    char* utf8 = quarn_string_to_utf8(text);
    std::string out = utf8 ? utf8 : "";
    quarn_free(utf8);
    return out;
}

// Depth first: a child is compared before its own descendants, but everything under the first
// child comes before the second child. If a name is used twice, the earlier one in that order
// wins. The starting transform itself is not compared.
M::Transform* FindBelow(M::Transform* from, QuarnString* name)
{
    if (!Exists(from))
        return nullptr;
    const int32_t count = M::Transform_get_childCount(from);
    for (int32_t i = 0; i < count; ++i)
    {
        M::Transform* child = M::Transform_GetChild(from, i);
        if (quarn_string_equals(M::Object_get_name(child), name))
            return child;
        if (M::Transform* found = FindBelow(child, name))
            return found;
    }
    return nullptr;
}

QuarnArray* BuildTransforms(BuildController* self)
{
    if (!Exists(self->buildRoot))
        quarn_throw_null_reference();
    return M::GameObject_GetComponentsInChildren<M::Transform>(self->buildRoot);
}

// The shared way back from a panel; the browser's close action uses it. The mode is set last, so a
// missing panel or camera rig raises while the old mode still stands.
void CloseToEdit(BuildController* self, M::RectTransform* panel)
{
    Show(panel, false);
    Show(self->editorPanel, true);
    Show(self->toolbar, true);
    if (!Exists(self->cameraRig))
        quarn_throw_null_reference();
    M::GameObject_SendMessage(self->cameraRig, Names().resetTarget.Get(), nullptr,
                              M::kSendMessageDontRequireReceiver);
    SetMode(self, Names().modeEdit);
}

void ClearBuild(BuildController* self)
{
    if (!Exists(self->buildRoot))
        quarn_throw_null_reference();
    M::Transform* root = M::GameObject_get_transform(self->buildRoot);
    const int32_t count = M::Transform_get_childCount(root);
    // Walks upwards with a count taken beforehand, so it needs Destroy to leave the child list as
    // it is until the loop is over.
    for (int32_t i = 0; i < count; ++i)
    {
        M::Transform* child = M::Transform_GetChild(root, i);
        // Connectors directly on the root stay, since the next build needs them to attach its
        // first part. Deeper connectors go with the part that carries them.
        if (!quarn_string_equals(M::Object_get_name(child), Parts::Names().connector.Get()))
            M::Object_Destroy(M::Component_get_gameObject(child));
    }
}
} // namespace Editor

namespace
{
using namespace Editor;
namespace UI = OrvexEngine::UI;

constexpr int32_t kLeftButton = 0;
constexpr int32_t kPhaseBegan = 0;
constexpr int32_t kPhaseEnded = 3;
constexpr int32_t kPhaseCanceled = 4;
const M::Color kHighlight{1, 0, 0, 1};

// A null array raises the same index error as an index outside 0 to length - 1. The element size
// is that of a pointer, so this fits arrays of references, not arrays of int or float.
template <class T> T* At(QuarnArray* array, int32_t index)
{
    if (!array || index < 0 || index >= int32_t(quarn_array_length(array)))
        quarn_raise_exception(quarn_index_out_of_range_exception());
    return *static_cast<T**>(quarn_array_element_address(array, sizeof(T*), index));
}

std::string NameOf(M::Object* object)
{
    return Utf8(M::Object_get_name(object));
}

bool NamedAs(M::Object* object, QuarnString* name)
{
    return quarn_string_equals(M::Object_get_name(object), name);
}

bool IsConnector(M::Object* object)
{
    return NamedAs(object, Parts::Names().connector.Get());
}

M::GameObject* WithTag(const QuarnStringLiteral& tag)
{
    return M::GameObject_FindGameObjectWithTag(tag.Get());
}

// A null under means the whole interface, not an empty result. Callers that search inside a panel
// must test the panel first, or a missing panel would quietly turn into a search of everything.
M::Transform* UiChild(BuildController* self, const QuarnStringLiteral& name, M::Transform* under = nullptr)
{
    if (!under)
    {
        if (!Exists(self->uiRoot))
            quarn_throw_null_reference();
        under = M::GameObject_get_transform(self->uiRoot);
    }
    return FindBelow(under, name.Get());
}

// Gives null when the child is missing, without raising, so an absent widget shows up only when
// something first uses it.
template <class T> T* UiComponent(BuildController* self, const QuarnStringLiteral& name, M::Transform* under = nullptr)
{
    M::Transform* found = UiChild(self, name, under);
    return found ? M::Component_GetComponent<T>(found) : nullptr;
}

M::GameObject* UiObject(BuildController* self, const QuarnStringLiteral& name)
{
    M::Transform* found = UiChild(self, name);
    return found ? M::Component_get_gameObject(found) : nullptr;
}

// The target must exist, but it may lack a handler for the message; that is not an error.
void SendTo(M::GameObject* to, const QuarnStringLiteral& message, QuarnObject* argument = nullptr)
{
    if (!Exists(to))
        quarn_throw_null_reference();
    M::GameObject_SendMessage(to, message.Get(), argument, M::kSendMessageDontRequireReceiver);
}

// The way from a command or the run start to the parts: the message goes out from the build root
// downwards, and parts without a handler are passed over.
void BroadcastFromRoot(BuildController* self, QuarnString* message, QuarnObject* argument)
{
    if (!Exists(self->buildRoot))
        quarn_throw_null_reference();
    M::GameObject_BroadcastMessage(self->buildRoot, message, argument, M::kSendMessageDontRequireReceiver);
}

// Update asks this before picking in edit and delete mode, so a set flag holds those picks back.
bool PressFlagSet(BuildController* self)
{
    if (!Exists(self->pressFlagObject))
        quarn_throw_null_reference();
    auto* flag = M::GameObject_GetComponent<PressFlag>(self->pressFlagObject);
    if (!Exists(flag))
        quarn_throw_null_reference();
    return flag->pressed;
}

// Reads the icon off the prefab itself, so no instance has to be made. It also raises when the
// prefab has no PartInfo, which lets FillPalette read nameIndex afterwards without a test.
void ShowIcon(M::GameObject* prefab, UI::Image* image)
{
    auto* info = M::GameObject_GetComponent<PartInfo>(prefab);
    if (!Exists(info) || !Exists(image))
        quarn_throw_null_reference();
    UI::Image_set_sprite(image, info->icon);
}

// ---- coroutines ----------------------------------------------------------------------------

struct ControllerRoutine : ScriptRoutine
{
    // Set by NewRoutine before the coroutine starts; the step functions reach the controller
    // through it.
    BuildController* owner;
};

// A coroutine of two calls. The first, at step 0, hands out the wait and returns true; the second
// runs Step and returns false, which ends it. Step's own return value is not used.
template <bool (*Step)(BuildController*)> bool AfterWait_MoveNext(ControllerRoutine* self, float seconds)
{
    if (self->step == 0)
    {
        self->step = 1;
        self->current = WaitSeconds(seconds);
        return true;
    }
    if (self->step == 1)
    {
        // Marked finished before the work, so an exception in Step cannot lead to a second run of
        // it.
        self->step = -1;
        Step(self->owner);
    }
    return false;
}

bool LoadTextsNow(BuildController* self)
{
    if (!Exists(self->languageTable))
        quarn_throw_null_reference();
    QuarnArray* texts = self->languageTable->texts;
    // Pointers to the fields let one loop fill them: with captionIndex3 at 2, caption3 becomes
    // texts[2]. Both lists must stay in the same order. An index outside the table raises and
    // leaves the later captions unset.
    QuarnString** captions[] = {&self->caption1, &self->caption2, &self->caption3, &self->caption4,
                                &self->caption5, &self->caption6, &self->caption7};
    const int32_t indices[] = {self->captionIndex1, self->captionIndex2, self->captionIndex3, self->captionIndex4,
                               self->captionIndex5, self->captionIndex6, self->captionIndex7};
    for (int k = 0; k < 7; ++k)
        *captions[k] = At<QuarnString>(texts, indices[k]);
    return true;
}

bool ResetPaletteScrollNow(BuildController* self)
{
    if (!Exists(self->paletteScroll))
        quarn_throw_null_reference();
    UI::ScrollRect_SetVerticalScrollFraction(self->paletteScroll, 1.0f);
    return true;
}

// Adds no state; it is a type of its own because each routine is declared as a separate managed
// class with its own MoveNext.
struct LoadTextsRoutine : ControllerRoutine
{
};
bool LoadTexts_MoveNext(LoadTextsRoutine* self)
{
    return AfterWait_MoveNext<&LoadTextsNow>(self, 0.1f);
}

struct ResetPaletteScrollRoutine : ControllerRoutine
{
};
bool ResetPaletteScroll_MoveNext(ResetPaletteScrollRoutine* self)
{
    return AfterWait_MoveNext<&ResetPaletteScrollNow>(self, 0.1f);
}

// Makes one palette button for each entry of partPrefabs. It clears nothing in paletteContent, so
// a second call would double the buttons.
void FillPalette(BuildController* self)
{
    if (!Exists(self->paletteContent) || !Exists(self->languageTable))
        quarn_throw_null_reference();
    const int32_t count = int32_t(quarn_array_length(self->partPrefabs));
    for (int32_t i = 0; i < count; ++i)
    {
        M::GameObject* prefab = At<M::GameObject>(self->partPrefabs, i);
        auto* button = static_cast<M::GameObject*>(M::Object_Instantiate(self->paletteButtonPrefab));
        if (!Exists(button))
            quarn_throw_null_reference();
        M::Transform* buttonTransform = M::GameObject_get_transform(button);
        M::Transform_SetParent(buttonTransform, self->paletteContent, false);
        M::Transform_set_localScale(buttonTransform, M::Vector3{1, 1, 1});
        ShowIcon(prefab, UiComponent<UI::Image>(self, Names().paletteIcon, buttonTransform));
        auto* info = M::GameObject_GetComponent<PartInfo>(prefab);
        auto* label = UiComponent<UI::Text>(self, Names().paletteLabel, buttonTransform);
        if (!Exists(label))
            quarn_throw_null_reference();
        UI::Text_set_text(label, At<QuarnString>(self->languageTable->partNames, info->nameIndex));
        // The button learns its position in partPrefabs, the same index SelectPartType takes. It
        // travels as a boxed int because a message argument has to be an object.
        int32_t index = i;
        SendTo(button, Names().setValue, quarn_value_box(quarn_corlib().int32Class, &index));
    }
}

struct FillPaletteRoutine : ControllerRoutine
{
};
// Waits 0.2 s, against the 0.1 s of the caption routine that Awake started earlier, and then does
// all the rest in its second call.
bool FillPalette_MoveNext(FillPaletteRoutine* self)
{
    if (self->step == 0)
    {
        Log("BuildController: filling the palette");
        self->step = 1;
        self->current = WaitSeconds(0.2f);
        return true;
    }
    if (self->step != 1)
        return false;
    self->step = -1;
    BuildController* owner = self->owner;
    BuildController_DestroyGhost(owner);
    FillPalette(owner);
    // Made here if need be, so that a first start already has a folder for its saves.
    QuarnString* folder = BuildFolderPath();
    if (!quarn_directory_exists(folder))
        quarn_directory_create(folder);
    // The autosave is what StartRun wrote. Finding it skips the intro and loads it in a coroutine
    // of its own; without it the intro appears, whose panel SkipIntro or StartTutorial closes.
    if (quarn_file_exists(BuildFilePath(Names().autosave.Get(), L::kBuildExtension)))
        M::MonoBehaviour_StartCoroutine(owner, BuildController_LoadBuild(owner, Names().autosave.Get()));
    else
    {
        Show(owner->introPanel, true);
        SetMode(owner, Names().modeIntro);
    }
    return false;
}

template <class R> R* NewRoutine(BuildController* owner)
{
    // Creates the object from its managed class, so DeclareBuildController must have declared the
    // routine type first.
    auto* routine = static_cast<R*>(quarn_object_new(QuarnClassOf<R>));
    routine->owner = owner;
    return routine;
}

// ---- construction and start ----------------------------------------------------------------

void BuildController_ctor(BuildController* self)
{
    // Positions in the language table's texts. They are tied to the order of that table: rows
    // moved there need new numbers here.
    self->captionIndex1 = 3;
    self->captionIndex2 = 1;
    self->captionIndex3 = 2;
    self->captionIndex4 = 24;
    self->captionIndex5 = 25;
    self->captionIndex6 = 26;
    self->captionIndex7 = 27;
    // Update has no branch for this mode, so picks and keys do nothing until the mode changes.
    self->mode = Names().modeInitial.Get();
}

// With the interface inactive nothing more is started: no palette, no autosave and no intro.
void BuildController_Start(BuildController* self)
{
    if (!Exists(self->uiRoot))
        quarn_throw_null_reference();
    if (M::GameObject_get_activeInHierarchy(self->uiRoot))
        M::MonoBehaviour_StartCoroutine(self, NewRoutine<FillPaletteRoutine>(self));
}

// ---- picking -------------------------------------------------------------------------------

/// Casts the pick ray through the screen point; true with pickHit filled on a hit.
bool Pick(BuildController* self, M::Vector2 at)
{
    if (!Exists(self->editorCamera))
        quarn_throw_null_reference();
    self->pickRay = M::Camera_ScreenPointToRay(self->editorCamera, M::Vector3{at.x, at.y, 0});
    // Emptied first so that a miss cannot leave the collider of the previous pick behind.
    self->pickHit = M::RaycastHit{};
    return M::Physics_Raycast(self->pickRay, &self->pickHit) && self->pickHit.m_Collider;
}

// Call it only after Pick has returned true, which guarantees a collider; HitInBuild has the same
// condition.
M::GameObject* HitObject(BuildController* self)
{
    return M::Component_get_gameObject(self->pickHit.m_Collider);
}

// Goes by the name of the topmost ancestor, not by the buildRoot pointer, so a renamed root would
// stop delete and look picks from finding the build.
bool HitInBuild(BuildController* self)
{
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self->pickHit.m_Collider));
    return NamedAs(root, Parts::Names().rootName.Get());
}

void PlaceGhost(BuildController* self, M::GameObject* connector)
{
    // Kept apart from the ghost because ConfirmAction needs the connector's position and parent
    // after the ghost is gone.
    self->selectedConnector = connector;
    M::Transform* at = M::GameObject_get_transform(connector);
    const M::Vector3 position = M::Transform_get_position(at);
    const M::Quaternion rotation = M::Transform_get_rotation(at);
    // One ghost is moved from connector to connector, and a new one is made only when none exists.
    // That works because SelectPartType destroys the ghost when a part type is chosen. Taking over
    // the connector's rotation undoes earlier turns of the ghost.
    if (!Exists(self->ghost))
        self->ghost = static_cast<M::GameObject*>(M::Object_Instantiate(self->selectedGhostPrefab, position, rotation));
    else
    {
        M::Transform* ghost = M::GameObject_get_transform(self->ghost);
        M::Transform_set_position(ghost, position);
        M::Transform_set_rotation(ghost, rotation);
    }
}

void PickConnector(BuildController* self, M::Vector2 at)
{
    // A pick that misses or hits something else leaves the ghost where it stands.
    if (Pick(self, at) && IsConnector(HitObject(self)))
        PlaceGhost(self, HitObject(self));
}

void SelectForDelete(BuildController* self, M::Vector2 at)
{
    if (!Pick(self, at) || !HitInBuild(self))
        return;
    M::GameObject* hit = HitObject(self);
    M::Transform* hitTransform = M::GameObject_get_transform(hit);
    M::Transform* parent = M::Transform_get_parent(hitTransform);
    // The root and the connectors directly on it are refused, as they are what a build starts
    // from. ClearBuild spares the same connectors.
    if (hit == self->buildRoot || (IsConnector(hit) && parent && M::Component_get_gameObject(parent) == self->buildRoot))
        return;
    M::GameObject* selected = hit;
    // The prefabs carry their colliders on solid children: a solid stands for the piece it shapes.
    if (NamedAs(selected, Parts::Names().solid.Get()) && parent)
        selected = M::Component_get_gameObject(parent);
    if (IsConnector(selected) && parent)
        selected = M::Component_get_gameObject(parent);
    // A rotor is not removed on its own but with its motor. Hitting a solid under a rotor climbs
    // from solid to rotor to motor, and the motor is selected.
    if (NamedAs(selected, Parts::Names().rotor.Get()))
        if (M::Transform* motor = M::Transform_get_parent(M::GameObject_get_transform(selected)))
            selected = M::Component_get_gameObject(motor);
    // Tested again because the climb from a solid that sits directly on the root ends at the root.
    if (selected == self->buildRoot)
        return;
    // The order matters: the old selection gets its colour back before ghost, the renderer list
    // and savedColour are replaced. Otherwise it would stay red, and picking the same part twice
    // would save red as its real colour.
    BuildController_RestoreSelectionColour(self);
    self->ghost = selected;
    Log("BuildController: selected " + NameOf(selected));
    BuildController_HighlightSelection(self);
}

void LookAt(BuildController* self, M::Vector2 at)
{
    const bool hit = Pick(self, at);
    Log("BuildController: look pick");
    if (!hit || !HitInBuild(self))
        return;
    M::Transform* target = M::Component_get_transform(self->pickHit.m_Collider);
    // A connector stands for the part that carries it, so the camera is sent to the parent.
    if (IsConnector(target))
        target = M::Transform_get_parent(target);
    SendTo(self->cameraRig, Names().setTarget, target);
}

using PickAction = void (*)(BuildController*, M::Vector2);

/// The device's touch rule: only while exactly one touch is down, a touch that began may pick
/// on the phases given unless it moved more than the drag limit in a frame.
void PickByTouch(BuildController* self, PickAction act, bool onBegan)
{
    const int32_t count = M::Input_get_touchCount();
    if (count != 1)
    {
        // A second finger makes the gesture the camera's: what remains of it never picks.
        if (count > 1)
            self->touchValid = false;
        return;
    }
    const M::Touch touch = M::Input_GetTouch(0);
    if (touch.m_Phase == kPhaseBegan)
        self->touchValid = true;
    // The length of one frame's movement is tested, not the distance from the start: (3, 4) counts
    // as 5 against kPickDragLimit. One frame over the limit spoils the touch until a new one
    // begins.
    const M::Vector2 d = touch.m_PositionDelta;
    if (std::sqrt(d.x * d.x + d.y * d.y) > kPickDragLimit)
        self->touchValid = false;
    // With onBegan a still tap acts twice, on touching and on lifting. In edit mode the second
    // pick just puts the ghost on the same connector again; delete mode passes false and selects
    // once, on lifting.
    const bool phase = (onBegan && touch.m_Phase == kPhaseBegan) || touch.m_Phase == kPhaseEnded ||
                       touch.m_Phase == kPhaseCanceled;
    if (phase && self->touchValid)
        act(self, touch.m_Position);
}

void PickByMouse(BuildController* self, PickAction act)
{
    const M::Vector3 mouse = M::Input_get_mousePosition();
    // Acts only in the frame of the press, so holding the button does not pick again.
    if (M::Input_GetMouseButtonDown(kLeftButton))
        act(self, M::Vector2{mouse.x, mouse.y});
}

void RunKeys(BuildController* self)
{
    // keys[k] belongs to kCommandOfKey[k]: keys[0] sends command 3 and keys[4] sends command 2.
    // Commands 1, 7 and 8 have no key here and come through their OnCommand methods.
    static constexpr int32_t kCommandOfKey[5] = {3, 4, 5, 6, 2};
    for (int k = 0; k < 5; ++k)
    {
        if (M::Input_GetKeyDown(Names().keys[k].Get()))
            BuildController_OnCommand(self, kCommandOfKey[k], true);
        // Tested apart from the press, not as an else, so a key pressed and released within one
        // frame still sends both halves. Steering parts depend on the pair, adding on press and
        // subtracting on release.
        if (M::Input_GetKeyUp(Names().keys[k].Get()))
            BuildController_OnCommand(self, kCommandOfKey[k], false);
    }
}
} // namespace

void BuildController_Awake(BuildController* self)
{
    SetBuildSerializerVariable();
    M::GameObject* language = WithTag(Names().tagLanguage);
    if (!Exists(language))
        quarn_throw_null_reference();
    self->languageTable = M::GameObject_GetComponent<LanguageTable>(language);
    // Started only after languageTable is set, since LoadTextsNow raises without it.
    M::MonoBehaviour_StartCoroutine(self, NewRoutine<LoadTextsRoutine>(self));

    // Of the objects found by tag here, the press flag, the camera rig and the player are not
    // tested in this method; if one is missing, its first use raises.
    self->pressFlagObject = WithTag(Names().tagEdit);
    self->cameraRig = WithTag(Names().tagCameraRig);
    self->playerObject = WithTag(Names().tagPlayer);
    self->uiRoot = WithTag(Names().tagInterface);
    self->tutorialAnimatorObject = WithTag(Names().tagTutorial);
    self->buildRoot = WithTag(Parts::Names().buildRootTag);
    self->audioSource = M::Component_GetComponent<M::AudioSource>(self);
    self->editorCamera = M::Component_GetComponent<M::Camera>(self);
    if (!Exists(self->tutorialAnimatorObject))
        quarn_throw_null_reference();
    auto* tutorialAnimator = M::GameObject_GetComponent<M::Animator>(self->tutorialAnimatorObject);
    if (Exists(tutorialAnimator))
        M::Experimental::Director::DirectorPlayer_Stop(
            reinterpret_cast<M::Experimental::Director::DirectorPlayer*>(tutorialAnimator));
    // Stays hidden until TutorialStep2 shows it again through the kept reference.
    Show(self->tutorialAnimatorObject, false);

    const Literals& n = Names();
    // The editor panel is looked up under the same literal that names edit mode, so changing that
    // literal changes both the mode string and the panel searched for.
    M::Transform* editor = UiChild(self, n.modeEdit);
    self->editorPanel = editor ? M::Component_GetComponent<M::RectTransform>(editor) : nullptr;
    self->runPanel = UiComponent<M::RectTransform>(self, n.panelRun);
    self->messagePanel = UiComponent<M::RectTransform>(self, n.panelMessage);
    self->savePanel = UiComponent<M::RectTransform>(self, n.panelSave);
    self->browserPanel = UiComponent<M::RectTransform>(self, n.panelBrowser);
    self->toolbar = UiObject(self, n.toolbar);
    self->lookModeObject = UiObject(self, n.lookMode);
    self->introPanel = UiObject(self, n.intro);
    M::GameObject** tutorials[] = {&self->tutorialPanel1, &self->tutorialPanel2, &self->tutorialPanel3,
                                   &self->tutorialPanel4};
    for (int i = 0; i < 4; ++i)
        *tutorials[i] = UiObject(self, n.tutorial[i]);
    self->partIcon = UiComponent<UI::Image>(self, n.partIcon);
    self->paletteScroll = UiComponent<UI::ScrollRect>(self, n.paletteScroll);
    M::Transform* content = UiChild(self, n.paletteContent);
    self->paletteContent = content;
    // The tests here and for listContent and nameField keep a missing panel from widening the
    // search to the whole interface.
    self->captionA = editor ? UiComponent<UI::Text>(self, n.captionA, editor) : nullptr;
    self->captionB = editor ? UiComponent<UI::Text>(self, n.captionB, editor) : nullptr;
    self->lookCaption = UiComponent<UI::Text>(self, n.lookCaption);
    self->listContent = Exists(self->browserPanel) ? UiChild(self, n.listContent, self->browserPanel) : nullptr;
    self->nameField = Exists(self->savePanel) ? UiComponent<UI::InputField>(self, n.nameField, self->savePanel)
                                              : nullptr;

    if (!Exists(self->buildRoot))
        quarn_throw_null_reference();
    // The body StartRun sets free. It is tested there, not here, so a root without one still
    // allows editing.
    self->buildRootBody = M::GameObject_GetComponent<M::Rigidbody>(self->buildRoot);
    M::MonoBehaviour_StartCoroutine(self, NewRoutine<ResetPaletteScrollRoutine>(self));
}

// The branches form an else chain, so a mode changed in this frame, by the run key for instance,
// is acted on in the next one. Modes without a branch, such as save, browse and tutorial, take no
// picks or keys here.
void BuildController_Update(BuildController* self)
{
    const Literals& n = Names();
    const bool editor = M::Application_get_isEditor();
    if (InMode(self, n.modeEdit))
    {
        // The flag holds back picking only; the run key below still works while it is set.
        if (!PressFlagSet(self))
        {
            if (editor)
                PickByMouse(self, &PickConnector);
            else
                PickByTouch(self, &PickConnector, true);
        }
        if (M::Input_GetKeyDown(n.keyRun.Get()))
            BuildController_StartRun(self);
    }
    else if (InMode(self, n.modeDelete))
    {
        if (PressFlagSet(self))
            return;
        if (editor)
            PickByMouse(self, &SelectForDelete);
        else
            PickByTouch(self, &SelectForDelete, false);
    }
    else if (InMode(self, n.modeLook))
    {
        // Neither the press flag nor the drag rule applies in look mode: a single touch picks as
        // it begins.
        if (editor)
            PickByMouse(self, &LookAt);
        else if (M::Input_get_touchCount() == 1 && M::Input_GetTouch(0).m_Phase == kPhaseBegan)
            LookAt(self, M::Input_GetTouch(0).m_Position);
    }
    else if (InMode(self, n.modeRun))
        RunKeys(self);
}

// Destroys whatever the field holds, which in delete mode is a real part of the build. Code that
// only wants to let go of a selection must clear the field itself, as ToggleDeleteMode does.
void BuildController_DestroyGhost(BuildController* self)
{
    if (Exists(self->ghost))
        M::Object_Destroy(self->ghost);
    self->ghost = nullptr;
}

// partPrefabs and ghostPrefabs are read with the same index, so they must list the parts in the
// same order. The old ghost shows the former type and is destroyed; the next connector pick makes
// one of the new type.
void BuildController_SelectPartType(BuildController* self, int32_t index)
{
    if (!InMode(self, Names().modeEdit))
        return;
    // The index is checked before anything changes.
    M::GameObject* part = At<M::GameObject>(self->partPrefabs, index);
    M::GameObject* ghost = At<M::GameObject>(self->ghostPrefabs, index);
    BuildController_DestroyGhost(self);
    self->selectedPartPrefab = part;
    self->selectedGhostPrefab = ghost;
    ShowIcon(part, self->partIcon);
}

// ConfirmAction places nothing while this is false and clears it after each placement, so the next
// part needs a new call with true.
void BuildController_SetPlacementAllowed(BuildController* self, bool allowed)
{
    self->placementAllowed = allowed;
}

void BuildController_HighlightSelection(BuildController* self)
{
    Log("BuildController: highlighting the selection");
    if (!Exists(self->ghost))
        return;
    // Kept in a field so that the colour can later be put back on these same renderers.
    self->highlightedRenderers = M::GameObject_GetComponentsInChildren<M::Renderer>(self->ghost);
    const int32_t count = int32_t(quarn_array_length(self->highlightedRenderers));
    if (count == 0)
        return;
    // One colour is saved for the whole selection, read from the first renderer before the loop
    // below paints it red.
    self->savedColour = M::Material_get_color(M::Renderer_get_material(At<M::Renderer>(self->highlightedRenderers, 0)));
    for (int32_t i = 0; i < count; ++i)
        M::Material_set_color(M::Renderer_get_material(At<M::Renderer>(self->highlightedRenderers, i)), kHighlight);
}

void BuildController_RestoreSelectionColour(BuildController* self)
{
    Log("BuildController: restoring the selection's colour");
    const int32_t count = int32_t(quarn_array_length(self->highlightedRenderers));
    for (int32_t i = 0; i < count; ++i)
    {
        M::Renderer* renderer = At<M::Renderer>(self->highlightedRenderers, i);
        // A renderer may have gone since it was highlighted; it is skipped.
        if (Exists(renderer))
            M::Material_set_color(M::Renderer_get_material(renderer), self->savedColour);
    }
}

namespace
{
// Turns add up: 90 and then 10 twice makes 110 degrees about z, until the next connector pick
// resets the ghost to the connector's rotation.
void RotateGhost(BuildController* self, float degrees)
{
    if (!InMode(self, Names().modeEdit) || !Exists(self->ghost))
        return;
    M::Transform* ghost = M::GameObject_get_transform(self->ghost);
    M::Transform_Rotate(ghost, M::Vector3{0, 0, degrees});
    self->ghostRotation = M::Transform_get_rotation(ghost);
}
} // namespace

void BuildController_RotateGhost90(BuildController* self)
{
    RotateGhost(self, 90.0f);
}

void BuildController_RotateGhost10(BuildController* self)
{
    RotateGhost(self, 10.0f);
}

void BuildController_ConfirmAction(BuildController* self)
{
    // Placement needs edit mode, a ghost and permission together; if one is lacking, nothing is
    // placed and no error is raised.
    if (InMode(self, Names().modeEdit) && Exists(self->ghost) && self->placementAllowed)
    {
        // Read while the ghost still exists: the part takes its rotation from here and its
        // position from the connector.
        self->ghostRotation = M::Transform_get_rotation(M::GameObject_get_transform(self->ghost));
        BuildController_DestroyGhost(self);
        if (!Exists(self->selectedConnector))
            quarn_throw_null_reference();
        M::Transform* connector = M::GameObject_get_transform(self->selectedConnector);
        auto* part = static_cast<M::GameObject*>(
            M::Object_Instantiate(self->selectedPartPrefab, M::Transform_get_position(connector), self->ghostRotation));
        if (!Exists(part))
            quarn_throw_null_reference();
        // The part becomes a sibling of the connector, that is, a child of the piece that carries
        // it. Deleting that piece therefore takes along what was built on it.
        M::Transform_SetParent(M::GameObject_get_transform(part), M::Transform_get_parent(connector), true);
        // Carrying the prefab's own name, the part can be matched to its prefab by name.
        M::Object_set_name(part, M::Object_get_name(self->selectedPartPrefab));
        self->ghost = nullptr;
        self->placementAllowed = false;
    }
    // Here the ghost is the selected part of the build, so this is the deletion itself. With
    // nothing selected, nothing is destroyed.
    if (InMode(self, Names().modeDelete))
    {
        BuildController_DestroyGhost(self);
        self->highlightedRenderers = nullptr;
    }
}

void BuildController_ToggleDeleteMode(BuildController* self)
{
    const Literals& n = Names();
    if (!Exists(self->captionA) || !Exists(self->captionB))
        quarn_throw_null_reference();
    // In the tutorial the button only swaps its texts and the mode stays the same, so the text now
    // shown has to tell which pair comes next: captions 3 and 2, or 4 and 5.
    if (InMode(self, n.modeTutorial))
    {
        if (quarn_string_equals(UI::Text_get_text(self->captionB), self->caption3))
        {
            UI::Text_set_text(self->captionB, self->caption4);
            UI::Text_set_text(self->captionA, self->caption5);
        }
        else
        {
            UI::Text_set_text(self->captionB, self->caption3);
            UI::Text_set_text(self->captionA, self->caption2);
        }
    }
    else if (InMode(self, n.modeDelete))
    {
        // The colour goes back first. After that the ghost field is cleared without destroying
        // anything, since it points to a part that was selected but not confirmed for deletion.
        BuildController_RestoreSelectionColour(self);
        // An empty array leaves the next restore nothing to repaint.
        self->highlightedRenderers = quarn_array_new(QuarnClassOf<M::Renderer>, 0);
        self->ghost = nullptr;
        UI::Text_set_text(self->captionB, self->caption3);
        UI::Text_set_text(self->captionA, self->caption2);
        SetMode(self, n.modeEdit);
    }
    else
    {
        UI::Text_set_text(self->captionB, self->caption4);
        UI::Text_set_text(self->captionA, self->caption5);
        SetMode(self, n.modeDelete);
        // The preview has to go, because from now on the field means a part to delete. This branch
        // is taken from every mode except tutorial and delete.
        BuildController_DestroyGhost(self);
    }
    Log("BuildController: mode " + Utf8(self->mode));
}

void BuildController_ToggleLookMode(BuildController* self)
{
    const Literals& n = Names();
    // Taken before SetMode, because the new mode, the caption and both panels below all follow
    // from the mode being left.
    const bool fromEdit = InMode(self, n.modeEdit);
    if (!fromEdit && !InMode(self, n.modeLook))
        return;
    if (!Exists(self->lookCaption))
        quarn_throw_null_reference();
    SetMode(self, fromEdit ? n.modeLook : n.modeEdit);
    UI::Text_set_text(self->lookCaption, fromEdit ? self->caption7 : self->caption6);
    Show(self->editorPanel, !fromEdit);
    Show(self->lookModeObject, fromEdit);
}

void BuildController_StartRun(BuildController* self)
{
    const Literals& n = Names();
    // Also keeps a run from being started twice, as the mode is no longer edit once it has begun.
    if (!InMode(self, n.modeEdit))
        return;
    // The autosave is replaced through a temporary file: a failed write keeps the old one.
    self->fileName = n.autosave.Get();
    // Saved before the body is freed, so the parts still stand as they were built.
    BuildController_SaveBuild(self);
    if (Exists(self->audioSource))
        M::AudioSource_PlayOneShot(self->audioSource, self->runSound, kRunSoundVolume);
    Show(self->editorPanel, false);
    Show(self->runPanel, true);
    Show(self->toolbar, false);
    if (!Exists(self->buildRootBody))
        quarn_throw_null_reference();
    // Forces do not move a kinematic body. Clearing the flag hands the build to physics, and
    // waking the body keeps it from resting asleep where it stands.
    M::Rigidbody_set_isKinematic(self->buildRootBody, false);
    M::Rigidbody_WakeUp(self->buildRootBody);
    SendTo(self->cameraRig, n.resetTarget);
    // Sent once the body is free. Wings take their facing, their body and their first measuring
    // point from the run start.
    BroadcastFromRoot(self, Parts::Names().onRunStart.Get(), nullptr);
    self->placementAllowed = false;
    BuildController_DestroyGhost(self);
    SendTo(self->playerObject, n.resetTarget);
    // Set last, so RunKeys begins to pass on commands only after the parts have had their run
    // start.
    SetMode(self, n.modeRun);
}

// Reloading gives a fresh controller that goes through Awake and Start again, so nothing is reset
// by hand. The build returns through the autosave that StartRun wrote.
void BuildController_BackToEditor(BuildController*)
{
    M::SceneManagement::Scene active = M::SceneManagement::SceneManager_GetActiveScene();
    M::SceneManagement::SceneManager_LoadScene(M::SceneManagement::Scene_get_name(&active));
}

// Commands count from 1 and the table from 0: command 3 sends commands[2], which a wing takes as
// steering towards z+. The argument is a boxed bool, true on press and false on release. A number
// outside 1 to 8 raises before anything is sent.
void BuildController_OnCommand(BuildController* self, int32_t command, bool pressed)
{
    if (command < 1 || command > 8)
        quarn_raise_exception(quarn_index_out_of_range_exception());
    BroadcastFromRoot(self, Names().commands[command - 1].Get(),
                      quarn_value_box(quarn_corlib().booleanClass, &pressed));
}

namespace
{
// Builds the number into the method, giving eight methods with a single bool argument that can
// each be registered under a name.
template <int N> void OnCommandN(BuildController* self, bool pressed)
{
    BuildController_OnCommand(self, N, pressed);
}
} // namespace

void BuildController_StartTutorial(BuildController* self)
{
    Show(self->introPanel, false);
    SetMode(self, Names().modeTutorial);
    Show(self->tutorialPanel1, true);
    Show(self->tutorialPanel2, true);
    if (!Exists(self->paletteScroll))
        quarn_throw_null_reference();
    // Locks the palette's vertical scrolling for the length of the tutorial; EndTutorial unlocks
    // it.
    self->paletteScroll->m_Vertical = false;
}

void BuildController_SkipIntro(BuildController* self)
{
    Show(self->introPanel, false);
    Show(self->toolbar, true);
    // The mode has to be edit before SelectPartType is called, as it returns at once in other
    // modes. Choosing part 0 gives the first connector pick a ghost prefab to copy.
    SetMode(self, Names().modeEdit);
    BuildController_SelectPartType(self, 0);
}

namespace
{
// Sets a flag to true and offers no way to clear it. An object without an animator raises.
void SetFlag(M::GameObject* on, const QuarnStringLiteral& flag)
{
    if (!Exists(on))
        quarn_throw_null_reference();
    auto* animator = M::GameObject_GetComponent<M::Animator>(on);
    if (!Exists(animator))
        quarn_throw_null_reference();
    M::Animator_SetBool(animator, flag.Get(), true);
}
} // namespace

// Panel 1 stays up through all the steps and changes by animator flags, while panels 2, 3 and 4
// take turns. The steps are meant to be called in order, each hiding what the one before it
// showed.
void BuildController_TutorialStep2(BuildController* self)
{
    Show(self->tutorialPanel2, false);
    Show(self->tutorialAnimatorObject, true);
    SetFlag(self->tutorialPanel1, Names().flagStep2);
    Show(self->tutorialPanel3, true);
}

void BuildController_TutorialStep3(BuildController* self)
{
    Show(self->tutorialPanel3, false);
    Show(self->tutorialPanel4, true);
    // Both animators get the delete flag, the separate object's and panel 1's, so they move on
    // together.
    SetFlag(self->tutorialAnimatorObject, Names().flagDelete);
    SetFlag(self->tutorialPanel1, Names().flagDelete);
}

void BuildController_EndTutorial(BuildController* self)
{
    const Literals& n = Names();
    Show(self->tutorialPanel4, false);
    Show(self->tutorialAnimatorObject, false);
    Show(self->tutorialPanel1, false);
    // Looked up on the spot, not in Awake. If the hint is missing, Show raises and the steps
    // below, including the return to edit mode, are not reached.
    Show(UiObject(self, n.tutorialHint), false);
    if (!Exists(self->paletteScroll) || !Exists(self->captionA) || !Exists(self->captionB))
        quarn_throw_null_reference();
    self->paletteScroll->m_Vertical = true;
    // Fixed texts, not rows of the language table. They last until the next switch to delete mode
    // writes its captions over them.
    UI::Text_set_text(self->captionB, n.endDelete.Get());
    UI::Text_set_text(self->captionA, n.endPlace.Get());
    Show(self->toolbar, true);
    // Edit mode first, for the same reason as in SkipIntro.
    SetMode(self, n.modeEdit);
    BuildController_SelectPartType(self, 0);
}

void BuildController_OpenLink(BuildController*)
{
    M::Application_OpenURL(Names().link.Get());
}

void DeclareBuildController(QuarnImage* image)
{
    // Comes first because the constructor and methods registered below read these literals.
    DeclareEditorLiterals();
    const QuarnCorlib& c = quarn_corlib();
    // An array member is a plain QuarnArray pointer in C++, which does not tell its element type,
    // so those fields are declared by offset with the explicit types made here.
    const QuarnTypeRef objects = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::GameObject>, 1));
    const QuarnTypeRef renderers = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Renderer>, 1));
    const QuarnTypeRef transforms = QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<M::Transform>, 1));
    const QuarnTypeRef strings = QuarnTypeRefOfClass(quarn_array_class(c.stringClass, 1));
    const QuarnTypeRef floats = QuarnTypeRefOfClass(quarn_array_class(c.singleClass, 1));
    const QuarnTypeRef ints = QuarnTypeRefOfClass(quarn_array_class(c.int32Class, 1));
    // The names are looked up as text, so a renamed method also needs its callers' strings
    // changed: SetPlacementAllowed, for one, is among the message literals above.
    QuarnClass* klass =
        QuarnDeclareClass<BuildController>(image, "", "BuildController")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Field("editorCamera", &BuildController::editorCamera)
            .Field("pickRay", &BuildController::pickRay)
            .Field("pickHit", &BuildController::pickHit)
            .Field("partPrefabs", QUARN_OFFSETOF(BuildController, partPrefabs), objects)
            .Field("ghostPrefabs", QUARN_OFFSETOF(BuildController, ghostPrefabs), objects)
            .Field("selectedPartPrefab", &BuildController::selectedPartPrefab)
            .Field("selectedGhostPrefab", &BuildController::selectedGhostPrefab)
            .Field("touchValid", &BuildController::touchValid)
            .Field("buildRoot", &BuildController::buildRoot)
            .Field("buildRootBody", &BuildController::buildRootBody)
            .Field("selectedConnector", &BuildController::selectedConnector)
            .Field("ghost", &BuildController::ghost)
            .Field("placementAllowed", &BuildController::placementAllowed)
            .Field("ghostRotation", &BuildController::ghostRotation)
            .Field("highlightedRenderers", QUARN_OFFSETOF(BuildController, highlightedRenderers), renderers)
            .Field("savedColour", &BuildController::savedColour)
            .Field("uiRoot", &BuildController::uiRoot)
            .Field("partIcon", &BuildController::partIcon)
            .Field("editorPanel", &BuildController::editorPanel)
            .Field("runPanel", &BuildController::runPanel)
            .Field("messagePanel", &BuildController::messagePanel)
            .Field("savePanel", &BuildController::savePanel)
            .Field("browserPanel", &BuildController::browserPanel)
            .Field("captionA", &BuildController::captionA)
            .Field("captionB", &BuildController::captionB)
            .Field("toolbar", &BuildController::toolbar)
            .Field("lookCaption", &BuildController::lookCaption)
            .Field("lookModeObject", &BuildController::lookModeObject)
            .Field("introPanel", &BuildController::introPanel)
            .Field("tutorialPanel1", &BuildController::tutorialPanel1)
            .Field("tutorialPanel2", &BuildController::tutorialPanel2)
            .Field("tutorialPanel3", &BuildController::tutorialPanel3)
            .Field("tutorialPanel4", &BuildController::tutorialPanel4)
            .Field("tutorialAnimatorObject", &BuildController::tutorialAnimatorObject)
            .Field("paletteButtonPrefab", &BuildController::paletteButtonPrefab)
            .Field("paletteContent", &BuildController::paletteContent)
            .Field("paletteScroll", &BuildController::paletteScroll)
            .Field("cameraRig", &BuildController::cameraRig)
            .Field("playerObject", &BuildController::playerObject)
            .Field("pressFlagObject", &BuildController::pressFlagObject)
            .Field("audioSource", &BuildController::audioSource)
            .Field("runSound", &BuildController::runSound)
            .Field("languageTable", &BuildController::languageTable)
            .Field("caption1", &BuildController::caption1)
            .Field("caption2", &BuildController::caption2)
            .Field("caption3", &BuildController::caption3)
            .Field("caption4", &BuildController::caption4)
            .Field("caption5", &BuildController::caption5)
            .Field("caption6", &BuildController::caption6)
            .Field("caption7", &BuildController::caption7)
            .Field("captionIndex1", &BuildController::captionIndex1)
            .Field("captionIndex2", &BuildController::captionIndex2)
            .Field("captionIndex3", &BuildController::captionIndex3)
            .Field("captionIndex4", &BuildController::captionIndex4)
            .Field("captionIndex5", &BuildController::captionIndex5)
            .Field("captionIndex6", &BuildController::captionIndex6)
            .Field("captionIndex7", &BuildController::captionIndex7)
            .Field("mode", &BuildController::mode)
            .Field("fileName", &BuildController::fileName)
            .Field("recordCount", &BuildController::recordCount)
            .Field("recordNames", QUARN_OFFSETOF(BuildController, recordNames), strings)
            .Field("recordPosX", QUARN_OFFSETOF(BuildController, recordPosX), floats)
            .Field("recordPosY", QUARN_OFFSETOF(BuildController, recordPosY), floats)
            .Field("recordPosZ", QUARN_OFFSETOF(BuildController, recordPosZ), floats)
            .Field("recordRotX", QUARN_OFFSETOF(BuildController, recordRotX), floats)
            .Field("recordRotY", QUARN_OFFSETOF(BuildController, recordRotY), floats)
            .Field("recordRotZ", QUARN_OFFSETOF(BuildController, recordRotZ), floats)
            .Field("recordParents", QUARN_OFFSETOF(BuildController, recordParents), ints)
            .Field("recordTransforms", QUARN_OFFSETOF(BuildController, recordTransforms), transforms)
            .Field("recordCursor", &BuildController::recordCursor)
            .Field("nameField", &BuildController::nameField)
            .Field("listItemPrefab", &BuildController::listItemPrefab)
            .Field("listContent", &BuildController::listContent)
            .Field("listItem", &BuildController::listItem)
            .Method(".ctor", &BuildController_ctor,
                    kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName)
            .Method("Awake", &BuildController_Awake, kQuarnMethodPrivate)
            .Method("Start", &BuildController_Start, kQuarnMethodPrivate)
            .Method("Update", &BuildController_Update, kQuarnMethodPrivate)
            .Method("SelectPartType", &BuildController_SelectPartType)
            .Method("SetPlacementAllowed", &BuildController_SetPlacementAllowed)
            .Method("ConfirmAction", &BuildController_ConfirmAction)
            .Method("RotateGhost90", &BuildController_RotateGhost90)
            .Method("RotateGhost10", &BuildController_RotateGhost10)
            .Method("ToggleDeleteMode", &BuildController_ToggleDeleteMode)
            .Method("ToggleLookMode", &BuildController_ToggleLookMode)
            .Method("StartRun", &BuildController_StartRun)
            .Method("BackToEditor", &BuildController_BackToEditor)
            .Method("OnCommand1", &OnCommandN<1>)
            .Method("OnCommand2", &OnCommandN<2>)
            .Method("OnCommand3", &OnCommandN<3>)
            .Method("OnCommand4", &OnCommandN<4>)
            .Method("OnCommand5", &OnCommandN<5>)
            .Method("OnCommand6", &OnCommandN<6>)
            .Method("OnCommand7", &OnCommandN<7>)
            .Method("OnCommand8", &OnCommandN<8>)
            .Method("StartTutorial", &BuildController_StartTutorial)
            .Method("SkipIntro", &BuildController_SkipIntro)
            .Method("TutorialStep2", &BuildController_TutorialStep2)
            .Method("TutorialStep3", &BuildController_TutorialStep3)
            .Method("EndTutorial", &BuildController_EndTutorial)
            .Method("OpenLink", &BuildController_OpenLink)
            .Method("HighlightSelection", &BuildController_HighlightSelection)
            .Method("RestoreSelectionColour", &BuildController_RestoreSelectionColour)
            .Method("OpenSaveDialog", &BuildController_OpenSaveDialog)
            .Method("ConfirmSave", &BuildController_ConfirmSave)
            .Method("SaveBuild", &BuildController_SaveBuild)
            .Method("DeleteBuild", &BuildController_DeleteBuild)
            .Get();
    // Each coroutine gets a managed class of its own, declared with the controller's class;
    // NewRoutine cannot create one before this.
    DeclareScriptRoutine<LoadTextsRoutine>(image, "<LoadTexts>c__Iterator0", klass, &LoadTexts_MoveNext)
        .Field("<>f__this", &LoadTextsRoutine::owner, kQuarnFieldPrivate);
    DeclareScriptRoutine<ResetPaletteScrollRoutine>(image, "<ResetPaletteScroll>c__Iterator1", klass,
                                                    &ResetPaletteScroll_MoveNext)
        .Field("<>f__this", &ResetPaletteScrollRoutine::owner, kQuarnFieldPrivate);
    DeclareScriptRoutine<FillPaletteRoutine>(image, "<FillPaletteAndLoadAutosave>c__Iterator2", klass,
                                             &FillPalette_MoveNext)
        .Field("<>f__this", &FillPaletteRoutine::owner, kQuarnFieldPrivate);
    DeclareBuildFiles(image, klass);
    // Adds OpenBrowser, CloseBrowser and CloseMessage to the same class, so it has to come after
    // klass is made.
    DeclareBuildBrowser(klass);
}
} // namespace Game
