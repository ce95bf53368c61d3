// The power-cut test's child: powercut_child <kind> rewrites the kind's file of the program folder
// (PRINTER_PROGRAM_FOLDER) through the system's writer, the two versions in turn, until it is killed.
// It says "r" on standard output once its first write is done, so the kills land in the rewriting.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "powercut/powercut_writers.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string kind = argv[1];
  try {
    powercut::WriteVersion(kind, 0);
    (void)!::write(1, "r", 1);
    for (int i = 1;; ++i) powercut::WriteVersion(kind, i % 2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "powercut_child %s: %s\n", kind.c_str(), e.what());
    return 1;
  }
}
