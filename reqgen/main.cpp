// reqgen, the mod request generator.
#include "pc/run.h"
#include "reqgen.h"

int main(int argc, char** argv) { return pc::Run(argc, argv, reqgen::Main); }
