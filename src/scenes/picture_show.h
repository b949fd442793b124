#pragma once
// Scene 1: the title revealed colour range by colour range, then the second picture.
void PictureShow();
