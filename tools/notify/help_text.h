// The text that ztq-notify's --help and its usage errors show: the build's
// own (main.cpp) where the system has the prefix and the producers' group,
// or one in Windows terms (windows/help_text.cpp).
#pragma once

// `portable`: the text main.cpp writes for the Linux platform layer.
const char* HelpText(const char* portable);
