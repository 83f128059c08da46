// appgen: the membership application generator.
#include "appgen.h"
#include "pc/run.h"

int main(int argc, char** argv) { return pc::Run(argc, argv, appgen::Main); }
