#pragma once
// demo-gus's music through the engine: start-up, start, stop (pending).
void GusStartUp();
void GusSetStartVolume();
void GusStartMusic();
void GusStop();
