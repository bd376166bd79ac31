/*
 * Registers the game's script assembly with the Quarn runtime and declares its classes into a
 * single image. The engine and UI assemblies are registered first, then the image is created and
 * passed to the declaring functions one after another. The stored image pointer is both what
 * GetGameImage hands out and the mark that registration has already begun.
 */
#include "Managed/Game/GameAssembly.h"

#include "Managed/Game/Build/BuildController.h"
#include "Managed/Game/Build/AeroSurface.h"
#include "Managed/Game/Build/BuildListItem.h"
#include "Managed/Game/Build/BuildRecord.h"
#include "Managed/Game/Build/FloatingBody.h"
#include "Managed/Game/Build/MotorParts.h"
#include "Managed/Game/Build/PartBody.h"
#include "Managed/Game/Build/SimpleFloater.h"
#include "Managed/Game/Build/SliderSpringPart.h"
#include "Managed/Game/Build/Thruster.h"
#include "Managed/Game/Build/PartInfo.h"
#include "Managed/Game/Stock/CharacterMotor.h"
#include "Managed/Game/Stock/ChaseCamera.h"
#include "Managed/Game/Stock/FPSInputController.h"
#include "Managed/Game/Stock/FrameRateLabel.h"
#include "Managed/Game/Stock/PlatformInputController.h"
#include "Managed/Game/Stock/StockShared.h"
#include "Managed/Game/Stock/ThirdPersonWalker.h"
#include "Managed/Game/World/ClockSun.h"
#include "Managed/Game/World/EmptyBehaviour.h"
#include "Managed/Game/World/Enemy.h"
#include "Managed/Game/World/InertMarker.h"
#include "Managed/Game/World/LanguageTable.h"
#include "Managed/Game/World/MessageRelayButton.h"
#include "Managed/Game/World/MouseLookRotator.h"
#include "Managed/Game/World/MusicFadeIn.h"
#include "Managed/Game/World/OrbitCamera.h"
#include "Managed/Game/World/PressFlag.h"
#include "Managed/Game/World/ScreenshotKey.h"
#include "Managed/Game/World/StartLogger.h"
#include "Managed/Game/World/TaggedValueSender.h"
#include "Managed/Game/World/TextLocalizer.h"
#include "Managed/Game/World/TextureStepper.h"
#include "Managed/Game/World/BezierPathGizmo.h"
#include "Managed/Game/World/DistanceLogger.h"
#include "Managed/Game/World/Spinner.h"
#include "Managed/Game/World/TextureScroll.h"
#include "Managed/Game/World/UnderwaterFog.h"
#include "Managed/Game/World/VelocityClamp.h"
#include "Managed/Game/World/Weapons.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"

namespace
{
// Written once, by RegisterGameAssembly, and not reset afterwards.
QuarnImage* s_Image = nullptr;
} // namespace

void RegisterGameAssembly()
{
    if (s_Image)
        return;
    // Game classes build on engine ones: SliderSpringPart and Thruster, for instance, pass
    // QuarnClassOf<MonoBehaviour> to Parent. The engine's classes therefore have to be declared
    // before any class below.
    RegisterOrvexEngineAssembly();
    RegisterOrvexEngineUIAssembly();
    // Set before the classes are declared, so a non-null image shows that registration has
    // started, not that it has finished.
    s_Image = quarn_assembly_image(quarn_register_assembly(kGameAssemblyName));
    // Called ahead of the using directive because this function is found in the global namespace;
    // the calls after it can rely on names from Game.
    DeclareBuildRecord(s_Image);
    using namespace Game;
    DeclarePartInfo(s_Image);
    DeclareMotorParts(s_Image);
    DeclareSliderSpringPart(s_Image);
    DeclarePartBody(s_Image);
    DeclareBuildController(s_Image);
    // No header of this name is included above; the declaration arrives through one of the others,
    // so removing an include that looks unneeded may break this call.
    DeclareGhostOverlapCheck(s_Image);
    DeclareBuildListItem(s_Image);
    // Buoyancy and propulsion.
    DeclareFloatingBody(s_Image);
    DeclareSimpleFloater(s_Image);
    DeclareAeroSurface(s_Image);
    DeclareThruster(s_Image);
    DeclareStartLogger(s_Image);
    DeclareTextureStepper(s_Image);
    DeclareBezierPathGizmo(s_Image);
    DeclareDistanceLogger(s_Image);
    DeclareSpinner(s_Image);
    DeclareTextureScroll(s_Image);
    DeclareUnderwaterFog(s_Image);
    DeclareVelocityClamp(s_Image);
    DeclareInertMarker(s_Image);
    DeclareTaggedValueSender(s_Image);
    DeclarePressFlag(s_Image);
    DeclareClockSun(s_Image);
    // The camera rig, the language table and the small interface scripts.
    DeclareOrbitCamera(s_Image);
    DeclareMouseLookRotator(s_Image);
    DeclareScreenshotKey(s_Image);
    DeclareLanguageTable(s_Image);
    DeclareTextLocalizer(s_Image);
    DeclareMusicFadeIn(s_Image);
    DeclareMessageRelayButton(s_Image);
    DeclareEmptyBehaviour(s_Image);
    // Weapons, hazards and effects.
    DeclareWeapons(s_Image);
    // The stock character scripts.
    DeclareStockInputNames();
    // The input names are declared just before this, by a call that takes no image; keep it ahead
    // of the character scripts.
    DeclareCharacterMotor(s_Image);
    DeclareFPSInputController(s_Image);
    DeclarePlatformInputController(s_Image);
    DeclareFrameRateLabel(s_Image);
    DeclareThirdPersonWalker(s_Image);
    DeclareChaseCamera(s_Image);
    // The enemies.
    DeclareEnemy(s_Image);
}

// Does not register on demand, so a caller that needs the image has to run RegisterGameAssembly
// first or handle null.
QuarnImage* GetGameImage()
{
    return s_Image;
}
