#pragma once
// OrvexEngine.SendMouseEvents: once a frame, the GUI element, 3D collider and 2D collider under
// the pointer as the cameras see them, and the OnMouse messages to their scripts.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Camera;
struct GameObject;

/// SendMouseEvents.HitInfo: empty when either reference is null.
struct HitInfo
{
    GameObject* target;
    Camera* camera;
};

struct SendMouseEvents : QuarnObject
{
};

/// Three entries each: the GUI element target, the 3D target, the 2D target.
struct SendMouseEventsStatics
{
    bool s_MouseUsed;
    QuarnArray* m_LastHit;
    QuarnArray* m_MouseDownHit;
    QuarnArray* m_CurrentHit;
    QuarnArray* m_Cameras;
};
SendMouseEventsStatics* SendMouseEvents_Statics();

/// One pass; cameras rendering into a texture give no target when skipRTCameras is non-zero.
void SendMouseEvents_DoSendMouseEvents(int32_t skipRTCameras);
/// The GUI used the event: the next pass looks through no camera.
void SendMouseEvents_SetMouseMoved();

bool HitInfo_op_Implicit(HitInfo exists);
bool HitInfo_Compare(HitInfo a, HitInfo b);
void HitInfo_SendMessage(HitInfo* self, QuarnString* name);

void DeclareSendMouseEvents(QuarnImage* image);
} // namespace OrvexEngine
