#pragma once

// Every variable of the player and the Sound Blaster driver back to zero, as a freshly loaded
// program has them.
void ForgetPlayerState();
