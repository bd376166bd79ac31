/*
 * Builds the image that holds the sample scripts' classes. The engine assemblies are registered
 * first, then the image is created, then one declare function per script or enum adds its class
 * and, where it has them, its string literals. The image pointer serves both as the result handed
 * out later and as the mark that registration has happened. A new script needs its header here and
 * a call in the list; without the call its class is not in the image.
 */
#include "samples/Scripts/SampleScriptsAssembly.h"

#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "samples/Scripts/AbstractSpawner.h"
#include "samples/Scripts/AllFieldKinds.h"
#include "samples/Scripts/AnimationProbe.h"
#include "samples/Scripts/AnimatorProbe.h"
#include "samples/Scripts/FigureProbe.h"
#include "samples/Scripts/AwakeFailure.h"
#include "samples/Scripts/CanvasLabel.h"
#include "samples/Scripts/CanvasQuad.h"
#include "samples/Scripts/CommandRelay.h"
#include "samples/Scripts/ChaseProbe.h"
#include "samples/Scripts/ChaseTarget.h"
#include "samples/Scripts/ControllerProbe.h"
#include "samples/Scripts/ControlLamp.h"
#include "samples/Scripts/ControlsProbe.h"
#include "samples/Scripts/ContactLogger.h"
#include "samples/Scripts/ControlPart.h"
#include "samples/Scripts/ControlRoot.h"
#include "samples/Scripts/CoreProbe.h"
#include "samples/Scripts/Countdown.h"
#include "samples/Scripts/Difficulty.h"
#include "samples/Scripts/DropProbe.h"
#include "samples/Scripts/Direction.h"
#include "samples/Scripts/FloatBehaviour.h"
#include "samples/Scripts/GenericBehaviour.h"
#include "samples/Scripts/HalfGain.h"
#include "samples/Scripts/HingeProbe.h"
#include "samples/Scripts/SlideProbe.h"
#include "samples/Scripts/OrbitProbe.h"
#include "samples/Scripts/StartAt.h"
#include "samples/Scripts/SunProbe.h"
#include "samples/Scripts/EnvironmentProbe.h"
#include "samples/Scripts/InputFieldProbe.h"
#include "samples/Scripts/InventoryItem.h"
#include "samples/Scripts/ItemStats.h"
#include "samples/Scripts/KeyboardProbe.h"
#include "samples/Scripts/LifecycleLogger.h"
#include "samples/Scripts/BuildProbe.h"
#include "samples/Scripts/MovieProbe.h"
#include "samples/Scripts/PrebuiltProbe.h"
#include "samples/Scripts/AfloatProbe.h"
#include "samples/Scripts/WaterProbe.h"
#include "samples/Scripts/ProofProbe.h"
#include "samples/Scripts/RectPlacement.h"
#include "samples/Scripts/RunStarter.h"
#include "samples/Scripts/SampleLogger.h"
#include "samples/Scripts/SceneLoader.h"
#include "samples/Scripts/PlatformSpinner.h"
#include "samples/Scripts/ScrollProbe.h"
#include "samples/Scripts/SelectableProbe.h"
#include "samples/Scripts/ScoreFlags.h"
#include "samples/Scripts/ScreenshotTaker.h"
#include "samples/Scripts/ThumbnailProbe.h"
#include "samples/Scripts/ScriptedQuad.h"
#include "samples/Scripts/TeamColor.h"
#include "samples/Scripts/TimedSpawner.h"
#include "samples/Scripts/TouchMover.h"
#include "samples/Scripts/SolidQuadGraphic.h"
#include "samples/Scripts/VertexHelperQuad.h"
#include "samples/Scripts/WheelPart.h"
#include "samples/Scripts/UITapTarget.h"
#include "samples/Scripts/WalkProbe.h"
#include "samples/Scripts/WalkerProbe.h"

namespace
{
// Set once during registration and not reset afterwards.
QuarnImage* s_Image = nullptr;
} // namespace

