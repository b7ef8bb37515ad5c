// ztr-runner: the native host.
#include "shell/start.h"

int main(int argc, char** argv) {
    return ztr::shell::startHost(argc, argv, ztr::shell::StartOptions{});
}
