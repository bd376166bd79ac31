/*
 * Expands one macro list twice: into a named constant per entry, and into kTable, an array of name
 * and value pairs that Find searches at run time. Code that knows a name when it is compiled uses
 * the constant, and a misspelling then fails to build; code that holds the name only as text goes
 * through Find. Both forms are compile-time constants, so there is no set-up call and no order of
 * initialisation to respect. A new line in the list appears in both forms without further edits,
 * while the three layer numbers also exist as integers that are maintained by hand.
 */
#pragma once
// The game's literals, one value per role: tags, layers, object names, modes, direction
// keywords, command messages and file names. The game's scripts take their strings from
// here, and the content tool substitutes "${Name}" in the game's descriptions from the same
// table, so a scene and the scripts that search it cannot drift apart.
//
// Each entry is X(Name, value as a string); layer numbers are written as text too, so that one table
// serves both readers.
#include <cstddef>
#include <string_view>

// The whole list is a single macro, so each line but the last must end in a backslash. Notes
// inside it have to be block comments, because a line comment would swallow the rest of the list
// once the lines are joined. Names must be unique, since they become constants in one namespace,
// but values may repeat: TagEdit, ModeEdit and PanelEditor are all "edit", and NamePaletteLabel
// and NameListLabel are both "Label". Such entries are separate roles, so changing one leaves the
// others as they were. X is a parameter: the list produces nothing until a use names the macro to
// apply.
#define ORVEX_GAME_LITERALS(X)                                                                                   \
    /* Tags. "edit" is the edit mode's name too, the editor panel's and the press flag's tag. */              \
    X(TagBuildRoot, "BuildRoot")                                                                               \
    X(TagController, "Controller")                                                                             \
    X(TagInterface, "Interface")                                                                               \
    X(TagCameraRig, "CameraRig")                                                                               \
    X(TagPlayer, "Player")                                                                                     \
    X(TagTutorial, "Tutorial")                                                                                 \
    X(TagLanguage, "Language")                                                                                 \
    X(TagWater, "Water")                                                                                       \
    X(TagEdit, "edit")                                                                                         \
    X(TagZapTarget, "ZapTarget")                                                                               \
    X(TagRunCamera, "RunCamera")                                                                               \
    X(TagMeleeTarget, "MeleeTarget")                                                                           \
    X(TagRangedTarget, "RangedTarget")                                                                         \
    /* Layers: number and name. */                                                                             \
    X(LayerIgnoreRaycast, "2")                                                                                 \
    X(LayerIgnoreRaycastName, "Ignore Raycast")                                                                \
    X(LayerWater, "4")                                                                                         \
    X(LayerWaterName, "Water")                                                                                 \
    X(LayerUI, "5")                                                                                            \
    X(LayerUIName, "UI")                                                                                       \
    /* Object names of the build tree. */                                                                      \
    X(NameRoot, "Root")                                                                                        \
    X(NameConnector, "Connector")                                                                              \
    X(NameRotor, "Rotor")                                                                                      \
    X(NameStator, "Stator")                                                                                    \
    X(NameRotorA, "RotorA")                                                                                    \
    X(NameRotorB, "RotorB")                                                                                    \
    X(NameRod, "Rod")                                                                                          \
    X(NameSlider, "Slider")                                                                                    \
    X(NameSolid, "Solid")                                                                                      \
    X(NameSplash, "Splash")                                                                                    \
    X(NameFlap, "Flap")                                                                                        \
    X(NameForcePoint, "ForcePoint")                                                                            \
    X(NameNozzle, "Nozzle")                                                                                    \
    X(NameJet, "Jet")                                                                                          \
    /* The editor's modes. */                                                                                  \
    X(ModeInitial, "initial")                                                                                  \
    X(ModeIntro, "intro")                                                                                      \
    X(ModeTutorial, "tutorial")                                                                                \
    X(ModeEdit, "edit")                                                                                        \
    X(ModeDelete, "delete")                                                                                    \
    X(ModeLook, "look")                                                                                        \
    X(ModeSave, "save")                                                                                        \
    X(ModeBrowse, "browse")                                                                                    \
    X(ModeMessage, "message")                                                                                  \
    X(ModeRun, "run")                                                                                          \
    /* A part's direction keywords. */                                                                         \
    X(DirectionLeft, "left")                                                                                   \
    X(DirectionRight, "right")                                                                                 \
    X(DirectionForward, "forward")                                                                             \
    X(DirectionBack, "back")                                                                                   \
    X(DirectionWheel, "wheel")                                                                                 \
    /* The control buttons' command messages and the relays. */                                               \
    X(Command1, "Command1")                                                                                    \
    X(Command2, "Command2")                                                                                    \
    X(Command3, "Command3")                                                                                    \
    X(Command4, "Command4")                                                                                    \
    X(Command5, "Command5")                                                                                    \
    X(Command6, "Command6")                                                                                    \
    X(Command7, "Command7")                                                                                    \
    X(Command8, "Command8")                                                                                    \
    X(RelayCommand1, "RelayCommand1")                                                                          \
    X(RelayCommand2, "RelayCommand2")                                                                          \
    X(RelayCommand3, "RelayCommand3")                                                                          \
    X(RelayCommand4, "RelayCommand4")                                                                          \
    /* Messages between the game's scripts. */                                                                 \
    X(MessageSelectPartType, "SelectPartType")                                                                 \
    X(MessageSkipIntro, "SkipIntro")                                                                           \
    /* The camera rig's child, the input manager's mouse axes, the screenshot file. */                         \
    X(NameRigCamera, "RigCamera")                                                                              \
    X(AxisMouseX, "Mouse X")                                                                                   \
    X(AxisMouseY, "Mouse Y")                                                                                   \
    X(ScreenshotFile, "Screenshot.png")                                                                        \
    /* The character scripts: input axes and buttons, messages, log lines. */                                  \
    X(AxisHorizontal, "Horizontal")                                                                            \
    X(AxisVertical, "Vertical")                                                                                \
    X(ButtonJump, "Jump")                                                                                      \
    X(ButtonSnap, "Snap")                                                                                      \
    X(MessageFall, "OnFall")                                                                                   \
    X(MessageLand, "OnLand")                                                                                   \
    X(MessageJump, "OnJump")                                                                                   \
    X(MessageExternalVelocity, "OnExternalVelocity")                                                           \
    X(MessageStartJump, "StartJump")                                                                           \
    X(MessageJumpApex, "OnJumpApex")                                                                           \
    X(MessageJumpLanded, "OnJumpLanded")                                                                       \
    X(LogFrameRateNoText, "FrameRateLabel needs a GUIText")                                                    \
    X(LogWalkerNoAnimation, "ThirdPersonWalker: no Animation")                                                 \
    X(LogWalkerNoClips, "ThirdPersonWalker: missing stand, walk or run clip")                                  \
    X(LogWalkerNoJumpClip, "ThirdPersonWalker: no jump clip")                                                  \
    X(LogChaseNoCamera, "ChaseCamera: no camera")                                                              \
    X(LogChaseNoWalker, "ChaseCamera: no ThirdPersonWalker")                                                   \
    /* The editor's interface: panels and controls under the interface root, the palette   \
       button's children, the tutorial's animator flags and end captions, the run keys. */    \
    X(PanelEditor, "edit")                                                                                     \
    X(PanelToolbar, "look")                                                                                    \
    X(PanelIntro, "intro")                                                                                     \
    X(PanelRun, "RunPanel")                                                                                    \
    X(PanelMessage, "MessagePanel")                                                                            \
    X(PanelSave, "SavePanel")                                                                                  \
    X(PanelBrowser, "BrowserPanel")                                                                            \
    X(NameLookMode, "LookMode")                                                                                \
    X(NameTutorial1, "Tutorial1")                                                                              \
    X(NameTutorial2, "Tutorial2")                                                                              \
    X(NameTutorial3, "Tutorial3")                                                                              \
    X(NameTutorial4, "Tutorial4")                                                                              \
    X(NameTutorialHint, "TutorialHint")                                                                        \
    X(NameCaptionA, "CaptionA")                                                                                \
    X(NameCaptionB, "CaptionB")                                                                                \
    X(NameLookCaption, "LookCaption")                                                                          \
    X(NamePartIcon, "PartIcon")                                                                                \
    X(NamePaletteScroll, "PaletteScroll")                                                                      \
    X(NamePaletteContent, "PaletteContent")                                                                    \
    X(NameNameField, "NameField")                                                                              \
    X(NameListContent, "ListContent")                                                                          \
    X(NamePaletteIcon, "Icon")                                                                                 \
    X(NamePaletteLabel, "Label")                                                                               \
    X(NameListLabel, "Label")                                                                                  \
    X(NameListThumbnail, "Thumbnail")                                                                          \
    X(MessageLoadBuild, "LoadBuild")                                                                           \
    X(MessageDeleteBuild, "DeleteBuild")                                                                       \
    X(PropertySkyTint, "_Tint")                                                                                \
    X(NamePointA, "PointA")                                                                                    \
    X(NamePointB, "PointB")                                                                                    \
    X(AnimatorFlagStep2, "step2")                                                                              \
    X(AnimatorFlagDelete, "delete")                                                                            \
    X(CaptionEndDelete, "Delete")                                                                              \
    X(CaptionEndPlace, "Place")                                                                                \
    X(KeyRun, "space")                                                                                         \
    X(KeyCommand3, "up")                                                                                       \
    X(KeyCommand4, "down")                                                                                     \
    X(KeyCommand5, "left")                                                                                     \
    X(KeyCommand6, "right")                                                                                    \
    X(KeyCommand2, "x")                                                                                        \
    X(SerializerVariable, "ORVEX_GAME_SERIALIZER")                                                             \
    X(SerializerValue, "reflection")                                                                           \
    X(LinkAddress, "https://www.example.com/orvex-sandbox")                                                    \
    /* Save files. */                                                                                          \
    X(BuildFolder, "/Builds")                                                                                  \
    X(BuildExtension, ".build")                                                                                \
    X(ThumbnailExtension, ".jpg")                                                                              \
    X(AutosaveName, "autosave")                                                                                \
    X(DefaultBuildName, "My build")                                                                            \
    X(TemporarySuffix, ".tmp")                                                                                 \
    /* The enemies: their object name and effect child, the five states, the eleven clips, the                 \
       alarm, the death notice, the damage message and the handlers weapons call by name. */                   \
    X(NameEnemy, "Enemy")                                                                                      \
    X(NameHurtEffect, "HurtEffect")                                                                            \
    X(EnemyStateIdle, "idle")                                                                                  \
    X(EnemyStateChase, "chase")                                                                                \
    X(EnemyStateAttack, "attack")                                                                              \
    X(EnemyStateFlee, "flee")                                                                                  \
    X(EnemyStateDead, "dead")                                                                                  \
    X(ClipIdle, "idle")                                                                                        \
    X(ClipWalk, "walk")                                                                                        \
    X(ClipRun, "run")                                                                                          \
    X(ClipSprint, "sprint")                                                                                    \
    X(ClipThrow, "throw")                                                                                      \
    X(ClipMelee1, "melee1")                                                                                    \
    X(ClipMelee2, "melee2")                                                                                    \
    X(ClipMelee3, "melee3")                                                                                    \
    X(ClipMelee4, "melee4")                                                                                    \
    X(ClipDeath1, "death1")                                                                                    \
    X(ClipDeath2, "death2")                                                                                    \
    X(MessageAlarm, "Alarm")                                                                                   \
    X(MessageEnemyDied, "OnEnemyDied")                                                                         \
    X(MessageApplyDamage, "ApplyDamage")                                                                       \
    X(MessageVanish, "Vanish")                                                                                 \
    X(MessageWound, "Wound")                                                                                   \
    X(MessageDieWithCorpse, "DieWithCorpse")                                                                   \
    X(MessageDieWithEffectB, "DieWithEffectB")                                                                 \
    X(MessageDieWithEffectC, "DieWithEffectC")                                                                 \
    X(MessageDieWithEffectD, "DieWithEffectD")                                                                 \
    X(MessageDieWithEffectE, "DieWithEffectE")                                                                 \
    X(MessageShrink, "Shrink")                                                                                 \
    X(MessageDieLater, "DieLater")                                                                             \
    X(MessageSinkCorpse, "SinkCorpse")                                                                         \
    /* Weapons, hazards and effects: the projectile's object name, the gun's and the hit                       \
       effect's children, the messenger's message and the spawner's start. */                                  \
    X(NameProjectile, "Projectile")                                                                            \
    X(NameMuzzle, "Muzzle")                                                                                    \
    X(NameEffectPoint, "EffectPoint")                                                                          \
    X(MessageTouched, "Touched")                                                                               \
    X(MessageBeginSpawning, "BeginSpawning")                                                                   \
    /* The log line of a scene's start. */                                                                     \
    X(StartMessage, "Orvex sandbox ready")

