// Everything a program of the kit may call.
#pragma once
#include "pc/bios.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/opl.h"
#include "pc/ports.h"
#include "pc/run.h"
#include "pc/runtime.h"
#include "pc/textfile.h"
#include "pc/timer.h"
