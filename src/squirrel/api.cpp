// The host C API over the virtual machine.
#include <cstring>

#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

using namespace sqimpl;

namespace {

// Lets a host drive the virtual machine through its value stack: it pushes values, calls closures,
// reads results back and registers native functions. Indices and counts are mostly taken relative
// to the base of the running frame, so a native function sees its own arguments from slot 1.
// Failures come back as SQ_ERROR, usually with a message in the machine's lastError. Globals such
// as the root table, string table, print function and step counter live in one SharedState, which
// sq_open builds and sq_close tears down. A suspended machine must go on through sq_wakeupvm,
// because sq_call refuses it.
SQObjectType PublicType(const Value& v) { return v.type; }

// The message is stored in lastError even when raise is false; raise decides just whether the
// host's handler is called too. A null source name reaches the handler as an empty string.
void CompileError(HSQUIRRELVM v, const std::string& msg, const char* src, SQInteger line, SQInteger col,
                  bool raise) {
  v->lastError = NewString(v->S(), msg);
  if (raise && v->S()->compilerHandler) v->S()->compilerHandler(v, msg.c_str(), src ? src : "", line, col);
}

}  // namespace

extern "C" {

// The order matters: the root table must exist before RegisterBaseLibrary fills it, and the
// machine needs a working stack because natives are built by pushing them. A size outside 1 to
// 1048575 is ignored and the constructor's own stack size stays.
HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  auto* ss = new SharedState();
  auto* v = new SQVM(ss);
  v->refs = 1;
  if (initialstacksize > 0 && initialstacksize < (1 << 20)) v->stack.resize(static_cast<size_t>(initialstacksize));
  ss->mainVm = v;
  for (int m = 0; m < MT_COUNT; ++m) ss->metaNames[m] = NewString(ss, kMetaNames[m]);
  ss->constructorName = NewString(ss, "constructor");
  ss->root = Value(NewObj<Table>(ss));
  ss->consts = Value(NewObj<Table>(ss));
  CreateDefaultDelegates(v);
  RegisterBaseLibrary(v);
  return v;
}

// Closes the whole state, so a call with a thread other than the main machine does nothing. The
// roots (child data, root and const tables, delegates) are cleared before the collection so that
// what they held becomes collectable. The main machine goes before the string table because its
// values can still hold strings.
void sq_close(HSQUIRRELVM v) {
  if (!v) return;
  SharedState* ss = v->S();
  if (ss->mainVm != v) return;
  ss->closing = true;
  v->ReleaseChildren();
  ss->root.Clear();
  ss->consts.Clear();
  for (auto& d : ss->delegates) d.Clear();
  CollectGarbage(ss);
  for (auto& m : ss->metaNames) m.Clear();
  ss->constructorName.Clear();
  delete v;
  // Strings still referenced from outside (none in a correct host) are dropped with the table.
  for (String*& head : ss->strings) {
    while (head) {
      String* nx = head->chain;
      // A string that outlives the state must not keep a pointer to the SharedState deleted below,
      // nor a link into its chain.
      head->ss = nullptr;
      head->chain = nullptr;
      head = nx;
    }
  }
  delete ss;
}

void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc) { v->S()->print = printfunc; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->S()->print; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->S()->compilerHandler = f; }

// Takes the handler from the top of the stack and pops it whether or not it is accepted. Null
// removes the current handler; another non-callable value leaves it as it was.
void sq_seterrorhandler(HSQUIRRELVM v) {
  if (v->top > 0) {
    Value h = v->stack[static_cast<size_t>(v->top - 1)];
    if (h.type == OT_CLOSURE || h.type == OT_NATIVECLOSURE || h.IsNull()) v->errorHandler = h;
    v->Pop(1);
  }
}

void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->notifyAll = enable != 0; }

