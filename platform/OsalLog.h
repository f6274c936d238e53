/*
 * One log module, shared as a single inline object by every includer.
 */
#pragma once

#include "ModuleLog.h"

inline ModuleLog osalLog("quillo/osal");
