#pragma once
// What the build controller's two files share: its literals, mode tests, panel switches and
// log lines.
#include <string>

#include "Managed/Game/Build/BuildController.h"
#include "Platform/Quarn/QuarnCallSites.h"

namespace Game::Editor
{
namespace M = OrvexEngine;

struct Literals
{
    QuarnStringLiteral modeInitial, modeIntro, modeTutorial, modeEdit, modeDelete, modeLook, modeSave, modeBrowse,
        modeMessage, modeRun;
    QuarnStringLiteral tagController, tagInterface, tagCameraRig, tagPlayer, tagTutorial, tagLanguage, tagEdit;
    QuarnStringLiteral panelRun, panelMessage, panelSave, panelBrowser, toolbar, lookMode, intro, tutorial[4],
        tutorialHint, captionA, captionB, lookCaption, partIcon, paletteScroll, paletteContent, nameField,
        listContent, paletteIcon, paletteLabel;
    QuarnStringLiteral flagStep2, flagDelete, endDelete, endPlace;
    QuarnStringLiteral keyRun, keys[5];
    QuarnStringLiteral commands[8];
    QuarnStringLiteral resetTarget, setTarget, setValue, setPlacementAllowed;
    QuarnStringLiteral link, buildFolder, buildExtension, thumbnailExtension, autosave, defaultName;
};
const Literals& Names();
void DeclareEditorLiterals();

bool Exists(M::Object* object);
bool InMode(const BuildController* self, const QuarnStringLiteral& mode);
void SetMode(BuildController* self, const QuarnStringLiteral& mode);
/// Shows or hides the object (a missing one raises the null-reference error).
void Show(M::GameObject* object, bool shown);
void Show(M::Component* component, bool shown);
void Log(const std::string& line);
std::string Utf8(QuarnString* text);
/// The first transform named name below from, depth-first, inactive ones included; null when none.
M::Transform* FindBelow(M::Transform* from, QuarnString* name);
/// Every active transform of the build root's hierarchy, root first.
QuarnArray* BuildTransforms(BuildController* self);
/// Closes the panel and returns to edit mode with the editor panel, the toolbar and the
/// camera rig's own target.
void CloseToEdit(BuildController* self, M::RectTransform* panel);
/// Destroys every child of the build root that is not a connector.
void ClearBuild(BuildController* self);
} // namespace Game::Editor