// Pushes the compiled closure on success and nothing on failure, so the stack depth tells the two
// apart as well as the result does. A null buffer or negative size compiles as empty text.
SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  if (!s || size < 0) size = 0;
  Value out;
  std::string err;
  SQInteger line = 0, col = 0;
  if (!Compile(v, s ? s : "", static_cast<size_t>(size), sourcename, &out, &err, &line, &col)) {
    CompileError(v, err, sourcename, line, col, raiseerror != 0);
    return SQ_ERROR;
  }
  v->Push(std::move(out));
  return SQ_OK;
}

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->S()->root); }
void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) {
    v->Push(Value());
    return;
  }
  // A negative length means a zero-terminated string. With an explicit length the text may contain
  // zero bytes.
  if (len < 0) len = static_cast<SQInteger>(std::strlen(s));
  v->Push(NewString(v->S(), s, static_cast<size_t>(len)));
}
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(Value(n)); }
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(Value(f)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(Value::Bool(b != 0)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(Value()); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(Value::UserPointer(p)); }
// The value is copied out of its slot first, since At gives a reference into the stack and a push
// may move the stack.
void sq_push(HSQUIRRELVM v, SQInteger idx) { v->Push(Value(v->At(idx))); }
void sq_newtable(HSQUIRRELVM v) { v->Push(Value(NewObj<Table>(v->S()))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  auto* a = NewObj<Array>(v->S());
  // Holds a reference to the new array while it is being sized, before the stack owns one.
  Value av(a);
  if (size > 0) a->items.resize(static_cast<size_t>(size));
  v->Push(std::move(av));
}

// Moves the top nfreevars values of the stack into the closure and leaves the closure in their
// place. The count is cut to what the current frame holds. With A pushed first and B second,
// outers[0] is B and outers[1] is A.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  auto* nc = NewObj<NativeClosure>(v->S());
  Value cv(nc);
  nc->func = func;
  SQInteger n = static_cast<SQInteger>(nfreevars);
  if (n > v->top - v->FrameBase()) n = v->top - v->FrameBase();
  // Free variable 0 is the value that was on top.
  for (SQInteger i = 0; i < n; ++i) nc->outers.push_back(v->stack[static_cast<size_t>(v->top - 1 - i)]);
  nc->Refresh();
  v->Pop(n);
  v->Push(std::move(cv));
}

// Works on the native closure at the top of the stack and leaves it there. The mask turns into one
// bit set per parameter, starting with the environment: ".c|o" gives two entries, -1 for anything
// and then closure or null.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  if (v->top < 1) return SQ_ERROR;
  Value& f = v->stack[static_cast<size_t>(v->top - 1)];
  if (f.type != OT_NATIVECLOSURE) return v->Error("native closure expected"), SQ_ERROR;
  NativeClosure* nc = f.NClo();
  nc->nparamscheck = nparamscheck;
  nc->typecheck.clear();
  if (typemask) {
    SQInteger mask = 0;
    bool any = false;
    for (const char* p = typemask;; ++p) {
      char c = *p;
      if (c == ' ') continue;
      if (c == '|') continue;
      bool end = c == 0;
      if (!end) {
        SQInteger bit = 0;
        switch (c) {
          case 'o': bit = OT_NULL; break;
          case 'i': bit = OT_INTEGER; break;
          case 'f': bit = OT_FLOAT; break;
          case 'n': bit = OT_INTEGER | OT_FLOAT; break;
          case 's': bit = OT_STRING; break;
          case 't': bit = OT_TABLE; break;
          case 'a': bit = OT_ARRAY; break;
          case 'u': bit = OT_USERDATA; break;
          case 'c': bit = OT_CLOSURE | OT_NATIVECLOSURE; break;
          case 'g': bit = OT_GENERATOR; break;
          case 'p': bit = OT_USERPOINTER; break;
          case 'v': bit = OT_THREAD; break;
          case 'x': bit = OT_INSTANCE; break;
          case 'y': bit = OT_CLASS; break;
          case 'b': bit = OT_BOOL; break;
          case 'r': bit = OT_WEAKREF; break;
          case '.': bit = -1; break;
          // The count and part of the list have already changed by now, so Refresh runs on this
          // way out too.
          default: nc->Refresh(); return v->Error("invalid param type mask"), SQ_ERROR;
        }
        // -1 accepts everything and sticks: further letters joined with '|' cannot narrow it
        // again.
        if (bit == -1) mask = -1;
        else if (mask != -1) mask |= bit;
        any = true;
        // Looking one character ahead keeps the entry open for the next alternative. The '|' must
        // directly follow the letter; a space before it would end the entry, while a space after
        // it is skipped.
        if (p[1] == '|') continue;
      }
      if (any) {
        nc->typecheck.push_back(mask);
        mask = 0;
        any = false;
      }
      if (end) break;
    }
    // The number of parameters is taken from the mask, so "t|a n" requires two. Without a mask the
    // number passed in stays as it is.
    if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->nparamscheck = static_cast<SQInteger>(nc->typecheck.size());
  }
  nc->Refresh();
  return SQ_OK;
}

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  if (v->top - v->FrameBase() < 3) return SQ_ERROR;
  // The target is looked up while key and value are still on the stack; after the pop, an index
  // relative to the top would name another slot. The same order is kept in sq_set.
  Value target = v->At(idx);
  if (target.type != OT_TABLE && target.type != OT_CLASS) return SQ_OK;
  Value key = v->stack[static_cast<size_t>(v->top - 2)];
  Value val = v->stack[static_cast<size_t>(v->top - 1)];
  if (key.IsNull()) return v->Error("null cannot be used as index"), SQ_ERROR;
  v->Pop(2);
  v->NewSlot(target, key, val, bstatic != 0);
  return SQ_OK;
}