namespace GameLiterals
{
// Pasting k in front turns the entry Command1 into kCommand1, the constant Thruster registers its
// handler under. The result is an array and not a pointer, so its length including the terminator
// is part of its type. The value is inserted as written and must be a string literal; a bare 4
// would not initialise a char array, which is why layer numbers are quoted in the list. Being
// inline, the constants can be defined in a header that many source files include without clashing
// at link time.
#define ORVEX_GAME_LITERAL_CONSTANT(name, value) inline constexpr const char k##name[] = value;
// Produces one declaration per entry: X(TagWater, "Water") becomes the array kTagWater holding
// "Water". No separator is needed, as the helper macro supplies its own semicolon. A name used
// twice stops the build here as a redefinition, and that is what lets Find return the first match
// without looking for another. The helper is undefined straight afterwards so that it does not
// leak into including files, whereas ORVEX_GAME_LITERALS stays defined for the second expansion
// below and for any file that wants to expand the list its own way.
ORVEX_GAME_LITERALS(ORVEX_GAME_LITERAL_CONSTANT)
#undef ORVEX_GAME_LITERAL_CONSTANT

/// The layer numbers as scripts use them.
inline constexpr int kIgnoreRaycastLayer = 2;
// Belongs with the LayerWater entry, whose text is "4"; a renumbered layer means editing the list,
// this constant and the assertion below together. As an int it can be compared or shifted without
// parsing text: 1 << 4, for example, gives 16.
inline constexpr int kWaterLayer = 4;
// The counterpart of LayerUI, "5". The layer's name is a further entry, LayerUIName, so renaming
// the layer and renumbering it are separate edits.
inline constexpr int kUILayer = 5;
// Checked while compiling, so it costs nothing at run time. The string_view wrappers matter: ==
// between two char arrays compares their addresses, not their characters, while string_view
// compares length and content and can do so in a constant expression. Changing the text of
// LayerWater from "4" to "6" stops the build at this point, a reminder that the integer and the
// literal here have to be brought along.
static_assert(std::string_view(kLayerIgnoreRaycast) == "2" && std::string_view(kLayerWater) == "4" &&
                  std::string_view(kLayerUI) == "5",
              "the layer numbers as text and as numbers agree");

// One row of kTable. It holds two pointers to string literals and owns neither, so rows can be
// copied freely and there is nothing to release. It is an aggregate without constructors, filled
// by position, so the order of the fields is part of the contract: both have the same type, and
// swapping them would still compile while making Find search the values and return the names.
struct Entry
{
    // The key, spelled as in the list and without the k that the constant carries: "TagWater", not
    // "kTagWater". Renaming an entry therefore changes the constant and this key at once, and text
    // that refers to the old name no longer finds it.
    const char* name;
    // Has the same characters as the constant of that entry but is not the same array, so compare
    // the two by content and not by address. Values are not unique: "Label" and "edit" occur in
    // several rows, so a search from value back to name would have no single answer.
    const char* value;
};

// The # operator makes a string out of the entry's name, so the key cannot drift from the
// constant's spelling. X(TagWater, "Water") becomes Entry{"TagWater", "Water"} followed by a
// comma. That comma separates the rows, and the one left after the last row is allowed in a braced
// initialiser. Neither # here nor ## in the constants' helper expands its argument first, so even
// if an included header defined a macro with an entry's name, both forms would keep the name as
// written in the list.
#define ORVEX_GAME_LITERAL_ENTRY(name, value) Entry{#name, value},
// Rows stand in list order and the array's length is deduced from them, so no size has to be kept
// in step. The contents are fixed at compile time, which means code running in static initialisers
// can already search the table. As an inline variable it is one array shared by the whole program,
// not a copy per source file, and its rows are const, so no caller can redirect an entry.
inline constexpr Entry kTable[] = {ORVEX_GAME_LITERALS(ORVEX_GAME_LITERAL_ENTRY)};
#undef ORVEX_GAME_LITERAL_ENTRY

// The byte size of the array divided by that of one row: with 8-byte pointers a row takes 16
// bytes, so 100 rows would be 1600 / 16 = 100. It counts entries, not distinct values, and follows
// the list by itself. The division works only on the array; applied to a pointer to its first row,
// the same expression would give a meaningless number.
inline constexpr size_t kCount = sizeof(kTable) / sizeof(kTable[0]);

/// The value of the entry called name; null when there is none.
inline const char* Find(std::string_view name)
{
    // A linear search in list order. The comparison covers the whole name and respects case:
    // "TagWater" yields "Water", while "tagwater", "Tag" and "kTagWater" match nothing, and
    // neither does an empty name. Because name is a string_view it needs no terminator, so a
    // caller can pass a slice of a longer text, such as the part between the braces of
    // "${TagWater}", without copying it. The cost grows with the length of the list, whereas using
    // a constant directly involves no search at all.
    for (const Entry& entry : kTable)
        if (name == entry.name)
            return entry.value;
    // Null is the only sign of an unknown name, and callers have to test for it before making a
    // std::string or string_view from the result, since building either from a null pointer is
    // undefined behaviour. An entry whose value was an empty string would still return a non-null
    // pointer, so the two cases stay distinct. A pointer that is returned refers to a string
    // literal: it remains valid for the whole run and must be neither freed nor written through.
    return nullptr;
}
} // namespace GameLiterals
