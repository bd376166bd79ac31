#pragma once
#include "Runtime/Core/Threads/ThreadSharedObject.h"