// On success the value replaces the key, so the depth stays the same. On failure the key is popped
// and the stack is one shorter, which a caller that balances its pops has to take into account.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  if (v->top - v->FrameBase() < 1) return SQ_ERROR;
  Value obj = v->At(idx);
  Value key = v->stack[static_cast<size_t>(v->top - 1)];
  Value out;
  if (v->Get(obj, key, &out) == SQVM::kGetFound) {
    v->stack[static_cast<size_t>(v->top - 1)] = std::move(out);
    return SQ_OK;
  }
  v->Pop(1);
  v->Error("the index doesn't exist");
  return SQ_ERROR;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  if (v->top - v->FrameBase() < 2) return SQ_ERROR;
  Value obj = v->At(idx);
  Value key = v->stack[static_cast<size_t>(v->top - 2)];
  Value val = v->stack[static_cast<size_t>(v->top - 1)];
  // Key and value are gone after this whether the assignment works or not.
  v->Pop(2);
  return v->Set(obj, key, val) ? SQ_OK : SQ_ERROR;
}

// params counts the environment object, so the smallest call has 1. With f, this, a on the stack
// and params 2, the two arguments move up one slot and f is copied below them, giving f, f, this,
// a; the call runs on the upper f and the host's own f stays for the next call.
SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  if (params < 1 || v->top - v->FrameBase() < params + 1) return v->Error("wrong number of parameters"), SQ_ERROR;
  if (v->suspended) return v->Error("cannot call a suspended vm"), SQ_ERROR;
  // Keep the function where the host put it: the call works on a copy above it.
  SQInteger closureIdx = v->top - params - 1;
  // The shift below writes one slot past the current top, so room is made first.
  v->Reserve(1);
  for (SQInteger i = v->top; i > closureIdx + 1; --i)
    v->stack[static_cast<size_t>(i)] = std::move(v->stack[static_cast<size_t>(i - 1)]);
  v->top++;
  v->stack[static_cast<size_t>(closureIdx + 1)] = v->stack[static_cast<size_t>(closureIdx)];
  SQInteger funcIdx = closureIdx + 1;
  // Only a call from the host itself (no frame running) can be suspended and woken up later.
  SQVM::CallOutcome r = v->CallStack(funcIdx, params, v->frames.empty(), raiseerror != 0);
  if (r == SQVM::kCallError) return SQ_ERROR;
  // A suspended call has no result yet; what the host gets instead is the value handed over by the
  // suspension. It is cleared so that the machine does not keep it alive.
  if (r == SQVM::kCallSuspended) {
    if (retval) v->Push(v->suspendValue);
    v->suspendValue.Clear();
    return SQ_OK;
  }
  if (!retval) v->Pop(1);
  return SQ_OK;
}

// Meant to be the return value of a native function: the flag tells the machine to stop after that
// function returns. It needs a native frame on top and a call that was started as suspendable,
// which sq_call grants just when no frame was running.
SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (v->suspended) return v->Error("cannot suspend an already suspended vm"), SQ_ERROR;
  if (!v->canSuspend || v->frames.empty() || !v->frames.back().native)
    return v->Error("cannot suspend through native calls/metamethods"), SQ_ERROR;
  v->suspendRequested = true;
  return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  if (!v->suspended) return v->Error("cannot resume a vm that is not running any code"), SQ_ERROR;
  Value result;
  // The host's value counts only if it lies above the slot reserved for the result. With
  // suspendSlot 4 and top 6, the value at index 5 is taken, the top is cut back to 5 and the value
  // goes into slot 4, where the suspended call expects its result.
  if (resumedret && v->top > v->suspendSlot + 1) {
    result = v->stack[static_cast<size_t>(v->top - 1)];
    v->Pop(1);
  }
  v->SetTop(v->suspendSlot + 1);
  v->stack[static_cast<size_t>(v->suspendSlot)] = result;
  // Set before Resume, which runs the code that has to see it.
  v->pendingThrow = throwerror != 0;
  SQVM::CallOutcome r = v->Resume(raiseerror != 0);
  if (r == SQVM::kCallSuspended) {
    if (retval) v->Push(v->suspendValue);
    v->suspendValue.Clear();
    return SQ_OK;
  }
  if (r == SQVM::kCallError) return SQ_ERROR;
  // Copied out first, because cutting the stack to its lowest slot drops the result.
  Value ret = v->stack[static_cast<size_t>(v->top - 1)];
  v->SetTop(1);
  if (retval) v->Push(std::move(ret));
  return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
  // Tested before the frames, so a suspended machine is reported as such whatever frames it still
  // holds.
  if (v->suspended) return SQ_VMSTATE_SUSPENDED;
  return v->frames.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

