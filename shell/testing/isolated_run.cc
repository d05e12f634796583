// isolated_run COMMAND [ARGS...]: runs COMMAND in a network namespace of its
// own (see network_isolation.h), for test scripts that start the program.
// Exits 125 when the namespace cannot be had and 127 when COMMAND cannot run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/testing/network_isolation.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: isolated_run COMMAND [ARGS...]\n");
    return 2;
  }
  if (auto isolated = kelmira::testing::IsolateNetwork(); !isolated.has_value()) {
    std::fprintf(stderr, "isolated_run: no network namespace of its own: %s\n", isolated.error().Text().c_str());
    return 125;
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "isolated_run: %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
