// Vestrel's entry point: the program's start and stop sequence (RunProgram) over the Qt
// front-end. Every end but a failed start and a lost display is the normal shutdown with exit
// code 0; a display that cannot be opened or is lost ends with 1 and one line on standard error.
#include <clocale>

#include "app/form_lifecycle.h"
#include "app/qt/application.h"
#include "app/qt/form1.h"
#include "app/qt/platform_guard.h"
#include "app/qt/program.h"
#include "app/qt/standard_descriptors.h"

int main(int argc, char* argv[]) {
    vestrel::OpenMissingStandardDescriptors();  // before anything takes their numbers
    std::setlocale(LC_ALL, "");        // event stamps follow the user's date and time formats
    vestrel::PrepareProcessSignals();  // before any thread exists
    vestrel::TPlatformGuard platform;  // before Qt starts
    vestrel::TProgram program(platform, argc > 0 ? argv[0] : nullptr);
    return vestrel::RunProgram(program);
}