SQInteger sq_gettop(HSQUIRRELVM v) { return v->top - v->FrameBase(); }
// newtop counts from the base of the current frame, and a negative value empties the frame without
// touching the caller's slots below it.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  if (newtop < 0) newtop = 0;
  v->SetTop(v->FrameBase() + newtop);
}
void sq_pop(HSQUIRRELVM v, SQInteger n) {
  // Popping more than the frame holds stops at its base: with 2 values left, a request for 5
  // removes 2.
  SQInteger avail = v->top - v->FrameBase();
  v->Pop(n < avail ? n : avail);
}
void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return PublicType(v->At(idx)); }

// Strict about the type, with no truth test of other values; on SQ_ERROR the output is left
// untouched.
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  const Value& o = v->At(idx);
  if (o.type != OT_BOOL) return SQ_ERROR;
  *b = o.u.i ? SQTrue : SQFalse;
  return SQ_OK;
}
// Accepts a float as well and converts it with ToInt; bools and strings are refused.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  const Value& o = v->At(idx);
  if (o.type == OT_INTEGER) {
    *i = o.u.i;
    return SQ_OK;
  }
  if (o.type != OT_FLOAT) return SQ_ERROR;
  *i = o.ToInt();
  return SQ_OK;
}
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  const Value& o = v->At(idx);
  if (!o.IsNumber()) return SQ_ERROR;
  *f = o.ToFloat();
  return SQ_OK;
}
// The pointer leads into the string object itself, so it holds only as long as something still
// references that string. Copy the text before popping the value if it is needed later.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  const Value& o = v->At(idx);
  if (o.type != OT_STRING) {
    v->Error("wrong argument type, expected 'string' got '%s'", TypeName(o.type));
    return SQ_ERROR;
  }
  *c = o.Str()->data;
  return SQ_OK;
}
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  const Value& o = v->At(idx);
  if (o.type != OT_USERPOINTER) return SQ_ERROR;
  *p = o.u.p;
  return SQ_OK;
}

// Returns SQ_ERROR so that a native function can report and leave in one statement. A null message
// sets the error to null.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->lastError = err ? NewString(v->S(), err) : Value();
  return SQ_ERROR;
}
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->lastError); }
void sq_reseterror(HSQUIRRELVM v) { v->lastError.Clear(); }
SQInteger sq_collectgarbage(HSQUIRRELVM v) { return CollectGarbage(v->S()); }

// Starts a new count as well as setting the limit. Zero or less means practically no limit. Both
// numbers are in the shared state, so threads of the same state draw on one budget.
void sq_setsteplimit(HSQUIRRELVM v, SQInteger limit) {
  v->S()->steps = 0;
  v->S()->stepLimit = limit > 0 ? static_cast<uint64_t>(limit) : UINT64_MAX;
}

SQInteger sq_getstepcount(HSQUIRRELVM v) {
  uint64_t n = v->S()->steps;
  // The counter has 64 bits and the result may not, so it stops at INT32_MAX rather than wrapping
  // to a negative number.
  return n > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<SQInteger>(n);
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->foreignPtr = p; }

SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->foreignPtr; }

// Level 0 is the innermost frame: with 3 frames, level 0 reads frames[2] and level 2 reads
// frames[0]. The names handed back are borrowed from the function objects, so the host must not
// free them.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  const SQInteger n = static_cast<SQInteger>(v->frames.size());
  if (si == nullptr || level < 0 || level >= n) return SQ_ERROR;
  const CallInfo& ci = v->frames[static_cast<size_t>(n - 1 - level)];
  if (ci.func == nullptr) return SQ_ERROR;
  if (ci.native) {
    auto* nc = static_cast<NativeClosure*>(ci.func);
    si->funcname = nc->name.type == OT_STRING ? nc->name.Str()->data : "unknown";
    si->source = "NATIVE";
    si->line = -1;
  } else {
    FuncProto* p = static_cast<Closure*>(ci.func)->P();
    si->funcname = p->name.type == OT_STRING ? p->name.Str()->data : "unknown";
    si->source = p->source.type == OT_STRING ? p->source.Str()->data : "unknown";
    // ip has already moved past the instruction being executed, hence the step back by one before
    // the line is looked up.
    si->line = p->LineAt(ci.ip - p->code.data() - 1);
  }
  return SQ_OK;
}

}  // extern "C"
