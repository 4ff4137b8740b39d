// Which cipher a channel may run under. The web server names it in an
// answer that nothing authenticates, so only the 128-bit block ciphers are
// taken: a name of a weaker one is a man in the middle's, not a choice.
#pragma once

// True for "SEED" and "NEAT" (in any letter case).
bool AxChannelCipherAccepted(const char* name);
