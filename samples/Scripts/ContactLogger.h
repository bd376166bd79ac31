#pragma once
// ContactLogger: logs the collision, trigger and joint-break messages its game object
// receives, with the collision's relative velocity and its first contact's normal.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct ContactLogger : OrvexEngine::MonoBehaviour
{
};

void DeclareContactLogger(QuarnImage* image);
