// Vestrel's entry point on Windows: the program's start and stop sequence (RunProgram) over the
// Windows front-end.
#include <windows.h>

#include "app/form_lifecycle.h"
#include "app/win32/application.h"
#include "app/win32/form1.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    vestrel::TApplication app(instance);
    return vestrel::RunProgram(app);
}
