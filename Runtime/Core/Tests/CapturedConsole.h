#pragma once
#include "Runtime/Testing/ConsoleCapture.h"

using CapturedConsole = ConsoleCapture;
