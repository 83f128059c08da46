#include "nupsetup.h"
#include "pc/run.h"

int main(int argc, char** argv) {
  return pc::Run(argc, argv, nupsetup::Main, {.prefer_terminal = true});
}
