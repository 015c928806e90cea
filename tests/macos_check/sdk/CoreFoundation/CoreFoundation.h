#pragma once
// CoreFoundation umbrella.
#include "CFBase.h"
#include "CFArray.h"
#include "CFDictionary.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFRunLoop.h"
#include "CFMachPort.h"
#include "CFDate.h"
