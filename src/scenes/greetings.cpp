#include "scenes/greetings.h"
#include "shell/edition.h"
void Greetings() { ThisEdition->closing_fade(); }
