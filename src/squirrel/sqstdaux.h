// The standard error handlers: a compiler-error printer and a runtime handler
// that prints the error, the call stack and the locals through the print function.
#pragma once

#include "squirrel/squirrel.h"

extern "C" {
// Where a line of a compiled source was written: a host whose sources are
// preprocessed (includes expanded) gives the file (into name, at most size
// bytes with its terminator) and line as written; false leaves them as
// compiled.
typedef SQBool (*SQSTDLINEMAPFUNCTION)(void* user, const SQChar* source, SQInteger line, SQChar* name,
                                       SQInteger size, SQInteger* mapped);
void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);
// The same, each frame's file and line through map.
void sqstd_printcallstackmapped(HSQUIRRELVM v, SQSTDLINEMAPFUNCTION map, void* user);
}
