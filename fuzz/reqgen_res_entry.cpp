// The request generator's art compiler, its main callable from the art target.
#define main ReqgenResMain
#include "tools/reqgen_res/reqgen_res.cpp"
