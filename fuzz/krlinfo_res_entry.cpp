// The info screen's art compiler, its main callable from the art target.
#define main KrlinfoResMain
#include "tools/krlinfo_res/krlinfo_res.cpp"
