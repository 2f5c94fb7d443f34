// The command-line runner's reader of the text on the CPC screen, built into this program too.
#include "cli/screen_text.cpp"
