// The Linux build shows main.cpp's text as it stands.
#include "tools/notify/help_text.h"

const char* HelpText(const char* portable) { return portable; }
