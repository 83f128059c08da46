#include "krlinfo.h"
#include "pc/run.h"

int main(int argc, char** argv) { return pc::Run(argc, argv, krlinfo::Main); }
