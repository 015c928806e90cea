#pragma once
// CoreAudio umbrella.
#include "AudioHardware.h"