void RegisterSampleScriptsAssembly()
{
    // A second call does nothing, so the classes are not declared twice.
    if (s_Image)
        return;
    // The script classes name engine classes such as MonoBehaviour as their parents, so the engine
    // side has to be registered before they are declared.
    RegisterOrvexEngineAssembly();
    RegisterOrvexEngineUIAssembly();
    // Stored before the declarations begin, so a nested call to this function would return at the
    // check above, and the getter already answers while the list is being worked through.
    s_Image = quarn_assembly_image(quarn_register_assembly(kSampleScriptsAssemblyName));
    DeclareSampleLogger(s_Image);
    DeclareLifecycleLogger(s_Image);
    DeclareAwakeFailure(s_Image);
    DeclareTouchMover(s_Image);
    DeclareChaseTarget(s_Image);
    DeclareChaseProbe(s_Image);
    DeclareKeyboardProbe(s_Image);
    DeclareMovieProbe(s_Image);
    DeclareHalfGain(s_Image);
    DeclareStartAt(s_Image);
    DeclareControllerProbe(s_Image);
    // Also declares the five string literals the loader needs; its Start uses the scene name at
    // once.
    DeclareSceneLoader(s_Image);
    DeclareCoreProbe(s_Image);
    DeclareControlRoot(s_Image);
    DeclareControlPart(s_Image);
    DeclareControlLamp(s_Image);
    DeclareCommandRelay(s_Image);
    // Brings the "OnRunStart" message name with it, which the script broadcasts ten frames into a
    // run.
    DeclareRunStarter(s_Image);
    DeclarePrebuiltProbe(s_Image);
    DeclareBuildProbe(s_Image);
    DeclareAfloatProbe(s_Image);
    DeclareWaterProbe(s_Image);
    // Its controller field is typed as a plain MonoBehaviour, so this declaration needs no class
    // from the game's own assembly.
    DeclareProofProbe(s_Image);
    DeclarePlatformSpinner(s_Image);
    DeclareWalkerProbe(s_Image);
    DeclareDropProbe(s_Image);
    DeclareHingeProbe(s_Image);
    DeclareWheelPart(s_Image);
    DeclareContactLogger(s_Image);
    DeclareSlideProbe(s_Image);
    DeclareWalkProbe(s_Image);
    DeclareAnimationProbe(s_Image);
    DeclareAnimatorProbe(s_Image);
    // No header above bears this class's name; the declaration comes in through one of the others.
    DeclareStateLogger(s_Image);
    DeclareFigureProbe(s_Image);
    // The field-layout scripts: each class after the classes it names directly.
    DeclareTeamColor(s_Image);
    // From here to the field-layout scripts' end the order matters: a new enum or class goes above
    // the first class that has a field of its type.
    DeclareDirection(s_Image);
    DeclareDifficulty(s_Image);
    DeclareScoreFlags(s_Image);
    DeclareItemStats(s_Image);
    DeclareInventoryItem(s_Image);
    DeclareAllFieldKinds(s_Image);
    DeclareCountdown(s_Image);
    DeclareAbstractSpawner(s_Image);
    DeclareTimedSpawner(s_Image);
    DeclareGenericBehaviour(s_Image);
    DeclareFloatBehaviour(s_Image);
    DeclareScreenshotTaker(s_Image);
    // Adds two classes: the script and the coroutine iterator nested in it.
    DeclareScriptedQuad(s_Image);
    DeclareVertexHelperQuad(s_Image);
    DeclareCanvasQuad(s_Image);
    DeclareSolidQuadGraphic(s_Image);
    DeclareRectPlacement(s_Image);
    DeclareThumbnailProbe(s_Image);
    DeclareCanvasLabel(s_Image);
    DeclareSunProbe(s_Image);
    DeclareEnvironmentProbe(s_Image);
    DeclareOrbitProbe(s_Image);
    DeclareUITapTarget(s_Image);
    DeclareSelectableProbe(s_Image);
    DeclareScrollProbe(s_Image);
    DeclareInputFieldProbe(s_Image);
    DeclareControlsProbe(s_Image);
}

// Does not register on demand, so callers have to run the registration first.
QuarnImage* GetSampleScriptsImage()
{
    return s_Image;
}
