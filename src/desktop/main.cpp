/*
 * Hands the arguments, without the program name, and the standard streams to FixlaneMain.
 */
#include <iostream>
#include <string>
#include <vector>

#include "desktop/DesktopMain.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return FixlaneMain(args, std::cout, std::cerr);
}
