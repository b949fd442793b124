#pragma once

// Every variable of the program's path through the engine back to what a freshly loaded
// program has.
void ForgetGusState();
