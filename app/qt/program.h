// The Qt program's front-end of the start and stop sequence (RunProgram): the application object,
// told the program's name only; the window, after which the capabilities go; the main loop, in
// which SIGTERM, SIGINT, SIGHUP and every other termination signal (PrepareProcessSignals) close
// the window (also during the start, which then ends before the window is shown), a window
// destroyed by another X client ends it as a closed one does, and a lost display takes the
// guard's end. A failed start ends with 1 once its box is closed (by OK, by one of those signals
// or by another X client destroying it). Main thread.
#pragma once

#include <chrono>
#include <exception>
#include <memory>

#include "app/qt/application.h"

namespace vestrel {

class TForm1;
class TPlatformGuard;

class TProgram {
public:
    using TForm = TForm1;

    // `platform` was made before Qt started; `programName` is the command line's first word, or
    // null.
    TProgram(TPlatformGuard& platform, char* programName);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // The window, hidden, with its receiver started; port 514 is then bound, and nothing the
    // program does from there on needs a privilege. Throws the receiver's start-up failures and
    // std::system_error when the capabilities cannot be dropped.
    std::unique_ptr<TForm1> BuildForm();
    void ShowStartError(const std::exception& failure);
    void Run(TForm1& form);
    void Hide(TForm1& form);
    // Every line is in its file: what is left is the window's teardown, which a display that
    // does not answer can hold for ever. Past kTeardownLimit the program ends without it, with
    // the same exit code.
    void Saved();
    static constexpr std::chrono::seconds kTeardownLimit{5};

private:
    TPlatformGuard& platform_;
    char* programName_;
    // The program takes no arguments, and Qt takes none either (-style, -reverse, -qwindowtitle
    // would change the window): it is told only the program's name.
    int qtArgc_;
    char* qtArgv_[2];
    TApplication app_;
};

}  // namespace vestrel
