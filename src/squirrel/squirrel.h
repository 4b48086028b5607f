// The host interface of our Squirrel 2.2 engine: the 2.2.5 types, constants and
// prototypes, with the stack model of that version (index 1 = base of the
// current frame, -1 = top).
#pragma once

#include <cstddef>

typedef int SQInteger;
typedef unsigned int SQUnsignedInteger;
typedef float SQFloat;
typedef char SQChar;
typedef SQUnsignedInteger SQBool;
typedef SQInteger SQRESULT;
typedef void* SQUserPointer;

struct SQVM;
typedef SQVM* HSQUIRRELVM;

#define SQTrue 1
#define SQFalse 0
#define SQ_OK 0
#define SQ_ERROR (-1)
#define SQ_FAILED(res) ((res) < 0)
#define SQ_SUCCEEDED(res) ((res) >= 0)
#define SQ_VMSTATE_IDLE 0
#define SQ_VMSTATE_RUNNING 1
#define SQ_VMSTATE_SUSPENDED 2
#define SQ_SUSPEND_FLAG (-666)
#define SQ_MATCHTYPEMASKSTRING (-99999)

#define SQOBJECT_REF_COUNTED 0x08000000
#define SQOBJECT_NUMERIC 0x04000000
#define SQOBJECT_DELEGABLE 0x02000000
#define SQOBJECT_CANBEFALSE 0x01000000

enum SQObjectType {
  OT_NULL = 0x01000001,
  OT_INTEGER = 0x05000002,
  OT_FLOAT = 0x05000004,
  OT_BOOL = 0x01000008,
  OT_STRING = 0x08000010,
  OT_TABLE = 0x0A000020,
  OT_ARRAY = 0x08000040,
  OT_USERDATA = 0x0A000080,
  OT_CLOSURE = 0x08000100,
  OT_NATIVECLOSURE = 0x08000200,
  OT_GENERATOR = 0x08000400,
  OT_USERPOINTER = 0x00000800,
  OT_THREAD = 0x08001000,
  OT_FUNCPROTO = 0x08002000,
  OT_CLASS = 0x08004000,
  OT_INSTANCE = 0x0A008000,
  OT_WEAKREF = 0x08010000,
};

typedef struct tagSQStackInfos {
  const SQChar* funcname;
  const SQChar* source;
  SQInteger line;
} SQStackInfos;

typedef SQInteger (*SQFUNCTION)(HSQUIRRELVM);
typedef void (*SQPRINTFUNCTION)(HSQUIRRELVM, const SQChar* fmt, ...);
typedef void (*SQCOMPILERERROR)(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                                SQInteger column);

extern "C" {
HSQUIRRELVM sq_open(SQInteger initialstacksize);
void sq_close(HSQUIRRELVM v);
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc);
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v);
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f);
void sq_seterrorhandler(HSQUIRRELVM v);
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable);
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror);
void sq_pushroottable(HSQUIRRELVM v);
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len);
void sq_pushinteger(HSQUIRRELVM v, SQInteger n);
void sq_pushfloat(HSQUIRRELVM v, SQFloat f);
void sq_pushbool(HSQUIRRELVM v, SQBool b);
void sq_pushnull(HSQUIRRELVM v);
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p);
void sq_push(HSQUIRRELVM v, SQInteger idx);
void sq_newtable(HSQUIRRELVM v);
void sq_newarray(HSQUIRRELVM v, SQInteger size);
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars);
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask);
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror);
SQRESULT sq_suspendvm(HSQUIRRELVM v);
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror);
SQInteger sq_getvmstate(HSQUIRRELVM v);
SQInteger sq_gettop(HSQUIRRELVM v);
void sq_settop(HSQUIRRELVM v, SQInteger newtop);
void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop);
void sq_poptop(HSQUIRRELVM v);
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx);
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i);
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f);
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c);
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p);
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err);
void sq_getlasterror(HSQUIRRELVM v);
void sq_reseterror(HSQUIRRELVM v);
SQInteger sq_collectgarbage(HSQUIRRELVM v);
// A pointer the host keeps with the machine (its own object).
void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p);
SQUserPointer sq_getforeignptr(HSQUIRRELVM v);
// The call at `level` (0 the running one, 1 its caller...): function name,
// source name and current line (-1 for a native). SQ_ERROR past the stack.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si);

// Host extension: a bound on the work scripts may do, for running untrusted or
// runaway code. Each backward jump (a loop turn) and each call of a script
// function is one step, and each KiB of new strings and array slots one more,
// counted over the VM and all its threads. Once more than `limit` steps have
// been taken since the call, every further step raises the runtime error
// "step limit exceeded", which ends the running call with an error even
// through a try/catch. A limit of 0 or less removes the bound (the default).
void sq_setsteplimit(HSQUIRRELVM v, SQInteger limit);
// Steps taken since the last sq_setsteplimit.
SQInteger sq_getstepcount(HSQUIRRELVM v);
}
