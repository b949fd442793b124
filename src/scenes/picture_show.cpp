#include "scenes/picture_show.h"
void PictureShow() {}
