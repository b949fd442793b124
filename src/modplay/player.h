#pragma once
#include "modplay/module.h"

void StartPlayer(ModuleInfo& module);
void StopPlayer(ModuleInfo& module);
