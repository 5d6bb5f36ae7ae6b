// A shared library that exports none of the extension-agent entry points.
extern "C" int NotAnAgent() { return 0; }
