// A harmless stand-in for a downloaded update: a GUI-subsystem program that shows nothing and
// ends at once with a recognisable exit code. The update tests sign it and start it.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 42; }
