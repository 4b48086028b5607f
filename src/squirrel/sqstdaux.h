// The standard error handlers: a compiler-error printer and a runtime handler
// that prints the error, the call stack and the locals through the print function.
#pragma once

#include "squirrel/squirrel.h"

extern "C" {
void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);
}
