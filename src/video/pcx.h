#pragma once
// The loader of the show's 256-colour PCX pictures.
#include <string>

// Sets mode 13h and draws the picture from the top-left corner of the screen; the file's
// palette goes to PicturePalette only. A version-5 file leaves the colour table black so the
// scene decides how the picture appears. A file without the palette marker changes nothing.
// A file that cannot be opened or is too short for its header and palette stops the program.
void LoadPcx(const std::string& name);
