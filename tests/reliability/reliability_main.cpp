// Every check runs the real program inside a private network namespace of its own (CTest runs
// each case as a process of its own), so its traffic reaches no one but the program.
#include "tests/support/test_main.h"

int main(int argc, char** argv) {
    return vestrel::testing::TestMain(argc, argv, "vestrel-reliability");
}
