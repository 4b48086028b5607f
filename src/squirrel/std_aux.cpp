// The standard error handlers: they print through the VM's print function.
#include <cstdio>

#include "squirrel/sqstdaux.h"
#include "squirrel/vm.h"

using namespace sqimpl;

namespace {

// Builds error reports as text and sends them through the print function held in the VM's shared
// state; with none set, nothing is printed. Installing the handlers registers one for compiler
// errors and a native closure for runtime errors. The runtime handler prints the message, then
// walks the VM's frames twice: once for the call stack, once for live locals. Script text passes
// as an argument to "%s", so a percent sign in it is not read as a format.
void Print(HSQUIRRELVM v, const std::string& s) {
  if (v->S()->print) v->S()->print(v, "%s", s.c_str());
}

std::string LocalText(const Value& o) {
  char buf[64];
  switch (o.type) {
    case OT_NULL: return "NULL";
    case OT_INTEGER: return std::to_string(o.u.i);
    case OT_FLOAT: std::snprintf(buf, sizeof buf, "%.14g", static_cast<double>(o.u.f)); return buf;
    case OT_STRING: return "\"" + std::string(o.Str()->View()) + "\"";
    case OT_BOOL: return o.u.i ? "true" : "false";
    case OT_TABLE: return "TABLE";
    case OT_ARRAY: return "ARRAY";
    case OT_CLOSURE: return "CLOSURE";
    case OT_NATIVECLOSURE: return "NATIVECLOSURE";
    case OT_GENERATOR: return "GENERATOR";
    case OT_USERDATA: return "USERDATA";
    case OT_USERPOINTER: return "USERPOINTER";
    case OT_THREAD: return "THREAD";
    case OT_CLASS: return "CLASS";
    case OT_INSTANCE: return "INSTANCE";
    case OT_WEAKREF: return "WEAKREF";
    default: return "?";
  }
}

// Index 1 is this and index 2 the thrown value. Values other than strings are reported as
// "unknown"; 0 means no result is returned.
SQInteger RuntimeHandler(HSQUIRRELVM v) {
  const Value& e = v->At(2);
  std::string msg = e.type == OT_STRING ? std::string(e.Str()->View()) : "unknown";
  Print(v, "\nAN ERROR HAS OCCURED [" + msg + "]\n");
  sqstd_printcallstack(v);
  return 0;
}

void CompilerHandler(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line, SQInteger column) {
  if (!v->S()->print) return;
  v->S()->print(v, "%s line = (%d) column = (%d) : error %s\n", source, line, column, desc);
}

}  // namespace

extern "C" {

void sqstd_printcallstack(HSQUIRRELVM v) { sqstd_printcallstackmapped(v, nullptr, nullptr); }

void sqstd_printcallstackmapped(HSQUIRRELVM v, SQSTDLINEMAPFUNCTION map, void* user) {
  if (!v->S()->print) return;
  std::string out = "\nCALLSTACK\n";
  SQInteger n = static_cast<SQInteger>(v->frames.size());
  // Frames are stored outermost first, so with n = 4, level 1 reads frames[2] and level 3 reads
  // frames[0]. Level 0, the running call, is left out: under RuntimeHandler that is the handler
  // itself.
  for (SQInteger level = 1; level < n; ++level) {
    const CallInfo& ci = v->frames[static_cast<size_t>(n - 1 - level)];
    char buf[512];
    if (ci.native) {
      auto* nc = static_cast<NativeClosure*>(ci.func);
      std::string name = nc->name.type == OT_STRING ? std::string(nc->name.Str()->View()) : "unknown";
      std::snprintf(buf, sizeof buf, "*FUNCTION [%s()] %s line [%d]\n", name.c_str(), "NATIVE", -1);
    } else {
      FuncProto* p = static_cast<Closure*>(ci.func)->P();
      std::string name = p->name.type == OT_STRING ? std::string(p->name.Str()->View()) : "unknown";
      std::string src = p->source.type == OT_STRING ? std::string(p->source.Str()->View()) : "unknown";
      // ip has already moved past the word last fetched, hence the - 1; LineAt clamps the index to
      // the line table.
      SQInteger line = p->LineAt(ci.ip - p->code.data() - 1);
      SQChar written[260];
      SQInteger writtenLine = 0;
      if (map && map(user, src.c_str(), line, written, static_cast<SQInteger>(sizeof written), &writtenLine)) {
        // Ends the name even if map filled the whole buffer.
        written[sizeof written - 1] = 0;
        src = written;
        line = writtenLine;
      }
      std::snprintf(buf, sizeof buf, "*FUNCTION [%s()] %s line [%d]\n", name.c_str(), src.c_str(), line);
    }
    out += buf;
  }
  out += "\nLOCALS\n";
  // Native frames are skipped but still count towards the ten levels.
  for (SQInteger level = 0; level < n && level < 10; ++level) {
    const CallInfo& ci = v->frames[static_cast<size_t>(n - 1 - level)];
    if (ci.native) continue;
    FuncProto* p = static_cast<Closure*>(ci.func)->P();
    SQInteger pc = ci.ip - p->code.data() - 1;
    for (auto it = p->locals.rbegin(); it != p->locals.rend(); ++it) {
      const LocalVarInfo& l = *it;
      // A local is live from startPc up to but excluding endPc, and a negative endPc leaves the
      // range open: 4 and 9 cover pc 4 to 8. Slots at or above top may hold stale values, so they
      // are not read.
      if (l.startPc <= pc && (l.endPc < 0 || pc < l.endPc) && ci.base + l.slot < v->top) {
        out += "[" + std::string(l.name.Str()->View()) + "] " +
               LocalText(v->stack[static_cast<size_t>(ci.base + l.slot)]) + "\n";
      }
    }
  }
  Print(v, out);
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, CompilerHandler);
  sq_newclosure(v, RuntimeHandler, 0);
  // The copy refers to the same closure as the stack slot, so the name set through it reaches the
  // handler being installed.
  Value f = v->stack[static_cast<size_t>(v->top - 1)];
  f.NClo()->name = NewString(v->S(), "errorhandler");
  sq_seterrorhandler(v);
}

}  // extern "C"
