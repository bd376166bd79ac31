#pragma once
// Test classes of the rebuild registry and the graphic tests ("Tests" namespace):
//   "RebuildProbe": an ICanvasRebuildElement that records its calls in ReceiverCalls and
//                   acts by its fields
//   "ClipRectProbe": an IClipRectSource with a fixed canvas rectangle
//   "FontClient": an IFontTextureClient that records "font changed <id>"
//   "TestGraphic": a Graphic with nothing overridden
//   "MeshCounter": a BaseMeshEffect that records "modify <vertex count>"
//   "RaycastRefuser": an IRaycastLocationFilter that records "asked" and answers its field
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rect.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnApi.h"

/// What a RebuildProbe does in Rebuild, in its act phase.
enum class ProbeAction : int32_t
{
    Record,                 ///< nothing more
    RegisterOtherForLayout, ///< records "layout <result>" of registering other
    RegisterOtherForGraphic, ///< records "graphic <result>" of registering other
    Raise,                  ///< raises InvalidOperationException "probe failed"
};

struct RebuildProbe : QuarnObject
{
    int32_t id;
    int32_t action;   ///< a ProbeAction
    int32_t actPhase; ///< the CanvasUpdatePhase in which it acts
    bool destroyed;
    bool raiseWhenDone; ///< OnLayoutDone raises
    QuarnObject* other;
    OrvexEngine::Transform* transform;
};

struct ClipRectProbe : QuarnObject
{
    OrvexEngine::Rect rect;
};

struct FontClient : QuarnObject
{
    int32_t id;
    QuarnObject* font;
};

struct RaycastRefuser : OrvexEngine::MonoBehaviour
{
    bool accepts;
};
/// Run by every RaycastRefuser when it is asked, before it answers; none unless a test sets it.
extern void (*g_RaycastRefuserAsked)();

RebuildProbe* NewRebuildProbe(int32_t id, OrvexEngine::Transform* transform = nullptr);
ClipRectProbe* NewClipRectProbe(OrvexEngine::Rect rect);
FontClient* NewFontClient(int32_t id, QuarnObject* font);
