#include "gus/engine_calls.h"

// Entries match the members of EngineCalls by position, so both orders must agree.
constexpr EngineCalls LinkedEngine = {
    EngineLoadDriver, EngineFreeDriver, EngineLoadModule, EngineStartOutput, EngineMusicVolume,
    EngineStartMusic, EngineStopMusic,  EngineStopOutput, EngineFreeModule,
};

EngineCalls Engine = LinkedEngine;
