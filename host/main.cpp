// ztr-runner: the native host.
#include "shell/start.h"

int main(int argc, char** argv) {
    ztr::shell::StartOptions options;
    return ztr::shell::startHost(argc, argv, options);
}
