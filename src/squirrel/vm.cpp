// The interpreter loop and the object operations behind it.
#include "squirrel/vm.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "squirrel/opcodes.h"

using namespace sqimpl;

namespace {
// Limit on nested runs started from C++. CallValue and ResumeGenerator both count in
// ss->nativeDepth and refuse at 100, because each level takes real C++ stack. A script function
// called from script stays inside one Execute and is bounded by kMaxFrames instead.
constexpr SQInteger kMaxNativeDepth = 100;
// Script frames are refused once this many are on the frame stack. Native frames may go 64
// further.
constexpr size_t kMaxFrames = 250000;

// Marking step of the collector: the mark is set before the object joins the gray list, so an
// object reached twice, or through a cycle, is queued once. Untracked objects and plain values are
// passed over.
void MarkV(const Value& v, std::vector<Obj*>& gray) {
  if (IsRefCounted(v.type) && v.u.o->tracked && !v.u.o->marked) {
    v.u.o->marked = true;
    gray.push_back(v.u.o);
  }
}

// Gates the metamethod lookup for arithmetic, ordering, negation, tostring and typeof. A class is
// left out, so the meta entries of a class serve its instances there and not the class value
// itself.
bool IsDelegable(const Value& v) { return v.type == OT_TABLE || v.type == OT_INSTANCE || v.type == OT_USERDATA; }

// A call frame on top of frames, every field set in place: a record built
// aside and copied in makes the copy wait for the narrow stores of its flags.
// A native frame runs no code (ip is null). The frame is plain (its return
// takes the quick path) when it is a script frame with no generator and no
// variable arguments; whoever makes it a constructor or entry frame, or gives
// it a trap, clears that.
__attribute__((always_inline)) inline CallInfo& PushFrame(FrameStack& frames, Obj* func, const uint32_t* ip,
                                                          SQInteger base, SQInteger vargsBase, SQInteger nvargs,
                                                          SQInteger nativeTraps, Generator* gen, bool native) {
  CallInfo& ci = frames.push_uninitialized();
  ci.func = func;
  ci.ip = ip;
  ci.base = base;
  ci.vargsBase = vargsBase;
  ci.nvargs = nvargs;
  ci.nativeTraps = nativeTraps;
  ci.gen = gen;
  ci.native = native;
  ci.ctor = false;
  ci.entry = false;
  // Each condition stands for work the quick return skips: a generator has to be marked dead and
  // variable arguments have to be cut off vargs. Native frames are popped by the code that called
  // the native.
  ci.plain = !native && gen == nullptr && nvargs == 0;
  return ci;
}

}  // namespace

namespace sqimpl {

// Six significant digits, with an exponent when the number needs it: 0.5 gives 0.5 and 1234567
// gives 1.23457e+06.
std::string FormatFloat(SQFloat f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  return buf;
}

// A class counts because calling it makes an instance. Tables and instances with a _call
// metamethod answer false here, although StartCall accepts them.
bool IsCallable(const Value& v) {
  return v.type == OT_CLOSURE || v.type == OT_NATIVECLOSURE || v.type == OT_CLASS;
}

// Links the new thread in right behind the list head ss->gcList. The old first element, if there
// is one, must have its back pointer moved to the new thread, or a later unlink would damage the
// list.
SQVM* NewThread(SharedState* ss) {
  auto* v = new SQVM(ss);
  v->tracked = true;
  v->gcPrev = &ss->gcList;
  v->gcNext = ss->gcList.gcNext;
  if (v->gcNext) v->gcNext->gcPrev = v;
  ss->gcList.gcNext = v;
  v->isThread = true;
  return v;
}

}  // namespace sqimpl

SQVM::SQVM(SharedState* s) : Obj(OT_THREAD) {
  ss = s;
  stack.resize(64);
  frames.reserve(64);
}

SQVM::~SQVM() = default;

// Marks what the thread refers to. Stack slots at top and above are dead and are left out, so a
// value has to lie below top to be kept alive by the stack.
void SQVM::Mark(std::vector<Obj*>& gray) {
  for (SQInteger i = 0; i < top && i < static_cast<SQInteger>(stack.size()); ++i) MarkV(stack[static_cast<size_t>(i)], gray);
  // A frame holds its function as a bare object pointer rather than a Value, so the test that
  // MarkV makes is repeated here by hand.
  for (auto& f : frames)
    if (f.func && f.func->tracked && !f.func->marked) {
      f.func->marked = true;
      gray.push_back(f.func);
    }
  for (auto& v : vargs) MarkV(v, gray);
  MarkV(lastError, gray);
  MarkV(errorHandler, gray);
  MarkV(debugHook, gray);
  MarkV(suspendValue, gray);
}

// Empties the thread. The stack and vargs are swapped into locals, whose values are released when
// the function ends; by then top is 0 and the members are empty, so anything a release sets off
// finds a consistent, empty thread.
void SQVM::ReleaseChildren() {
  frames.clear();
  traps.clear();
  ValueStack a;
  std::vector<Value> b;
  a.swap(stack);
  b.swap(vargs);
  top = 0;
  lastError.Clear();
  errorHandler.Clear();
  debugHook.Clear();
  suspendValue.Clear();
}

Value& SQVM::AtInvalid() {
  static thread_local Value dummy;
  dummy.Clear();
  return dummy;
}

// Formats the message into lastError and returns false, so that callers can write return
// Error(...). It does not unwind anything: inside Execute each use is followed by a jump to the
// error label. Text beyond 511 characters is cut off.
bool SQVM::Error(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  lastError = NewString(ss, buf);
  return false;
}

// Text of a key or operand for an error message. Floats get up to 14 significant digits here,
// against six in FormatFloat, so that close keys can be told apart. Types without a case of their
// own go through ToStdString.
std::string SQVM::KeyText(const Value& k) {
  switch (k.type) {
    case OT_STRING: return std::string(k.Str()->View());
    case OT_INTEGER: return std::to_string(k.u.i);
    case OT_FLOAT: {
      char b[64];
      std::snprintf(b, sizeof b, "%.14g", static_cast<double>(k.u.f));
      return b;
    }
    case OT_BOOL: return k.u.i ? "true" : "false";
    default: return ToStdString(k);
  }
}

// Text of a value without running any script: objects other than strings show their type name and
// address. ToString is the variant that asks the _tostring metamethod first and falls back to
// this.
std::string SQVM::ToStdString(const Value& v) {
  char buf[128];
  switch (v.type) {
    case OT_INTEGER: return std::to_string(v.u.i);
    case OT_FLOAT: return FormatFloat(v.u.f);
    case OT_BOOL: return v.u.i ? "true" : "false";
    case OT_STRING: return std::string(v.Str()->View());
    default:
      std::snprintf(buf, sizeof buf, "(%s : 0x%p)", TypeName(v.type), v.u.p);
      return buf;
  }
}

// Asks the value's metamethod m for a string. Answers false only when the
// metamethod raised an error; *found tells whether it gave a string.
bool SQVM::StringFromMeta(const Value& v, MetaMethod m, Value* out, bool* found) {
  *found = false;
  Value mm;
  // Having no metamethod is a success with found left false, which tells ToString and TypeOf to
  // use their built-in text.
  if (!IsDelegable(v) || !GetMeta(v, m, &mm)) return true;
  Value r;
  if (!CallMeta(mm, v, nullptr, 0, &r)) return false;
  // A result of another type is ignored rather than reported, so the caller falls back to the
  // default text in that case too.
  if (r.type == OT_STRING) {
    *out = r;
    *found = true;
  }
  return true;
}

// A string is handed back as it is. Other values go through _tostring when they have one, so this
// can run script code and can fail; on failure lastError holds the reason.
bool SQVM::ToString(const Value& v, Value* out) {
  if (v.type == OT_STRING) {
    *out = v;
    return true;
  }
  bool found;
  if (!StringFromMeta(v, MT_TOSTRING, out, &found)) return false;
  if (!found) *out = NewString(ss, ToStdString(v));
  return true;
}

bool SQVM::TypeOf(const Value& v, Value* out) {
  bool found;
  if (!StringFromMeta(v, MT_TYPEOF, out, &found)) return false;
  if (!found) *out = NewString(ss, TypeName(v.type));
  return true;
}

// Finds metamethod m and copies it out, so the caller holds its own reference while it runs. A
// table is asked through its direct delegate and no further up, and its own slots do not count.
// Instances and classes use the class's meta array, which AddClassMember fills and CreateClass
// copies from the base. A null entry means there is none.
bool SQVM::GetMeta(const Value& obj, MetaMethod m, Value* out) {
  if (obj.type == OT_TABLE) {
    Table* d = obj.Tab()->delegate;
    if (!d) return false;
    Value* f = d->Find(ss->metaNames[m]);
    if (!f || f->IsNull()) return false;
    *out = *f;
    return true;
  }
  if (obj.type == OT_INSTANCE) {
    const Value& f = obj.Ins()->C()->meta[m];
    if (f.IsNull()) return false;
    *out = f;
    return true;
  }
  if (obj.type == OT_CLASS) {
    const Value& f = obj.Cls()->meta[m];
    if (f.IsNull()) return false;
    *out = f;
    return true;
  }
  return false;
}

// Metamethods run with raiseError false, so a failure is not shown to the error handler at this
// point. The caller either passes the failure on or clears lastError and tries something else.
bool SQVM::CallMeta(const Value& mm, const Value& self, const Value* args, int nargs, Value* result) {
  return CallValue(mm, self, args, nargs, result, false);
}

// Calls f from C++ and leaves the stack as high as it was, on success and on failure. The callee
// goes to funcIdx, then this, then the arguments; with two arguments CallStack is told 3, because
// this is counted. The result comes back in the callee's slot and is moved out before the stack is
// cut.
bool SQVM::CallValue(const Value& f, const Value& thisv, const Value* args, int nargs, Value* result,
                     bool raiseError) {
  if (ss->nativeDepth >= kMaxNativeDepth) return Error("Native stack overflow");
  SQInteger funcIdx = top;
  Reserve(nargs + 2);
  Push(f);
  Push(thisv);
  for (int i = 0; i < nargs; ++i) Push(args[i]);
  ss->nativeDepth++;
  CallOutcome r = CallStack(funcIdx, nargs + 1, false, raiseError);
  ss->nativeDepth--;
  // The run is started as not resumable, so a suspended outcome is not a valid end here; anything
  // but kCallOk counts as failure.
  if (r != kCallOk) {
    SetTop(funcIdx);
    return false;
  }
  if (result) *result = std::move(stack[static_cast<size_t>(funcIdx)]);
  SetTop(funcIdx);
  return true;
}

// ---- slots ----

SQVM::GetResult SQVM::Get(const Value& obj, const Value& key, Value* out, bool useDelegates) {
  // Chosen by the cases that leave the switch: the default delegate table tried last, after the
  // switch. Cases that can already answer return directly.
  DelegateKind dk;
  switch (obj.type) {
    case OT_TABLE: {
      // Own slots along the chain, then the default delegate (each delegate
      // level consults it before its _get), then _get from the deepest level up.
      Table* self = obj.Tab();
      if (Value* v = self->Find(key)) {
        *out = Deref(*v);
        return kGetFound;
      }
      // With useDelegates false this is a raw read: the table's own slots and nothing else.
      // Instances have the same rule below.
      if (!useDelegates) return kGetMissing;
      // Collects the tables from self down the delegate chain while looking for the key, for the
      // _get pass below. It stays empty for a table without a delegate, which then skips that
      // pass.
      std::vector<Table*> chain;
      if (self->delegate) {
        for (Table* t = self; t; t = t->delegate) {
          if (t != self) {
            if (Value* v = t->Find(key)) {
              *out = Deref(*v);
              return kGetFound;
            }
          }
          chain.push_back(t);
        }
      }
      if (Value* v = ss->delegates[DD_TABLE].Tab()->Find(key)) {
        *out = *v;
        return kGetFound;
      }
      // Deepest level first. With self -> A -> B the chain is self, A, B: B has no delegate and is
      // skipped, then the _get in B is called with this = A, then the _get in A with this = self.
      // The metamethod is copied to a local because the call may change the table it was found in.
      for (size_t i = chain.size(); i-- > 0;) {
        Table* t = chain[i];
        if (!t->delegate) continue;
        Value* mm = t->delegate->Find(ss->metaNames[MT_GET]);
        if (mm && !mm->IsNull()) {
          Value m = *mm;
          Value owner(t);
          Value r;
          if (CallMeta(m, owner, &key, 1, &r)) {
            *out = r;
            return kGetFound;
          }
          // A _get that raises an error counts as not having the key: the error is dropped and the
          // next level is tried, so the final answer is a plain missing key.
          lastError.Clear();
        }
      }
      return kGetMissing;
    }
    case OT_ARRAY: {
      if (key.type == OT_INTEGER || key.type == OT_FLOAT) {
        SQInteger i = key.ToInt();
        auto& items = obj.Arr()->items;
        if (key.type == OT_INTEGER && i >= 0 && static_cast<size_t>(i) < items.size()) {
          *out = Deref(items[static_cast<size_t>(i)]);
          return kGetFound;
        }
        // An integer outside the array is missing and goes no further. A key of another type, such
        // as a method name, goes on to the array default delegate.
        if (key.type == OT_INTEGER) return kGetMissing;
      }
      dk = DD_ARRAY;
      break;
    }
    case OT_STRING: {
      if (key.type == OT_INTEGER) {
        String* s = obj.Str();
        // Indexing a string gives the byte as a signed number: byte 0xE9 reads as -23, not 233. An
        // index outside the string is missing, without a look at the default delegate.
        SQInteger i = key.u.i;
        if (i >= 0 && i < s->len) {
          *out = Value(static_cast<SQInteger>(static_cast<signed char>(s->data[i])));
          return kGetFound;
        }
        return kGetMissing;
      }
      dk = DD_STRING;
      break;
    }
    case OT_INSTANCE: {
      Instance* ins = obj.Ins();
      Class* c = ins->C();
      // The class's members table maps a name to a code: the low bit says field (1) or method (0)
      // and the rest is the index. Code 5 is field 2 of the instance, code 4 is method 2 of the
      // class. A field index beyond the instance's own fields reads as null.
      if (Value* slot = c->members->Find(key)) {
        SQInteger code = slot->u.i;
        size_t idx = static_cast<size_t>(code >> 1);
        if (code & 1) *out = idx < ins->fields.size() ? Deref(ins->fields[idx]) : Value();
        else *out = c->methods[idx];
        return kGetFound;
      }
      if (!useDelegates) return kGetMissing;
      // Declared members win over _get, and _get wins over the instance default delegate. As with
      // tables, a failing _get is treated as a missing key.
      if (!c->meta[MT_GET].IsNull()) {
        Value m = c->meta[MT_GET];
        Value r;
        if (CallMeta(m, obj, &key, 1, &r)) {
          *out = r;
          return kGetFound;
        }
        lastError.Clear();
      }
      dk = DD_INSTANCE;
      break;
    }
    case OT_CLASS: {
      if (obj.Cls()->Get(key, out)) {
        *out = Deref(*out);
        return kGetFound;
      }
      dk = DD_CLASS;
      break;
    }
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: dk = DD_NUMBER; break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: dk = DD_CLOSURE; break;
    case OT_GENERATOR: dk = DD_GENERATOR; break;
    case OT_THREAD: dk = DD_THREAD; break;
    case OT_WEAKREF: dk = DD_WEAKREF; break;
    default: return kGetMissing;
  }
  // Last resort for the types that left the switch: one lookup in the default delegate for the
  // type. A miss is returned without setting lastError, so the caller has to make the message.
  if (!useDelegates) return kGetMissing;
  const Value& d = ss->delegates[dk];
  if (d.type == OT_TABLE) {
    if (Value* v = d.Tab()->Find(key)) {
      *out = *v;
      return kGetFound;
    }
  }
  return kGetMissing;
}

// Assigns to a slot that already exists; creating one is the job of NewSlot. When neither a slot
// nor a metamethod takes the value, the result is false with an error set, and handled is false
// too.
bool SQVM::Set(const Value& obj, const Value& key, const Value& val, bool* handled) {
  if (handled) *handled = true;
  switch (obj.type) {
    case OT_TABLE: {
      // The write goes to the nearest table in the chain that has the key, so assigning to an
      // inherited slot changes the delegate, and with it every table that shares that delegate.
      for (Table* t = obj.Tab(); t; t = t->delegate) {
        if (Value* v = t->Find(key)) {
          *v = val;
          return true;
        }
      }
      // No table has the key, so _set is tried from the nearest delegate outwards, with this = the
      // original object at each level. That differs from Get, which starts at the deepest level
      // and passes the table of that level. A failing _set is cleared and the next one gets its
      // turn.
      for (Table* t = obj.Tab(); t; t = t->delegate) {
        if (!t->delegate) break;
        Value* mm = t->delegate->Find(ss->metaNames[MT_SET]);
        if (mm && !mm->IsNull()) {
          Value m = *mm;
          Value args[2] = {key, val};
          if (CallMeta(m, obj, args, 2, nullptr)) return true;
          lastError.Clear();
        }
      }
      break;
    }
    case OT_ARRAY: {
      if (key.type == OT_INTEGER) {
        auto& items = obj.Arr()->items;
        if (key.u.i >= 0 && static_cast<size_t>(key.u.i) < items.size()) {
          items[static_cast<size_t>(key.u.i)] = val;
          return true;
        }
      }
      break;
    }
    case OT_INSTANCE: {
      Instance* ins = obj.Ins();
      Class* c = ins->C();
      // Just fields can be assigned through an instance. A name whose code has the low bit clear
      // is a method or static value shared by the class, so it falls through to _set and then to
      // the error.
      if (Value* slot = c->members->Find(key)) {
        size_t idx = static_cast<size_t>(slot->u.i >> 1);
        if ((slot->u.i & 1) && idx < ins->fields.size()) {
          ins->fields[idx] = val;
          return true;
        }
      }
      if (!c->meta[MT_SET].IsNull()) {
        Value m = c->meta[MT_SET];
        Value args[2] = {key, val};
        if (CallMeta(m, obj, args, 2, nullptr)) return true;
        lastError.Clear();
      }
      break;
    }
    // Plain assignment does not change a class. Members go in through NewSlot or the new-member
    // instruction, which check the lock.
    case OT_CLASS: break;
    default:
      if (handled) *handled = false;
      return Error("trying to set '%s'", TypeName(obj.type));
  }
  if (handled) *handled = false;
  return Error("the index '%s' does not exist", KeyText(key).c_str());
}

namespace {

// Adds or replaces one class member and keeps the code in members in step with the arrays. It does
// not test for a null key or a locked class: both callers do so first.
bool AddClassMember(SQVM* v, Class* c, const Value& key, const Value& val, const Value& attrs, bool isStatic) {
  SharedState* ss = v->S();
  // Metamethod names go to the meta array instead of members, so GetMeta can index them directly
  // and an ordinary lookup in members does not see them. The comparison is by object identity,
  // which relies on equal strings being one object.
  if (key.type == OT_STRING) {
    for (int m = 0; m < MT_COUNT; ++m) {
      if (key.u.o == ss->metaNames[m].u.o) {
        c->meta[m] = val;
        return true;
      }
    }
  }
  // Static values are stored among the methods whatever their type. That makes them shared by all
  // instances and not assignable through one.
  bool isMethod = isStatic || val.type == OT_CLOSURE || val.type == OT_NATIVECLOSURE;
  if (Value* slot = c->members->Find(key)) {
    SQInteger code = slot->u.i;
    bool wasField = code & 1;
    size_t idx = static_cast<size_t>(code >> 1);
    // A redefinition of the same kind reuses the index. In a derived class this is how overriding
    // works: its arrays are copies of the base's, so entry idx changes there and the base keeps
    // its own value.
    if (wasField && !isMethod) {
      c->fields[idx] = val;
      if (!attrs.IsNull()) c->fieldAttrs[idx] = attrs;
      return true;
    }
    if (!wasField && isMethod) {
      c->methods[idx] = val;
      if (!attrs.IsNull()) c->methodAttrs[idx] = attrs;
      return true;
    }
  }
  // A new name, or one that changes kind, gets a new entry at the end, and members is pointed at
  // it. The third method has index 2 and code 4; the third field has index 2 and code 5. After a
  // change of kind the old entry stays in its array, so the other indexes do not shift.
  if (isMethod) {
    c->methods.push_back(val);
    c->methodAttrs.push_back(attrs);
    c->members->Set(key, Value(static_cast<SQInteger>((c->methods.size() - 1) << 1)));
  } else {
    c->fields.push_back(val);
    c->fieldAttrs.push_back(attrs);
    c->members->Set(key, Value(static_cast<SQInteger>(((c->fields.size() - 1) << 1) | 1)));
  }
  return true;
}

}  // namespace

// The new-slot operator: creates the slot or overwrites it. Unlike Set, a metamethod that fails
// here makes the whole operation fail.
bool SQVM::NewSlot(const Value& obj, const Value& key, const Value& val, bool isStatic) {
  if (key.IsNull()) return Error("null cannot be used as index");
  switch (obj.type) {
    case OT_TABLE: {
      Table* t = obj.Tab();
      // _newslot is asked when the table itself lacks the key, and just in its direct delegate.
      // For a key already present the value is replaced without any script running.
      if (!t->Find(key) && t->delegate) {
        Value* mm = t->delegate->Find(ss->metaNames[MT_NEWSLOT]);
        if (mm && !mm->IsNull()) {
          Value m = *mm;
          Value args[2] = {key, val};
          return CallMeta(m, obj, args, 2, nullptr);
        }
      }
      t->Set(key, val);
      return true;
    }
    case OT_INSTANCE: {
      Value mm;
      if (GetMeta(obj, MT_NEWSLOT, &mm)) {
        Value args[2] = {key, val};
        return CallMeta(mm, obj, args, 2, nullptr);
      }
      return Error("class instances do not support the new slot operator");
    }
    case OT_CLASS: {
      Class* c = obj.Cls();
      // Locking happens at the first instantiation. Instances copy the class's fields then, so a
      // field added later would have an index that existing instances do not have.
      if (c->locked) return Error("trying to modify a class that has already been instantiated");
      return AddClassMember(this, c, key, val, Value(), isStatic);
    }
    default: return Error("indexing %s with %s", TypeName(obj.type), TypeName(key.type));
  }
}

// Removes a slot and hands back its old value, which becomes the result of the delete expression.
bool SQVM::DeleteSlot(const Value& obj, const Value& key, Value* out) {
  switch (obj.type) {
    case OT_TABLE: {
      Value mm;
      // _delslot replaces the built-in removal completely, even for a key the table has. Without
      // it just the table's own slots are searched, so an inherited key is reported as not
      // existing.
      if (GetMeta(obj, MT_DELSLOT, &mm)) return CallMeta(mm, obj, &key, 1, out);
      Value old;
      if (!obj.Tab()->Remove(key, &old)) return Error("the index '%s' does not exist", KeyText(key).c_str());
      *out = old;
      return true;
    }
    case OT_INSTANCE: {
      Value mm;
      if (GetMeta(obj, MT_DELSLOT, &mm)) return CallMeta(mm, obj, &key, 1, out);
      return Error("cannot delete a slot from instance");
    }
    default: return Error("cannot delete a slot from %s", TypeName(obj.type));
  }
}

// ---- arithmetic and comparison ----

bool SQVM::Arith(int op, const Value& a, const Value& b, Value* out) {
  // Integer arithmetic runs on unsigned 32-bit values, where overflow is defined and wraps:
  // 0x7FFFFFFF + 1 gives 0x80000000. The same sum on signed integers would be undefined behaviour
  // in C++.
  if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
    uint32_t x = static_cast<uint32_t>(a.u.i), y = static_cast<uint32_t>(b.u.i);
    switch (op) {
      case OP_ADD: *out = Value(static_cast<SQInteger>(x + y)); return true;
      case OP_SUB: *out = Value(static_cast<SQInteger>(x - y)); return true;
      case OP_MUL: *out = Value(static_cast<SQInteger>(x * y)); return true;
      case OP_DIV:
        if (b.u.i == 0) return Error("division by zero");
        // The smallest integer divided by -1 does not fit and the machine division can trap, so -1
        // is handled as a negation that wraps: -2147483648 / -1 gives -2147483648 again.
        if (b.u.i == -1) *out = Value(static_cast<SQInteger>(0u - x));
        else *out = Value(a.u.i / b.u.i);
        return true;
      case OP_MOD:
        if (b.u.i == 0) return Error("modulo by zero");
        // The remainder by -1 is 0 for every integer, and answering it directly avoids the same
        // overflow as in the division.
        if (b.u.i == -1) *out = Value(static_cast<SQInteger>(0));
        else *out = Value(a.u.i % b.u.i);
        return true;
      default: break;
    }
  }
  // Reached when at least one operand is a float; the other is converted. There is no zero check,
  // so division follows floating-point rules. The remainder keeps the sign of the left operand:
  // -7.5 % 2 is -1.5.
  if (a.IsNumber() && b.IsNumber()) {
    SQFloat x = a.ToFloat(), y = b.ToFloat();
    switch (op) {
      case OP_ADD: *out = Value(x + y); return true;
      case OP_SUB: *out = Value(x - y); return true;
      case OP_MUL: *out = Value(x * y); return true;
      case OP_DIV: *out = Value(x / y); return true;
      case OP_MOD: *out = Value(std::fmod(x, y)); return true;
      default: break;
    }
  }
  // One string operand is enough to make + a concatenation, with the other side converted by
  // ToString, which may run _tostring. This comes before the metamethod test, so a table plus a
  // string joins text and does not call _add.
  if (op == OP_ADD && (a.type == OT_STRING || b.type == OT_STRING)) {
    Value sa, sb;
    if (!ToString(a, &sa) || !ToString(b, &sb)) return false;
    // The sum is taken in 64 bits so that two long lengths cannot overflow before the test. The
    // limit is 268435456 characters.
    if (sa.Str()->len + static_cast<int64_t>(sb.Str()->len) > (1 << 28)) return Error("string too long");
    std::string r(sa.Str()->View());
    r.append(sb.Str()->View());
    *out = NewString(ss, r);
    return true;
  }
  // Just the left operand is asked for a metamethod: an instance + 1 calls _add, while 1 + the
  // instance ends in the error below.
  if (IsDelegable(a)) {
    MetaMethod m = op == OP_ADD ? MT_ADD : op == OP_SUB ? MT_SUB : op == OP_MUL ? MT_MUL : op == OP_DIV ? MT_DIV : MT_MODULO;
    Value mm;
    if (GetMeta(a, m, &mm)) return CallMeta(mm, a, &b, 1, out);
  }
  char c = op == OP_ADD ? '+' : op == OP_SUB ? '-' : op == OP_MUL ? '*' : op == OP_DIV ? '/' : '%';
  return Error("arith op %c on between '%s' and '%s'", c, TypeName(a.type), TypeName(b.type));
}

// Orders two values as -1, 0 or 1. A false return means an error was raised and result is not to
// be used.
bool SQVM::Compare(const Value& a, const Value& b, int* result) {
  if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
    *result = a.u.i < b.u.i ? -1 : a.u.i > b.u.i ? 1 : 0;
    return true;
  }
  if (a.IsNumber() && b.IsNumber()) {
    SQFloat x = a.ToFloat(), y = b.ToFloat();
    *result = x < y ? -1 : x > y ? 1 : 0;
    return true;
  }
  // Null sorts before every other value and is equal to itself, so comparing with null does not
  // raise an error.
  if (a.type == OT_NULL || b.type == OT_NULL) {
    *result = a.type == b.type ? 0 : a.type == OT_NULL ? -1 : 1;
    return true;
  }
  if (a.type == b.type) {
    if (a.type == OT_STRING) {
      String* x = a.Str();
      String* y = b.Str();
      // Bytes are compared over the common length, then the shorter string comes first: ab sorts
      // before abc.
      size_t n = static_cast<size_t>(std::min(x->len, y->len));
      int c = std::memcmp(x->data, y->data, n);
      if (c == 0) c = x->len < y->len ? -1 : x->len > y->len ? 1 : 0;
      *result = c < 0 ? -1 : c > 0 ? 1 : 0;
      return true;
    }
    if (a.type == OT_BOOL) {
      *result = a.u.i < b.u.i ? -1 : a.u.i > b.u.i ? 1 : 0;
      return true;
    }
    // Two different objects of the same type: _cmp of the left one decides, and just the sign of
    // its integer counts. Without _cmp the order is that of the addresses, which is stable while
    // both objects live but says nothing about their contents. An object compared with itself
    // skips the metamethod.
    if (IsDelegable(a) && a.u.o != b.u.o) {
      Value mm;
      if (GetMeta(a, MT_CMP, &mm)) {
        Value r;
        if (!CallMeta(mm, a, &b, 1, &r)) return false;
        if (r.type != OT_INTEGER) return Error("_cmp must return an integer");
        *result = r.u.i < 0 ? -1 : r.u.i > 0 ? 1 : 0;
        return true;
      }
    }
    *result = a.u.p < b.u.p ? -1 : a.u.p > b.u.p ? 1 : 0;
    return true;
  }
  return Error("comparsion between '%s' and '%s'", KeyText(a).c_str(), KeyText(b).c_str());
}

// Makes a shallow copy: the container is new while the values in it are shared, so a nested table
// is the same object in both. The result is stored in out as soon as it exists, which keeps it
// referenced while it is being filled.
bool SQVM::Clone(const Value& v, Value* out) {
  switch (v.type) {
    case OT_TABLE: {
      auto* t = NewObj<Table>(ss);
      *out = Value(t);
      Table* src = v.Tab();
      for (auto& n : src->nodes)
        if (n.Used()) t->Set(n.key, n.val);
      // The clone shares the delegate of the source, so it has the same inherited slots and the
      // same _cloned.
      t->SetDelegate(src->delegate);
      break;
    }
    case OT_ARRAY: {
      auto* a = NewObj<Array>(ss);
      *out = Value(a);
      a->items = v.Arr()->items;
      return true;
    }
    case OT_INSTANCE: {
      auto* i = NewObj<Instance>(ss);
      *out = Value(i);
      i->cls = v.Ins()->cls;
      i->fields = v.Ins()->fields;
      break;
    }
    default: return Error("cloning a %s", TypeName(v.type));
  }
  // Lets the copy adjust itself: _cloned runs with this = the new object and the original as its
  // argument. An error there fails the clone. Arrays have returned above, as they have no
  // metamethods.
  Value mm;
  if (GetMeta(*out, MT_CLONED, &mm)) {
    if (!CallMeta(mm, *out, &v, 1, nullptr)) return false;
  }
  return true;
}

// Walks from the instance's class up through the bases. The operands must be an instance and a
// class; other types are an error, not a false result.
bool SQVM::Instanceof(const Value& a, const Value& b, bool* result) {
  if (b.type != OT_CLASS || a.type != OT_INSTANCE) {
    return Error("cannot apply instanceof between a %s and a %s", TypeName(b.type), TypeName(a.type));
  }
  for (Class* c = a.Ins()->C(); c; c = c->base)
    if (c == b.Cls()) {
      *result = true;
      return true;
    }
  *result = false;
  return true;
}

// Creates a class, copying everything from the base. Lookups therefore need no walk up the base
// chain, and a member added to the base afterwards does not show up in the derived class.
bool SQVM::CreateClass(const Value& base, const Value& attrs, Value* out) {
  if (!base.IsNull() && base.type != OT_CLASS) return Error("trying to inherit from a %s", TypeName(base.type));
  auto* c = NewObj<Class>(ss);
  *out = Value(c);
  c->members = NewObj<Table>(ss);
  // members is a plain pointer, so its reference has to be counted by hand; the same goes for base
  // below.
  c->members->refs++;
  c->attrs = attrs;
  if (base.type == OT_CLASS) {
    Class* b = base.Cls();
    c->base = b;
    b->refs++;
    // The codes can be copied unchanged because the field and method arrays are copied in the same
    // order just below, so every index means the same entry in both classes.
    for (auto& n : b->members->nodes)
      if (n.Used()) c->members->Set(n.key, n.val);
    c->fields = b->fields;
    c->fieldAttrs = b->fieldAttrs;
    c->methods = b->methods;
    c->methodAttrs = b->methodAttrs;
    for (int m = 0; m < MT_COUNT; ++m) c->meta[m] = b->meta[m];
    // _inherited of the base runs with this = the new class and the attributes as its argument. It
    // comes last, so it sees the class with all inherited members in place.
    if (!b->meta[MT_INHERITED].IsNull()) {
      Value mm = b->meta[MT_INHERITED];
      if (!CallMeta(mm, *out, &attrs, 1, nullptr)) return false;
    }
  }
  return true;
}

// ---- iteration ----

bool SQVM::ResumeGenerator(Generator* g, Value* out) {
  if (g->state == kGenDead) return Error("resuming dead generator");
  // The saved values of a running generator are out on a stack, so it cannot be entered a second
  // time, for instance from its own body.
  if (g->state == kGenRunning) return Error("resuming active generator");
  if (ss->nativeDepth >= kMaxNativeDepth) return Error("Native stack overflow");
  // Keeps the generator alive while it runs, even if the script drops every other reference to it.
  Value hold(g);
  SQInteger funcIdx = top;
  SQInteger n = static_cast<SQInteger>(g->saved.size());
  Closure* cl = g->closure.Clo();
  // Puts the saved slots back at the top of the resuming thread's stack. The first one is the
  // callee slot, so base becomes funcIdx + 1 and all base-relative operands hold at the new
  // position. Room for the function's whole stack is reserved along with them.
  Reserve(n + cl->P()->stackSize + 4);
  for (auto& v : g->saved) stack[static_cast<size_t>(top++)] = std::move(v);
  g->saved.clear();
  // The frame must be pushed before the saved variable arguments are appended: its vargsBase is
  // the size of vargs now, and its nvargs is read from g->vargs before that is emptied.
  PushFrame(frames, cl, cl->P()->code.data() + g->pc, funcIdx + 1, static_cast<SQInteger>(vargs.size()),
            static_cast<SQInteger>(g->vargs.size()), 0, g, false);
  for (auto& a : g->vargs) vargs.push_back(std::move(a));
  g->vargs.clear();
  // Saved traps hold a stack height relative to base, because the generator may resume at another
  // place. With funcIdx 10, a relative height of 3 becomes 14. The depth is the frame count with
  // the generator's frame already on top, as the trap instruction would record it.
  for (auto& t : g->traps) traps.push_back({static_cast<SQInteger>(frames.size()), t.stackTop + funcIdx + 1, t.catchPc});
  g->traps.clear();
  g->state = kGenRunning;
  ss->nativeDepth++;
  // The body runs in an Execute of its own, not resumable, so a native called from it is not
  // allowed to suspend the thread.
  CallOutcome r = Execute(static_cast<SQInteger>(frames.size()) - 1, false, false);
  ss->nativeDepth--;
  // After an error the generator is dead. After a normal end, yield and return both leave their
  // value in the callee slot, and the state set by those instructions tells the caller which of
  // them it was.
  if (r != kCallOk) {
    g->state = kGenDead;
    SetTop(funcIdx);
    return false;
  }
  *out = std::move(stack[static_cast<size_t>(funcIdx)]);
  SetTop(funcIdx);
  return true;
}

// One step of foreach. iter is null on the first call and then holds what the next call needs, so
// the loop keeps no state outside its stack slots. At the end done is set and key and val are left
// alone. A false return means an error.
bool SQVM::NextIteration(const Value& container, Value& iter, Value& key, Value& val, bool* done) {
  *done = false;
  switch (container.type) {
    case OT_TABLE: {
      Table* t = container.Tab();
      // iter is a position in the node array, not a count of entries. NextIndex skips unused
      // nodes: if it answers 3, the next step starts at 4. A negative answer means no used node is
      // left.
      SQInteger i = t->NextIndex(iter.IsNull() ? 0 : iter.u.i);
      if (i < 0) {
        *done = true;
        return true;
      }
      auto& n = t->nodes[static_cast<size_t>(i)];
      key = n.key;
      val = Deref(n.val);
      iter = Value(i + 1);
      return true;
    }
    case OT_ARRAY: {
      SQInteger i = iter.IsNull() ? 0 : iter.u.i;
      auto& items = container.Arr()->items;
      // The size is read again on every step, so an array that shrinks during the loop ends it
      // early instead of reading past its end.
      if (i < 0 || static_cast<size_t>(i) >= items.size()) {
        *done = true;
        return true;
      }
      key = Value(i);
      val = Deref(items[static_cast<size_t>(i)]);
      iter = Value(i + 1);
      return true;
    }
    case OT_STRING: {
      SQInteger i = iter.IsNull() ? 0 : iter.u.i;
      String* s = container.Str();
      if (i < 0 || i >= s->len) {
        *done = true;
        return true;
      }
      key = Value(i);
      val = Value(static_cast<SQInteger>(static_cast<signed char>(s->data[i])));
      iter = Value(i + 1);
      return true;
    }
    case OT_CLASS: {
      Class* c = container.Cls();
      SQInteger i = c->members->NextIndex(iter.IsNull() ? 0 : iter.u.i);
      if (i < 0) {
        *done = true;
        return true;
      }
      auto& n = c->members->nodes[static_cast<size_t>(i)];
      key = n.key;
      // members holds codes, so the value itself is fetched through the class.
      c->Get(n.key, &val);
      iter = Value(i + 1);
      return true;
    }
    case OT_GENERATOR: {
      Generator* g = container.Gen();
      if (g->state == kGenDead) {
        *done = true;
        return true;
      }
      Value r;
      if (!ResumeGenerator(g, &r)) return false;
      // The generator finished during this resume. Its return value is not part of the sequence,
      // so it is dropped and the loop ends.
      if (g->state == kGenDead) {
        *done = true;
        return true;
      }
      SQInteger i = iter.IsNull() ? 0 : iter.u.i;
      key = Value(i);
      val = r;
      iter = Value(i + 1);
      return true;
    }
    case OT_INSTANCE: {
      // _nexti gets the previous index, null at first, and returns the next one or null to stop.
      // The value is then read with an ordinary Get, so _get can supply it.
      Value mm;
      if (!GetMeta(container, MT_NEXTI, &mm)) return Error("_nexti failed");
      Value idx;
      if (!CallMeta(mm, container, &iter, 1, &idx)) return Error("_nexti failed");
      if (idx.IsNull()) {
        *done = true;
        return true;
      }
      Value v;
      if (Get(container, idx, &v) != kGetFound) return Error("_nexti returned an invalid idx");
      key = idx;
      val = v;
      iter = idx;
      return true;
    }
    default: return Error("cannot iterate %s", TypeName(container.type));
  }
}

// Reports an error to the handler at most once until errorHandlerRan is reset, so an error that
// passes through several nested runs is not reported again at each level.
bool SQVM::CallError(const Value& err) {
  if (errorHandler.IsNull() || errorHandlerRan) return true;
  errorHandlerRan = true;
  // The handler may itself fail and overwrite lastError, so the original error is put back for the
  // code that goes on to unwind or return it. The handler is held in a local in case it replaces
  // itself.
  Value saved = lastError;
  Value h = errorHandler;
  CallValue(h, ss->root, &err, 1, nullptr, false);
  lastError = saved;
  return true;
}

// ---- calls ----

bool SQVM::CallNative(SQInteger funcIdx, SQInteger nargs, bool fromLoop, bool* suspendedOut) {
  *suspendedOut = false;
  // Runs a native whose arguments already lie above funcIdx. On success exactly one value, the
  // result, is left in the callee slot with top right behind it. After a suspension that slot
  // holds null and suspendedOut is true.
  NativeClosure* nc = stack[static_cast<size_t>(funcIdx)].NClo();
  // Held while it runs, whatever the native does to its slot.
  struct Hold {
    Obj* o;
    ~Hold() { ReleaseObj(o); }
  } hold{nc};
  // Balanced by the destructor of hold on every way out of the function, including the error
  // returns.
  nc->refs++;
  if (__builtin_expect(nc->nparamscheck != 0 || !nc->typecheck.empty() || nc->env.type == OT_WEAKREF, 0)) {
    if (!CheckNativeArgs(nc, funcIdx, nargs)) return false;
  }
  // The arguments stay where the caller put them: the native reads them in
  // place through its frame base.
  Reserve(static_cast<SQInteger>(nc->outers.size()) + 20);
  // Free variables are placed after the arguments, so the native finds them at the top of its
  // frame.
  if (__builtin_expect(!nc->outers.empty(), 0))
    for (auto& o : nc->outers) stack[static_cast<size_t>(top++)] = o;
  // natives get some headroom so that an error handler can still run at the limit
  if (frames.size() >= kMaxFrames + 64) return Error("stack overflow");
  // Remembers how many traps exist now, so that any the native leaves behind are removed after it
  // returns and do not catch errors for a frame that is gone.
  const SQInteger nativeTraps = static_cast<SQInteger>(traps.size());
  PushFrame(frames, nc, nullptr, funcIdx + 1, static_cast<SQInteger>(vargs.size()), 0, nativeTraps, nullptr, true);
  // A native may suspend the thread just when the interpreter loop called it directly in a
  // resumable run. The old setting is restored afterwards, since the native may itself have been
  // called from such a place.
  bool prevCan = canSuspend;
  canSuspend = fromLoop;
  suspendRequested = false;
  SQInteger ret = nc->func(this);
  canSuspend = prevCan;
  frames.pop_back();
  if (__builtin_expect(static_cast<SQInteger>(traps.size()) > nativeTraps, 0))
    while (static_cast<SQInteger>(traps.size()) > nativeTraps) traps.pop_back();
  // One result on top: it goes to the callee slot and the arguments go.
  if (__builtin_expect(ret == 1 && !suspendRequested && top > funcIdx + 1, 1)) {
    // The data pointer is taken after the native has run, because the native may have made the
    // stack grow and move.
    Value* p = stack.data();
    p[funcIdx] = std::move(p[--top]);
    for (SQInteger i = top; i > funcIdx + 1;) p[--i].Drop();
    top = funcIdx + 1;
    return true;
  }
  return FinishNative(funcIdx, ret, suspendedOut);
}

// Checks a native's arguments, counting this as parameter 0. A check of 3 demands exactly 3, -2
// demands at least 2, and 0 accepts any number. Type masks beyond the arguments given are not
// looked at.
bool SQVM::CheckNativeArgs(NativeClosure* nc, SQInteger funcIdx, SQInteger nargs) {
  if (nc->nparamscheck > 0 && nargs != nc->nparamscheck) return Error("wrong number of parameters");
  if (nc->nparamscheck < 0 && nargs < -nc->nparamscheck) return Error("wrong number of parameters");
  const size_t nchecks = nc->typecheck.size();
  for (size_t i = 0; i < nchecks && static_cast<SQInteger>(i) < nargs; ++i) {
    // A mask of -1 accepts every type. Otherwise the type and the mask must share a bit in the low
    // 24; the upper bits of a type value take no part in the test.
    SQInteger mask = nc->typecheck[i];
    if (mask == -1) continue;
    const Value& a = stack[static_cast<size_t>(funcIdx + 1) + i];
    if (!(a.type & mask & 0x00FFFFFF)) {
      std::string expected;
      static const SQObjectType kAll[] = {OT_NULL, OT_INTEGER, OT_FLOAT, OT_BOOL, OT_STRING, OT_TABLE, OT_ARRAY,
                                          OT_USERDATA, OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR, OT_USERPOINTER,
                                          OT_THREAD, OT_CLASS, OT_INSTANCE, OT_WEAKREF};
      for (auto t : kAll)
        if (mask & t & 0x00FFFFFF) {
          if (!expected.empty()) expected += "|";
          expected += TypeName(t);
        }
      return Error("parameter %d has an invalid type '%s' ; expected: '%s'", static_cast<int>(i),
                   TypeName(a.type), expected.c_str());
    }
  }
  // A bound environment replaces this after the checks, so those were made on the this that the
  // caller passed.
  if (nc->env.type == OT_WEAKREF) stack[static_cast<size_t>(funcIdx + 1)] = nc->env.Weak()->Get();
  return true;
}

// Settles the outcome of a native that did not simply return one value: a suspension, an error, or
// no result. The native's frame must already be popped.
bool SQVM::FinishNative(SQInteger funcIdx, SQInteger ret, bool* suspendedOut) {
  // A native that popped more than it pushed must not leave the callee slot above top, since the
  // result goes there.
  if (top < funcIdx + 1) SetTop(funcIdx + 1);
  // Both the special return value and an actual request are needed to suspend. The value on top,
  // or null, is kept in suspendValue, the slot waiting for the call's result is cleared, and its
  // index is stored in suspendSlot.
  if (ret == SQ_SUSPEND_FLAG && suspendRequested) {
    suspendRequested = false;
    suspendValue = top > funcIdx + 1 ? stack[static_cast<size_t>(top - 1)] : Value();
    SetTop(funcIdx + 1);
    stack[static_cast<size_t>(funcIdx)].Clear();
    suspendSlot = funcIdx;
    suspended = true;
    *suspendedOut = true;
    return true;
  }
  suspendRequested = false;
  // A negative return means failure, with the reason expected in lastError. The arguments are
  // removed here; the callee slot is dealt with by whoever unwinds.
  if (ret < 0) {
    SetTop(funcIdx + 1);
    return false;
  }
  if (ret > 0 && top - 1 > funcIdx) {
    stack[static_cast<size_t>(funcIdx)] = std::move(stack[static_cast<size_t>(top - 1)]);
    --top;
  } else if (ret <= 0) {
    stack[static_cast<size_t>(funcIdx)].Clear();
  }
  SetTop(funcIdx + 1);
  return true;
}

// Begins a call whose callee is at funcIdx and whose nargs arguments, this included, end at top. A
// script function gets a frame and pushedFrame true, and the caller has to run it. Everything else
// is finished on return, with the result in the callee slot. After a false return the arguments
// may still be on the stack, so the caller has to cut it.
bool SQVM::StartCall(SQInteger funcIdx, SQInteger nargs, bool* pushedFrame) {
  *pushedFrame = false;
  Value& f = stack[static_cast<size_t>(funcIdx)];
  switch (f.type) {
    case OT_CLOSURE: {
      Closure* cl = f.Clo();
      FuncProto* p = cl->P();
      SQInteger base = funcIdx + 1;
      SQInteger nparams = p->nparams;
      SQInteger nvargs = 0;
      SQInteger vbase = static_cast<SQInteger>(vargs.size());
      if (nargs != nparams) {
        if (nargs < nparams) {
          SQInteger missing = nparams - nargs;
          if (missing > p->ndefaults) return Error("wrong number of parameters");
          Reserve(missing);
          // Defaults belong to the last ndefaults parameters. With 4 parameters, 2 defaults and 3
          // arguments, just i = 3 is filled, from index 3 - (4 - 2) = 1, the second default.
          for (SQInteger i = nargs; i < nparams; ++i)
            stack[static_cast<size_t>(top++)] = cl->defaults[static_cast<size_t>(i - (nparams - p->ndefaults))];
        } else if (p->varargs) {
          // Extra arguments leave the stack for the thread's vargs list, so locals start at the
          // same offset however many were passed. With 2 parameters and 5 arguments, 3 are moved,
          // and the frame finds them through vbase and nvargs.
          nvargs = nargs - nparams;
          for (SQInteger i = 0; i < nvargs; ++i) vargs.push_back(std::move(stack[static_cast<size_t>(base + nparams + i)]));
          SetTop(base + nparams);
        } else {
          return Error("wrong number of parameters");
        }
      }
      if (cl->env.type == OT_WEAKREF) stack[static_cast<size_t>(base)] = cl->env.Weak()->Get();
      // Calling a generator function does not run its body. The callee slot, the arguments and the
      // variable arguments are packed into a new generator, which is the result of the call; the
      // body starts with the first ResumeGenerator.
      if (p->generator) {
        auto* g = NewObj<Generator>(ss);
        Value gv(g);
        g->closure = f;
        for (SQInteger i = funcIdx; i < top; ++i) g->saved.push_back(std::move(stack[static_cast<size_t>(i)]));
        for (size_t i = static_cast<size_t>(vbase); i < vargs.size(); ++i) g->vargs.push_back(std::move(vargs[i]));
        vargs.resize(static_cast<size_t>(vbase));
        SetTop(funcIdx + 1);
        stack[static_cast<size_t>(funcIdx)] = gv;
        return true;
      }
      if (frames.size() >= kMaxFrames) return Error("stack overflow");
      if (!Step()) return false;
      // Reserves the whole stack the function needs at once. Some handlers in Execute rely on it
      // and write new slots without checking for room.
      Reserve(p->stackSize + 8);
      PushFrame(frames, cl, p->code.data(), base, vbase, nvargs, 0, nullptr, false);
      *pushedFrame = true;
      return true;
    }
    case OT_NATIVECLOSURE: {
      bool susp;
      return CallNative(funcIdx, nargs, false, &susp);
    }
    case OT_CLASS: {
      Class* c = f.Cls();
      // From here on the class cannot change, because the instance copies its field values and
      // relies on its member indexes.
      c->locked = true;
      auto* ins = NewObj<Instance>(ss);
      Value iv(ins);
      ins->cls = f;
      ins->fields = c->fields;
      Value ctor;
      // Without a constructor the new instance is the result, and any arguments are dropped
      // without a check of their number.
      if (!c->Get(ss->constructorName, &ctor) || ctor.IsNull()) {
        stack[static_cast<size_t>(funcIdx)] = iv;
        SetTop(funcIdx + 1);
        return true;
      }
      // The constructor takes the class's place as callee, and the instance replaces the caller's
      // this. That needs the this argument to be there, so nargs must be at least 1.
      stack[static_cast<size_t>(funcIdx)] = ctor;
      stack[static_cast<size_t>(funcIdx + 1)] = iv;
      if (!StartCall(funcIdx, nargs, pushedFrame)) return false;
      // The frame flag makes the return instruction answer with the instance, whatever the
      // constructor returns; plain is cleared because the quick return does not look at that flag.
      // A native constructor is already done, so its result is simply overwritten.
      if (*pushedFrame) {
        frames.back().ctor = true;
        frames.back().plain = false;
      }
      else stack[static_cast<size_t>(funcIdx)] = iv;
      return true;
    }
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value mm;
      if (!GetMeta(f, MT_CALL, &mm)) return Error("attempt to call '%s'", TypeName(f.type));
      // _call(original_this, args...) with this = the object
      Reserve(1);
      // Opens a gap for the extra argument by moving slots up, highest first so that none is
      // overwritten. The layout object, this, a becomes metamethod, object, this, a, with one more
      // argument.
      for (SQInteger i = top; i > funcIdx + 1; --i) stack[static_cast<size_t>(i)] = std::move(stack[static_cast<size_t>(i - 1)]);
      top++;
      stack[static_cast<size_t>(funcIdx + 1)] = stack[static_cast<size_t>(funcIdx)];
      stack[static_cast<size_t>(funcIdx)] = mm;
      return StartCall(funcIdx, nargs + 1, pushedFrame);
    }
    default: return Error("attempt to call '%s'", TypeName(f.type));
  }
}

// Entry for calls from C++. It starts the call and, if a script frame was pushed, runs it to its
// end. depth is taken before the call, so it is the index of that new frame, which Execute needs
// as its entry frame.
SQVM::CallOutcome SQVM::CallStack(SQInteger funcIdx, SQInteger nargs, bool resumable, bool raiseError) {
  SQInteger depth = static_cast<SQInteger>(frames.size());
  bool pushed = false;
  bool ok;
  if (stack[static_cast<size_t>(funcIdx)].type == OT_NATIVECLOSURE) {
    bool susp;
    ok = CallNative(funcIdx, nargs, false, &susp);
  } else {
    ok = StartCall(funcIdx, nargs, &pushed);
  }
  // The call failed before Execute had a frame to run, so the report to the error handler and the
  // cut of the stack have to happen here.
  if (!ok) {
    if (raiseError) {
      errorHandlerRan = false;
      CallError(lastError);
    }
    SetTop(funcIdx);
    return kCallError;
  }
  if (!pushed) return kCallOk;
  if (raiseError) errorHandlerRan = false;
  return Execute(depth, resumable, raiseError);
}

// Continues a suspended run. The frames were left in place with their instruction pointers saved,
// so Execute goes on with the topmost frame and again ends when the frame at suspendEntryDepth
// returns.
SQVM::CallOutcome SQVM::Resume(bool raiseError) {
  suspended = false;
  if (raiseError) errorHandlerRan = false;
  return Execute(suspendEntryDepth, true, raiseError);
}

// Shorthands for the loop. S and TOPV index the stack anew on each use, so they stay right after
// the stack has grown, while a reference or pointer obtained from them does not. None of them
// checks its index.
#define K(i) (proto->constants[static_cast<size_t>(i)])
#define S(i) stack[static_cast<size_t>(i)]
#define TOPV stack[static_cast<size_t>(top - 1)]
// The argument of the current instruction, decoded where it is used: keeping
// it in a variable of its own next to the instruction costs the loop a register.
#define ARG (InstrArg(ins))
// An operand of a three-operand instruction: a local slot or a constant.
#define OPND(x) ((x) & kOperandConst ? K((x) & kOperandMax) : S(base + (x)))

namespace {
// For each comparison kind, the outcomes (1 less, 2 equal, 4 greater) for which it holds.
constexpr uint8_t kCmpHolds[8] = {1, 1 | 2, 4, 4 | 2, 2, 1 | 4, 0, 0};
// kCmpHolds is indexed by the comparison kind, so the order of these constants is fixed here.
// Less-or-equal is 1 and its entry is 1 | 2, holding for less and for equal. The two zero entries
// at the end fill the table to 8, so a kind masked with 7 stays inside it.
static_assert(kCmpLt == 0 && kCmpLe == 1 && kCmpGt == 2 && kCmpGe == 3 && kCmpEq == 4 && kCmpNe == 5);

// The slot a read of o[k] gives without delegates, metamethods or errors: a
// table's own field or an array item in range. Null when the general get has
// to decide (a missing key, another type, or a weak reference to resolve).
__attribute__((always_inline)) inline const Value* DirectSlot(const Value& o, const Value& k) {
  if (o.type == OT_TABLE) {
    const Value* v = o.Tab()->FindFast(k);
    if (__builtin_expect(v && v->type != OT_WEAKREF, 1)) return v;
  } else if (o.type == OT_ARRAY && k.type == OT_INTEGER) {
    const auto& items = o.Arr()->items;
    if (k.u.i >= 0 && static_cast<size_t>(k.u.i) < items.size()) {
      const Value* v = &items[static_cast<size_t>(k.u.i)];
      if (__builtin_expect(v->type != OT_WEAKREF, 1)) return v;
    }
  }
  return nullptr;
}
}  // namespace

// Runs script from the topmost frame until the frame at entryDepth returns or yields, an error
// leaves it, or a native suspends. Calls between script functions just switch frames inside this
// loop. The loop keeps the current frame in closure, proto, ip and base, which must be reloaded
// whenever another frame becomes the top one.
SQVM::CallOutcome SQVM::Execute(SQInteger entryDepth, bool resumable, bool raiseError) {
  frames[static_cast<size_t>(entryDepth)].entry = true;
  // The return of the entry frame has to leave this function. The quick return path does not check
  // for that, so the frame must not count as plain.
  frames[static_cast<size_t>(entryDepth)].plain = false;
  Closure* closure;
  FuncProto* proto;
  const uint32_t* ip;
  SQInteger base;

// Takes over the topmost frame after a call, a return or an unwinding. The frame's ip must have
// been saved before, or execution would continue at an old position.
#define LOAD_FRAME()                            \
  do {                                          \
    CallInfo* ci = &frames.back();              \
    closure = static_cast<Closure*>(ci->func);  \
    proto = closure->P();                       \
    ip = ci->ip;                                \
    base = ci->base;                            \
  } while (0)
// The frame's own ip is stale while the loop advances its local copy. It is written back before
// anything that can call, suspend or raise an error, since the frame is read again afterwards.
#define SAVE_IP() (frames.back().ip = ip)
#define CI (frames.back())
  // Each hot handler ends in its own indirect jump, which predicts far better
  // than one shared jump. Only where no local with a destructor is in scope.
#ifdef SQ_TRACE
#define NEXT() break
#else
// Jumps straight to the next handler without leaving the current one properly, so handlers that
// own a Value use break and let its destructor run. In a trace build this becomes break too, so
// that every instruction passes the print statement.
#define NEXT()                   \
  do {                           \
    ins = *ip++;                 \
    goto* kDispatch[InstrOp(ins)]; \
  } while (0)
#endif

  // Threaded dispatch: an entry per opcode from the one list, then 256
  // invalid-instruction entries, so every byte past the last opcode reaches
  // the invalid-instruction handler.
#define VESK_SQ_OPCODE_LABEL(name) &&L_OP_##name,
#define VESK_SQ_INVALID4 &&L_default, &&L_default, &&L_default, &&L_default,
#define VESK_SQ_INVALID32 VESK_SQ_INVALID4 VESK_SQ_INVALID4 VESK_SQ_INVALID4 VESK_SQ_INVALID4 \
  VESK_SQ_INVALID4 VESK_SQ_INVALID4 VESK_SQ_INVALID4 VESK_SQ_INVALID4
  static void* const kDispatch[kOpCount + 256] = {
      VESK_SQ_OPCODES(VESK_SQ_OPCODE_LABEL)
      VESK_SQ_INVALID32 VESK_SQ_INVALID32 VESK_SQ_INVALID32 VESK_SQ_INVALID32
      VESK_SQ_INVALID32 VESK_SQ_INVALID32 VESK_SQ_INVALID32 VESK_SQ_INVALID32
  };
#undef VESK_SQ_INVALID32
#undef VESK_SQ_INVALID4
#undef VESK_SQ_OPCODE_LABEL
  LOAD_FRAME();
  uint32_t ins;
  // The run was continued in order to throw: the error already in lastError is raised at the point
  // where the code had stopped, so traps around that point can catch it.
  if (pendingThrow) {
    pendingThrow = false;
    goto error;
  }
  for (;;) {
    ins = *ip++;
#ifdef SQ_TRACE
    std::fprintf(stderr, "op=%d arg=%d top=%d base=%d frames=%zu\n", InstrOp(ins), ARG, top, base, frames.size());
#endif
    // Each handler has two names, a case and a label. The switch serves the first instruction of a
    // run and the one after a caught error; otherwise the jump table leads to the labels. In a
    // trace build every instruction comes through the switch.
    switch (InstrOp(ins)) {
      // The slot at top is dead and holds nothing to release, so it is overwritten without the
      // work of a normal assignment.
      case OP_LOADNULL: L_OP_LOADNULL: Reserve(1); S(top++).OverwriteDead(Value()); NEXT();
      case OP_LOADTRUE: L_OP_LOADTRUE: Push(Value::Bool(true)); NEXT();
      case OP_LOADFALSE: L_OP_LOADFALSE: Push(Value::Bool(false)); NEXT();
      case OP_LOADINT: L_OP_LOADINT: Push(Value(static_cast<SQInteger>(ARG))); NEXT();
      case OP_LOADK: L_OP_LOADK: Push(K(ARG)); NEXT();
      case OP_LOADTHIS: L_OP_LOADTHIS: Push(S(base)); NEXT();
      case OP_LOADROOT: L_OP_LOADROOT: Push(ss->root); NEXT();
      case OP_LOADLOCAL: L_OP_LOADLOCAL: Push(S(base + ARG)); NEXT();
      // The value stays on the stack as the result of the assignment expression. MOVELOCAL is the
      // form that takes it off.
      case OP_STORELOCAL: L_OP_STORELOCAL: S(base + ARG) = TOPV; NEXT();
      case OP_LOADOUTER: L_OP_LOADOUTER: Push(closure->outers[static_cast<size_t>(ARG)]); NEXT();
      case OP_POP: L_OP_POP: S(--top).Drop(); NEXT();
      case OP_POPN: L_OP_POPN: Pop(ARG); NEXT();
      case OP_DUP: L_OP_DUP: Push(Value(TOPV)); NEXT();
      // Repeats the top pair, so x, y becomes x, y, x, y.
      case OP_DUP2: L_OP_DUP2: {
        Reserve(2);
        S(top) = S(top - 2);
        S(top + 1) = S(top - 1);
        top += 2;
        break;
      }
      case OP_GET: L_OP_GET: {
        if (const Value* v = DirectSlot(S(top - 2), S(top - 1))) {
          // the container below keeps *v alive while the key goes
          S(--top).Drop();
          TOPV = *v;
          NEXT();
        }
        // The general read can run a _get metamethod, which may move the stack, so both operands
        // are moved into locals first. The saved ip lets a nested call return to the right place.
        SAVE_IP();
        Value obj = std::move(S(top - 2));
        Value key = std::move(S(top - 1));
        top -= 2;
        Value out;
        GetResult r = Get(obj, key, &out);
        if (r != kGetFound) {
          // Get sets no error for a missing key, so the message is made here.
          if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(key).c_str());
          goto error;
        }
        Push(std::move(out));
        break;
      }
      case OP_SET: L_OP_SET: {
        {
          Value& o = S(top - 3);
          // Quick path for a slot the table itself has: no delegate or metamethod can be involved.
          // The value then moves down into the object's place, since the result of an assignment
          // is the assigned value.
          if (o.type == OT_TABLE) {
            if (Value* v = o.Tab()->Find(S(top - 2))) {
              *v = S(top - 1);
              S(top - 3) = std::move(S(top - 1));
              Pop(2);
              NEXT();
            }
          }
        }
        SAVE_IP();
        Value val = std::move(S(top - 1));
        Value key = std::move(S(top - 2));
        Value obj = std::move(S(top - 3));
        top -= 3;
        if (!Set(obj, key, val)) goto error;
        Push(std::move(val));
        break;
      }
      case OP_NEWSLOT: L_OP_NEWSLOT: {
        {
          Value& o = S(top - 3);
          // A delegate could bring a _newslot, and a null key has to raise an error, so both cases
          // are left to NewSlot.
          if (o.type == OT_TABLE && !o.Tab()->delegate && !S(top - 2).IsNull()) {
            o.Tab()->Set(S(top - 2), S(top - 1));
            S(top - 3) = std::move(S(top - 1));
            Pop(2);
            NEXT();
          }
        }
        SAVE_IP();
        Value val = std::move(S(top - 1));
        Value key = std::move(S(top - 2));
        Value obj = std::move(S(top - 3));
        top -= 3;
        if (!NewSlot(obj, key, val, false)) goto error;
        Push(std::move(val));
        break;
      }
      case OP_DELETE: L_OP_DELETE: {
        SAVE_IP();
        Value key = std::move(S(top - 1));
        Value obj = std::move(S(top - 2));
        top -= 2;
        Value out;
        if (!DeleteSlot(obj, key, &out)) goto error;
        Push(std::move(out));
        break;
      }
      // Looks a bare name up in this and then in the root table. PREPNAME also pushes this behind
      // the value, so that a call can follow directly.
      case OP_PREPNAME: L_OP_PREPNAME:
      case OP_GETNAME: L_OP_GETNAME: {
        {
          const Value& self = S(base);
          if (self.type == OT_TABLE) {
            Table* t = self.Tab();
            // Names found in 'this' itself (globals when 'this' is the root)
            // remember their node until the table's layout changes.
            {
              // One cache entry per name constant of the function. It holds while the table is the
              // same and still has the stamp stored with it.
              const NameCacheEntry& e = proto->nameCache[static_cast<size_t>(ARG)];
              if (e.table == t && e.stamp == t->layoutStamp) {
                const Value& cv = *e.val;
                if (cv.type != OT_WEAKREF) {
                  // The frame's reserve covers the compiler's count of its
                  // stack, which includes these two slots.
                  assert(top + 2 <= static_cast<SQInteger>(stack.size()));
                  Value* p = stack.data();
                  p[top++].OverwriteDead(cv);
                  if (InstrOp(ins) == OP_PREPNAME) p[top++].OverwriteDead(p[base]);
                  NEXT();
                }
              }
            }
            Value* v = nullptr;
            size_t node = t->FindNode(K(ARG));
            if (node != SIZE_MAX) {
              // A table gets its stamp the first time a name in it is cached. Numbers come from
              // one shared counter and start at 1, so a new table at the address of an old one
              // does not match an old entry.
              if (t->layoutStamp == 0) t->layoutStamp = ++ss->layoutStamps;
              proto->nameCache[static_cast<size_t>(ARG)] = NameCacheEntry{t, t->layoutStamp, &t->nodes[node].val};
              v = &t->nodes[node].val;
            }
            // Shortcut to the globals, taken just when Get would find nothing: this has no
            // delegate, is not the root itself, and the default table delegate lacks the name. The
            // result is not cached, because the cache describes tables used as this.
            if (!v && !self.Tab()->delegate && self.u.o != ss->root.u.o && ss->root.type == OT_TABLE &&
                !ss->delegates[DD_TABLE].Tab()->Find(K(ARG)))
              v = ss->root.Tab()->Find(K(ARG));
            if (v && v->type != OT_WEAKREF) {
              Push(*v);
              if (InstrOp(ins) == OP_PREPNAME) Push(S(base));
              break;
            }
          }
        }
        SAVE_IP();
        const Value& key = K(ARG);
        Value out;
        Value self = S(base);
        GetResult r = Get(self, key, &out);
        if (r == kGetError) goto error;
        // Neither this, its delegates nor a metamethod knows the name, so the same full lookup is
        // repeated on the root table before an error is raised.
        if (r == kGetMissing) {
          r = Get(ss->root, key, &out);
          if (r != kGetFound) {
            if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(key).c_str());
            goto error;
          }
        }
        Push(std::move(out));
        if (InstrOp(ins) == OP_PREPNAME) Push(S(base));
        break;
      }
      case OP_SETNAME: L_OP_SETNAME: {
        SAVE_IP();
        const Value& key = K(ARG);
        Value self = S(base);
        bool handled = true;
        // When this does not accept the assignment, an existing slot of that name in the root
        // table takes it, and the error from Set is cleared. A name found in neither place is an
        // error, so a misspelled global is not created by accident.
        if (!Set(self, key, TOPV, &handled)) {
          if (handled || self.u.o == ss->root.u.o || !ss->root.Tab()->Find(key)) {
            if (!handled) Error("the index '%s' does not exist", KeyText(key).c_str());
            goto error;
          }
          lastError.Clear();
          *ss->root.Tab()->Find(key) = TOPV;
        }
        break;
      }
      case OP_ADD: L_OP_ADD: case OP_SUB: L_OP_SUB: case OP_MUL: L_OP_MUL: case OP_DIV: L_OP_DIV: case OP_MOD: L_OP_MOD: {
        Value& a = S(top - 2);
        Value& b = S(top - 1);
        if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
          uint32_t x = static_cast<uint32_t>(a.u.i), y = static_cast<uint32_t>(b.u.i);
          Op o = InstrOp(ins);
          // The result overwrites the left operand in place: its type is already integer, and the
          // right operand holds no reference that would need releasing. Division and remainder go
          // on to Arith, which has the checks for 0 and -1.
          if (o == OP_ADD) { a.u.raw = x + y; top--; NEXT(); }
          if (o == OP_SUB) { a.u.raw = x - y; top--; NEXT(); }
          if (o == OP_MUL) { a.u.raw = x * y; top--; NEXT(); }
        }
        SAVE_IP();
        Value out;
        if (!Arith(InstrOp(ins), a, b, &out)) goto error;
        Pop(1);
        TOPV = std::move(out);
        break;
      }
      case OP_BAND: L_OP_BAND: case OP_BOR: L_OP_BOR: case OP_BXOR: L_OP_BXOR: case OP_SHL: L_OP_SHL: case OP_SHR: L_OP_SHR: case OP_USHR: L_OP_USHR: {
        Value& a = S(top - 2);
        Value& b = S(top - 1);
        if (a.type != OT_INTEGER || b.type != OT_INTEGER) {
          SAVE_IP();
          Error("bitwise op between '%s' and '%s'", TypeName(a.type), TypeName(b.type));
          goto error;
        }
        uint32_t x = static_cast<uint32_t>(a.u.i), y = static_cast<uint32_t>(b.u.i);
        uint32_t r = 0;
        // Shift counts are taken modulo 32, so 1 << 33 is 2; a larger count would be undefined in
        // C++. SHR shifts the signed value and keeps its sign, USHR fills with zeros: -8 shifted
        // by 1 gives -4 with SHR and 2147483644 with USHR.
        switch (InstrOp(ins)) {
          case OP_BAND: r = x & y; break;
          case OP_BOR: r = x | y; break;
          case OP_BXOR: r = x ^ y; break;
          case OP_SHL: r = x << (y & 31); break;
          case OP_SHR: r = static_cast<uint32_t>(a.u.i >> (y & 31)); break;
          default: r = x >> (y & 31); break;
        }
        top--;
        a.u.raw = r;
        break;
      }
      case OP_EQ: L_OP_EQ: case OP_NE: L_OP_NE: {
        Value& a = S(top - 2);
        Value& b = S(top - 1);
        bool eq;
        // Numbers of different types are compared as floats, so 1 equals 1.0. Any other pair of
        // different types is unequal, without the error that an ordering comparison would raise.
        if (a.type == b.type) eq = RawEqual(a, b);
        else if (a.IsNumber() && b.IsNumber()) eq = a.ToFloat() == b.ToFloat();
        else eq = false;
        if (InstrOp(ins) == OP_NE) eq = !eq;
        Pop(1);
        TOPV = Value::Bool(eq);
        break;
      }
      case OP_LT: L_OP_LT: case OP_LE: L_OP_LE: case OP_GT: L_OP_GT: case OP_GE: L_OP_GE: {
        int c;
        if (S(top - 2).type == OT_INTEGER && S(top - 1).type == OT_INTEGER) {
          SQInteger x = S(top - 2).u.i, y = S(top - 1).u.i;
          c = x < y ? -1 : x > y ? 1 : 0;
        } else {
          SAVE_IP();
          if (!Compare(S(top - 2), S(top - 1), &c)) goto error;
        }
        bool r;
        switch (InstrOp(ins)) {
          case OP_LT: r = c < 0; break;
          case OP_LE: r = c <= 0; break;
          case OP_GT: r = c > 0; break;
          default: r = c >= 0; break;
        }
        Pop(1);
        TOPV = Value::Bool(r);
        break;
      }
      // A comparison joined with a jump that is taken when the comparison does not hold. The two
      // operands leave the stack and no boolean is built.
      case OP_JNLT: L_OP_JNLT: case OP_JNLE: L_OP_JNLE: case OP_JNGT: L_OP_JNGT: case OP_JNGE: L_OP_JNGE: {
        int c;
        if (S(top - 2).type == OT_INTEGER && S(top - 1).type == OT_INTEGER) {
          SQInteger x = S(top - 2).u.i, y = S(top - 1).u.i;
          c = x < y ? -1 : x > y ? 1 : 0;
          top -= 2;
        } else {
          SAVE_IP();
          if (!Compare(S(top - 2), S(top - 1), &c)) goto error;
          Pop(2);
        }
        bool r;
        switch (InstrOp(ins)) {
          case OP_JNLT: r = c < 0; break;
          case OP_JNLE: r = c <= 0; break;
          case OP_JNGT: r = c > 0; break;
          default: r = c >= 0; break;
        }
        if (!r) ip += ARG;
        // Offsets count from the instruction after this one. A taken jump backwards means another
        // turn of a loop, so Step is consulted there and can stop the run with an error; forward
        // jumps do not need it.
        if (ARG < 0 && !r && !Step()) {
          SAVE_IP();
          goto error;
        }
        NEXT();
      }
      case OP_JNEQ: L_OP_JNEQ: case OP_JNNE: L_OP_JNNE: {
        Value& a = S(top - 2);
        Value& b = S(top - 1);
        bool eq;
        if (a.type == b.type) eq = RawEqual(a, b);
        else if (a.IsNumber() && b.IsNumber()) eq = a.ToFloat() == b.ToFloat();
        else eq = false;
        if (InstrOp(ins) == OP_JNNE) eq = !eq;
        Pop(2);
        if (!eq) ip += ARG;
        if (ARG < 0 && !eq && !Step()) {
          SAVE_IP();
          goto error;
        }
        break;
      }
      case OP_LINE: L_OP_LINE: {
        // inHook keeps the hook from being called for the lines of its own code, which would never
        // end.
        if (debugHook.IsNull() || inHook) break;
        SAVE_IP();
        Value hook = debugHook;
        // The hook receives the character code of l for a line event, the source name, the line
        // number and the function name. An error in the hook is raised in the code being traced.
        Value args[4] = {Value(static_cast<SQInteger>('l')), proto->source, Value(static_cast<SQInteger>(ARG)),
                         proto->name};
        inHook = true;
        bool ok = CallValue(hook, ss->root, args, 4, nullptr, false);
        inHook = false;
        if (!ok) goto error;
        break;
      }
      case OP_ADDI: L_OP_ADDI: {
        Value& a = TOPV;
        // Adds a small constant held in the instruction itself, in place and with wrapping as in
        // Arith. Other types take the general path, so floats, strings and _add behave as with an
        // ordinary addition.
        if (a.type == OT_INTEGER) {
          a.u.raw = static_cast<uint32_t>(a.u.i) + static_cast<uint32_t>(ARG);
          NEXT();
        }
        SAVE_IP();
        Value out;
        if (!Arith(OP_ADD, a, Value(static_cast<SQInteger>(ARG)), &out)) goto error;
        TOPV = std::move(out);
        break;
      }
      case OP_SUBI: L_OP_SUBI: {
        Value& a = TOPV;
        if (a.type == OT_INTEGER) {
          a.u.raw = static_cast<uint32_t>(a.u.i) - static_cast<uint32_t>(ARG);
          NEXT();
        }
        SAVE_IP();
        Value out;
        if (!Arith(OP_SUB, a, Value(static_cast<SQInteger>(ARG)), &out)) goto error;
        TOPV = std::move(out);
        break;
      }
      case OP_NOT: L_OP_NOT: TOPV = Value::Bool(IsFalse(TOPV)); NEXT();
      case OP_NEG: L_OP_NEG: {
        Value& a = TOPV;
        // Negating through unsigned arithmetic makes the smallest integer wrap to itself instead
        // of overflowing.
        if (a.type == OT_INTEGER) { a.u.raw = 0u - static_cast<uint32_t>(a.u.i); break; }
        if (a.type == OT_FLOAT) { a = Value(-a.u.f); break; }
        SAVE_IP();
        Value mm;
        if (IsDelegable(a) && GetMeta(a, MT_UNM, &mm)) {
          Value r;
          Value self = a;
          if (!CallMeta(mm, self, nullptr, 0, &r)) goto error;
          TOPV = std::move(r);
          break;
        }
        Error("attempt to negate a %s", TypeName(a.type));
        goto error;
      }
      case OP_BNOT: L_OP_BNOT: {
        if (TOPV.type != OT_INTEGER) {
          SAVE_IP();
          Error("attempt to perform a bitwise op on a %s", TypeName(TOPV.type));
          goto error;
        }
        TOPV.u.raw = static_cast<uint32_t>(~TOPV.u.i);
        break;
      }
      case OP_TYPEOF: L_OP_TYPEOF: {
        SAVE_IP();
        Value r;
        Value v = TOPV;
        if (!TypeOf(v, &r)) goto error;
        TOPV = std::move(r);
        break;
      }
      case OP_IN: L_OP_IN: {
        SAVE_IP();
        Value key = S(top - 2);
        Value obj = S(top - 1);
        bool r = false;
        Value out;
        // Membership test with the key below the object. Tables are searched along their
        // delegates, but neither _get nor the default delegates are asked, so built-in method
        // names are not in a table. Arrays and strings accept an integer index in range. Any other
        // type answers false, not an error.
        switch (obj.type) {
          case OT_TABLE:
          case OT_INSTANCE:
          case OT_CLASS: {
            r = false;
            if (obj.type == OT_TABLE) {
              for (Table* t = obj.Tab(); t && !r; t = t->delegate) r = t->Find(key) != nullptr;
            } else if (obj.type == OT_INSTANCE) {
              r = obj.Ins()->C()->members->Find(key) != nullptr;
            } else {
              r = obj.Cls()->members->Find(key) != nullptr;
            }
            break;
          }
          case OT_ARRAY:
            r = key.type == OT_INTEGER && key.u.i >= 0 && static_cast<size_t>(key.u.i) < obj.Arr()->items.size();
            break;
          case OT_STRING: r = key.type == OT_INTEGER && key.u.i >= 0 && key.u.i < obj.Str()->len; break;
          default: r = false; break;
        }
        Pop(1);
        TOPV = Value::Bool(r);
        break;
      }
      case OP_INSTANCEOF: L_OP_INSTANCEOF: {
        SAVE_IP();
        bool r;
        if (!Instanceof(S(top - 2), S(top - 1), &r)) goto error;
        Pop(1);
        TOPV = Value::Bool(r);
        break;
      }
      case OP_CLONE: L_OP_CLONE: {
        SAVE_IP();
        Value r;
        Value v = TOPV;
        if (!Clone(v, &r)) goto error;
        TOPV = std::move(r);
        break;
      }
      case OP_RESUME: L_OP_RESUME: {
        SAVE_IP();
        Value v = TOPV;
        if (v.type != OT_GENERATOR) {
          Error("trying to resume a '%s',only genenerator can be resumed", TypeName(v.type));
          goto error;
        }
        Value r;
        if (!ResumeGenerator(v.Gen(), &r)) goto error;
        TOPV = std::move(r);
        break;
      }
      // Replaces the value by its delegate or base class, or by null if it has none.
      case OP_PARENT: L_OP_PARENT: {
        Value v = TOPV;
        if (v.type == OT_TABLE) {
          TOPV = v.Tab()->delegate ? Value(v.Tab()->delegate) : Value();
        } else if (v.type == OT_CLASS) {
          TOPV = v.Cls()->base ? Value(v.Cls()->base) : Value();
        } else {
          SAVE_IP();
          Error("the %s type doesn't have a parent slot", TypeName(v.type));
          goto error;
        }
        break;
      }
      case OP_DELEGATE: L_OP_DELEGATE: {
        SAVE_IP();
        Value p = S(top - 2);
        Value t = S(top - 1);
        if (t.type != OT_TABLE) {
          Error("delegating a '%s'", TypeName(t.type));
          goto error;
        }
        if (!p.IsNull() && p.type != OT_TABLE) {
          Error("using '%s' as delegate", TypeName(p.type));
          goto error;
        }
        // Refuses a delegate whose chain already leads back to this table: lookups follow the
        // chain until it ends, so a cycle would keep them running forever. If B is the delegate of
        // A, making A the delegate of B is an error.
        if (p.type == OT_TABLE) {
          for (Table* d = p.Tab(); d; d = d->delegate)
            if (d == t.Tab()) {
              Error("delegate cycle detected");
              goto error;
            }
        }
        t.Tab()->SetDelegate(p.IsNull() ? nullptr : p.Tab());
        Pop(1);
        TOPV = t;
        break;
      }
      case OP_JMP: L_OP_JMP:
        if (ARG < 0 && !Step()) {
          SAVE_IP();
          goto error;
        }
        ip += ARG;
        NEXT();
      case OP_JZ: L_OP_JZ: {
        bool f = IsFalse(TOPV);
        S(--top).Drop();
        if (f) ip += ARG;
        if (ARG < 0 && f && !Step()) {
          SAVE_IP();
          goto error;
        }
        NEXT();
      }
      case OP_JNZ: L_OP_JNZ: {
        bool f = IsFalse(TOPV);
        S(--top).Drop();
        if (!f) ip += ARG;
        if (ARG < 0 && !f && !Step()) {
          SAVE_IP();
          goto error;
        }
        NEXT();
      }
      // Short-circuit form: when the jump is taken the tested value stays as the result of the
      // whole expression, otherwise it is dropped and the other operand is evaluated in its place.
      case OP_JZKEEP: L_OP_JZKEEP:
        if (IsFalse(TOPV)) ip += ARG;
        else S(--top).Drop();
        break;
      case OP_JNZKEEP: L_OP_JNZKEEP:
        if (!IsFalse(TOPV)) ip += ARG;
        else S(--top).Drop();
        break;
      // Turns object and key into function and this for the call that follows. The object is
      // copied first, because Get may run a metamethod and the slots are overwritten below.
      case OP_PREPCALL: L_OP_PREPCALL: {
        SAVE_IP();
        Value obj = S(top - 2);
        const Value& key = S(top - 1);
        Value out;
        GetResult r = Get(obj, key, &out);
        if (r != kGetFound) {
          if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(key).c_str());
          goto error;
        }
        // Methods found in a class run on the caller's this (base calls); the
        // class default delegate works on the class itself.
        bool member = obj.type == OT_CLASS && obj.Cls()->members->Find(key);
        S(top - 2) = std::move(out);
        S(top - 1) = member ? S(base) : obj;
        break;
      }
      case OP_TAILCALL: L_OP_TAILCALL:
      case OP_CALL: L_OP_CALL: {
        // ARG counts this as well. With top 20 and ARG 3 the callee is at 16, this at 17 and the
        // two arguments at 18 and 19.
        SQInteger funcIdx = top - ARG - 1;
        SAVE_IP();
        Value& f = S(funcIdx);
        // A tail call can reuse the frame just when the frame has no work left for its return: no
        // generator to mark dead, no instance to hand back, no variable arguments to remove.
        // Otherwise it is done as an ordinary call.
        if (InstrOp(ins) == OP_TAILCALL && f.type == OT_CLOSURE && !f.Clo()->P()->generator && !CI.gen &&
            !CI.ctor && CI.nvargs == 0) {
          // reuse the current frame
          SQInteger dst = base - 1;
          // Callee and arguments move down over the old frame. With base 11, funcIdx 16 and ARG 2,
          // slots 16 to 18 go to 10 to 12 and top becomes 13. Going upwards is right because the
          // destination is the lower one.
          for (SQInteger i = 0; i <= ARG; ++i) S(dst + i) = std::move(S(funcIdx + i));
          SetTop(dst + ARG + 1);
          bool wasEntry = CI.entry;
          frames.pop_back();
          while (!traps.empty() && traps.back().frameDepth > static_cast<SQInteger>(frames.size())) traps.pop_back();
          bool pushed;
          if (!StartCall(dst, ARG, &pushed)) {
            // the frame is gone: report the error from the caller's view
            if (wasEntry) {
              if (raiseError) CallError(lastError);
              SetTop(dst);
              return kCallError;
            }
            LOAD_FRAME();
            goto error;
          }
          // If the replaced frame was the entry of this run, its successor has to be, or its
          // return would continue in a frame that belongs to another run. A closure that is not a
          // generator always gets a frame when StartCall succeeds, so back() is that successor.
          frames.back().entry = wasEntry;
          if (wasEntry) frames.back().plain = false;
          LOAD_FRAME();
          break;
        }
        if (f.type == OT_CLOSURE) {
          Closure* cl = f.Clo();
          FuncProto* p = cl->P();
          // directParams holds the exact argument count for which nothing has to be adjusted: no
          // defaults, no variable arguments, no generator to build. The frame can then be pushed
          // at once, with the loop's variables set directly instead of through LOAD_FRAME.
          if (cl->directParams == ARG && frames.size() < kMaxFrames) {
            if (!Step()) goto error;
            Reserve(p->stackSize + 8);
            ip = p->code.data();
            base = funcIdx + 1;
            PushFrame(frames, cl, ip, base, static_cast<SQInteger>(vargs.size()), 0, 0, nullptr, false);
            closure = cl;
            proto = p;
            NEXT();
          }
          bool pushed;
          if (!StartCall(funcIdx, ARG, &pushed)) goto error;
          if (pushed) LOAD_FRAME();
          break;
        }
        if (f.type == OT_NATIVECLOSURE) {
          NativeClosure* nc = f.NClo();
          // A native without checks, bound environment or free variables is
          // called here, as CallNative would call it.
          if (__builtin_expect(!nc->checked && frames.size() < kMaxFrames + 64, 1)) {
            nc->refs++;  // held while it runs, whatever the native does to its slot
            Reserve(20);
            const SQInteger nativeTraps = static_cast<SQInteger>(traps.size());
            PushFrame(frames, nc, nullptr, funcIdx + 1, static_cast<SQInteger>(vargs.size()), 0, nativeTraps, nullptr,
                      true);
            const bool prevCan = canSuspend;
            // A suspension is possible just if this run was started as resumable, because the C++
            // caller must be able to accept kCallSuspended.
            canSuspend = resumable;
            suspendRequested = false;
            const SQInteger ret = nc->func(this);
            canSuspend = prevCan;
            frames.pop_back();
            if (__builtin_expect(static_cast<SQInteger>(traps.size()) > nativeTraps, 0))
              while (static_cast<SQInteger>(traps.size()) > nativeTraps) traps.pop_back();
            if (__builtin_expect(ret == 1 && !suspendRequested && top > funcIdx + 1, 1)) {
              Value* p = stack.data();
              p[funcIdx] = std::move(p[--top]);
              for (SQInteger i = top; i > funcIdx + 1;) p[--i].Drop();
              top = funcIdx + 1;
              // Released after the result has replaced the callee in its slot. This may be the
              // last reference, so nc must not be used from here on.
              ReleaseObj(nc);
              NEXT();
            }
            bool susp = false;
            const bool ok = FinishNative(funcIdx, ret, &susp);
            ReleaseObj(nc);
            if (!ok) goto error;
            if (susp) {
              // The frames stay as they are, and the ip saved before the call already points
              // behind it. Remembering the entry depth lets Resume continue this same run later.
              suspendEntryDepth = entryDepth;
              return kCallSuspended;
            }
            NEXT();
          }
          bool susp;
          if (!CallNative(funcIdx, ARG, resumable, &susp)) goto error;
          if (susp) {
            suspendEntryDepth = entryDepth;
            return kCallSuspended;
          }
          NEXT();
        }
        bool pushed;
        if (!StartCall(funcIdx, ARG, &pushed)) goto error;
        if (pushed) LOAD_FRAME();
        break;
      }
      // Returns a local variable without first copying it to the top. In a plain frame it can be
      // moved out, since the frame's slots are dropped anyway.
      case OP_RETURNLOCAL: L_OP_RETURNLOCAL: {
        const CallInfo& c = frames.back();
        if (__builtin_expect(c.plain, 1)) {
          SQInteger funcIdx = c.base - 1;
          Value* p = stack.data();
          p[funcIdx] = std::move(p[base + ARG]);
          for (SQInteger i = top; i > funcIdx + 1;) p[--i].Drop();
          top = funcIdx + 1;
          frames.pop_back();
          LOAD_FRAME();
          NEXT();
        }
        // The frame needs the full treatment, so the value is pushed and the instruction is turned
        // into an ordinary return, which tests the opcode to find out whether a value is on the
        // stack.
        Push(S(base + ARG));
        ins = MakeInstr(OP_RETURN, 0);
        goto L_OP_RETURN;
      }
      case OP_RETURN: L_OP_RETURN:
      case OP_RETURNNULL: L_OP_RETURNNULL: {
        {
          // A plain script frame with no trap of its own: the result goes
          // to the callee slot and the frame's slots are cleared from the top.
          const CallInfo& c = frames.back();
          if (__builtin_expect(c.plain, 1)) {
            SQInteger funcIdx = c.base - 1;
            Value* p = stack.data();
            if (InstrOp(ins) == OP_RETURN) p[funcIdx] = std::move(p[--top]);
            else p[funcIdx].Clear();
            for (SQInteger i = top; i > funcIdx + 1;) p[--i].Drop();
            top = funcIdx + 1;
            frames.pop_back();
            LOAD_FRAME();
            NEXT();
          }
        }
        // Full return. The result is taken off first; a constructor frame gives its this instead;
        // a generator is finished for good; variable arguments and traps of the frame are removed.
        // After that the result can go to the callee slot and the rest is cut off.
        Value res;
        if (InstrOp(ins) == OP_RETURN) res = std::move(S(--top));
        CallInfo& c = frames.back();
        if (c.ctor) res = S(c.base);
        if (c.gen) c.gen->state = kGenDead;
        SQInteger funcIdx = c.base - 1;
        bool wasEntry = c.entry;
        if (c.nvargs) vargs.resize(static_cast<size_t>(c.vargsBase));
        frames.pop_back();
        while (!traps.empty() && traps.back().frameDepth > static_cast<SQInteger>(frames.size())) traps.pop_back();
        S(funcIdx) = std::move(res);
        SetTop(funcIdx + 1);
        // The frame was started from C++, so the run ends here with the result waiting in the
        // callee slot.
        if (wasEntry) return kCallOk;
        LOAD_FRAME();
        break;
      }
      case OP_YIELD: L_OP_YIELD: {
        Generator* g = CI.gen;
        if (!g) {
          SAVE_IP();
          Error("internal error: yield outside a generator");
          goto error;
        }
        // The yield expression's slot stays (null) for the value a later resume leaves there.
        Value v = std::move(S(top - 1));
        // Packs the frame into the generator: everything from the callee slot to top, so that
        // ResumeGenerator can lay it out again anywhere on a stack.
        SQInteger funcIdx = base - 1;
        g->saved.clear();
        for (SQInteger i = funcIdx; i < top; ++i) g->saved.push_back(std::move(S(i)));
        // Stored as an index into the code. ip has already passed the yield, so a resume continues
        // with the instruction after it.
        g->pc = ip - proto->code.data();
        g->traps.clear();
        std::vector<TrapInfo> mine;
        // Takes the traps of this frame off the thread's list. They come newest first and are
        // inserted at the front, which restores their order. Their stack heights are made relative
        // to base, the reverse of what ResumeGenerator does.
        while (!traps.empty() && traps.back().frameDepth == static_cast<SQInteger>(frames.size())) {
          TrapInfo t = traps.back();
          traps.pop_back();
          t.stackTop -= base;
          mine.insert(mine.begin(), t);
        }
        g->traps = std::move(mine);
        g->state = kGenSuspended;
        bool wasEntry = CI.entry;
        for (size_t i = static_cast<size_t>(CI.vargsBase); i < vargs.size(); ++i) g->vargs.push_back(std::move(vargs[i]));
        vargs.resize(static_cast<size_t>(CI.vargsBase));
        frames.pop_back();
        S(funcIdx) = std::move(v);
        SetTop(funcIdx + 1);
        if (wasEntry) return kCallOk;
        LOAD_FRAME();
        break;
      }
      case OP_NEWTABLE: L_OP_NEWTABLE: Push(Value(NewObj<Table>(ss))); NEXT();
      case OP_NEWARRAY: L_OP_NEWARRAY: Push(Value(NewObj<Array>(ss))); NEXT();
      case OP_APPEND: L_OP_APPEND: {
        // Adds one element of an array literal. The array stays on the stack for the next element.
        Value v = std::move(S(--top));
        TOPV.Arr()->Append(std::move(v));
        break;
      }
      case OP_TABLESLOT: L_OP_TABLESLOT: {
        // Adds one entry of a table literal directly, without a look at delegates or _newslot. The
        // table stays on the stack for the next entry.
        Value v = std::move(S(top - 1));
        Value k = std::move(S(top - 2));
        top -= 2;
        if (k.IsNull()) {
          SAVE_IP();
          Error("null cannot be used as index");
          goto error;
        }
        TOPV.Tab()->Set(k, v);
        break;
      }
      case OP_CLOSURE: L_OP_CLOSURE: {
        SAVE_IP();
        FuncProto* child = proto->children[static_cast<size_t>(ARG)].Proto();
        auto* cl = NewObj<Closure>(ss);
        // Holds the new closure from the start, because resolving a free variable by name below
        // may run script code.
        Value cv(cl);
        cl->proto = proto->children[static_cast<size_t>(ARG)];
        // A generator function is left without this count, since its call has to build a generator
        // in StartCall.
        if (!child->generator) cl->directParams = child->nparams;
        SQInteger nd = child->ndefaults;
        // The default values were pushed in parameter order, so the lowest of the nd slots is the
        // first default, which is the order StartCall indexes.
        for (SQInteger i = 0; i < nd; ++i) cl->defaults.push_back(std::move(S(top - nd + i)));
        Pop(nd);
        // Free variables are captured by value when the closure is made; a later assignment to the
        // local does not reach the closure. The source is a local of this frame, a free variable
        // of this function, or a name looked up in this and then in the root table.
        for (auto& o : child->outers) {
          if (o.kind == kOuterLocal) {
            cl->outers.push_back(S(base + o.index));
          } else if (o.kind == kOuterOuter) {
            cl->outers.push_back(closure->outers[static_cast<size_t>(o.index)]);
          } else {
            Value out;
            Value self = S(base);
            GetResult r = Get(self, o.name, &out);
            if (r == kGetMissing) r = Get(ss->root, o.name, &out);
            if (r != kGetFound) {
              if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(o.name).c_str());
              goto error;
            }
            cl->outers.push_back(out);
          }
        }
        Push(std::move(cv));
        break;
      }
      case OP_NEWCLASS: L_OP_NEWCLASS: {
        SAVE_IP();
        Value b = S(top - 2);
        Value attrs = S(top - 1);
        Value out;
        if (!CreateClass(b, attrs, &out)) goto error;
        Pop(1);
        TOPV = std::move(out);
        break;
      }
      case OP_NEWMEMBER: L_OP_NEWMEMBER: {
        SAVE_IP();
        // Bit 1 of the argument marks a static member, bit 2 says that attributes were pushed.
        // From the bottom the stack holds the class, the attributes if any, the key and the value;
        // with ARG 3 the class is at top - 4.
        bool isStatic = ARG & 1;
        bool hasAttrs = ARG & 2;
        Value val = std::move(S(top - 1));
        Value key = std::move(S(top - 2));
        Value attrs;
        if (hasAttrs) attrs = std::move(S(top - 3));
        Value cls = std::move(S(top - (hasAttrs ? 4 : 3)));
        Pop(hasAttrs ? 4 : 3);
        Class* c = cls.Cls();
        // _newmember takes over completely: it also receives null keys and works on a locked
        // class, as those tests come after it.
        if (!c->meta[MT_NEWMEMBER].IsNull()) {
          Value mm = c->meta[MT_NEWMEMBER];
          Value args[4] = {key, val, attrs, Value::Bool(isStatic)};
          if (!CallMeta(mm, cls, args, 4, nullptr)) goto error;
          break;
        }
        if (key.IsNull()) {
          Error("null cannot be used as index");
          goto error;
        }
        if (c->locked) {
          Error("trying to modify a class that has already been instantiated");
          goto error;
        }
        AddClassMember(this, c, key, val, attrs, isStatic);
        break;
      }
      case OP_INCJCMP: L_OP_INCJCMP: {
        Value& l = S(base + ARG);
        // Loop step joined with the comparison that follows it. The next word holds the increment
        // flags, of which just the direction is needed, and the word after that is the comparison
        // itself, which is started directly. Nothing is pushed. Adding 0xFFFFFFFF is subtracting 1
        // with wrapping.
        if (__builtin_expect(l.type == OT_INTEGER, 1)) {
          l.u.raw = static_cast<uint32_t>(l.u.i) + (*ip & 1 ? 1u : 0xFFFFFFFFu);
          ins = ip[1];
          ip += 2;
          goto* kDispatch[InstrOp(ins)];  // a JCMP2 or JCMPLK
        }
        // Not an integer: the opcode is exchanged while the operand bits stay, and ip still points
        // at the flags word, so the general handler reads it as its own.
        ins = (ins & ~0xFFu) | OP_INCLOCAL;
        goto L_OP_INCLOCAL;
      }
      case OP_INCLOCAL: L_OP_INCLOCAL:
      case OP_INCFIELD: L_OP_INCFIELD:
      case OP_INCNAME: L_OP_INCNAME: {
        // The word after the instruction holds the flags: 1 for increment rather than decrement, 2
        // for the postfix form, 4 for a result nobody uses. For a variable holding 5, x++ stores 6
        // and pushes 5, ++x stores 6 and pushes 6.
        uint32_t word = *ip++;
        bool up = word & 1;
        bool post = word & 2;
        bool discard = word & 4;  // a statement of its own: no value left
        if (InstrOp(ins) == OP_INCLOCAL) {
          Value& l = S(base + ARG);
          if (l.type == OT_INTEGER) {
            SQInteger o = l.u.i;
            l.u.raw = static_cast<uint32_t>(o) + (up ? 1u : 0xFFFFFFFFu);
            if (!discard) Push(Value(post ? o : l.u.i));
            NEXT();
          }
        }
        SAVE_IP();
        Value old;
        Value obj, key;
        if (InstrOp(ins) == OP_INCLOCAL) {
          old = S(base + ARG);
        } else if (InstrOp(ins) == OP_INCFIELD) {
          obj = std::move(S(top - 2));
          key = std::move(S(top - 1));
          top -= 2;
          GetResult r = Get(obj, key, &old);
          if (r != kGetFound) {
            if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(key).c_str());
            goto error;
          }
        } else {
          key = K(ARG);
          obj = S(base);
          GetResult r = Get(obj, key, &old);
          // obj is switched to the table where the name was found, because the new value is
          // written back to the same object further down.
          if (r == kGetMissing) {
            obj = ss->root;
            r = Get(obj, key, &old);
          }
          if (r != kGetFound) {
            if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(key).c_str());
            goto error;
          }
        }
        Value nv;
        // The general path goes through Arith and Set, so floats work and metamethods for
        // arithmetic and assignment are honoured.
        if (!Arith(up ? OP_ADD : OP_SUB, old, Value(static_cast<SQInteger>(1)), &nv)) goto error;
        if (InstrOp(ins) == OP_INCLOCAL) {
          S(base + ARG) = nv;
        } else if (!Set(obj, key, nv)) {
          goto error;
        }
        if (!discard) Push(post ? old : nv);
        break;
      }
      case OP_FOREACH: L_OP_FOREACH: {
        // The word after the instruction is the distance to the end of the loop, counted from
        // behind that word. It is read before the ip is saved, so the saved position is where the
        // loop body starts.
        int32_t jump = static_cast<int32_t>(*ip++);
        SAVE_IP();
        // Four neighbouring locals belong to the loop: container, iterator, key and value.
        // NextIteration works on copies, since a generator or _nexti may move the stack, and the
        // three results are stored afterwards.
        SQInteger c = base + ARG;
        Value cont = S(c);
        Value iter = S(c + 1), key, val;
        bool done;
        if (!NextIteration(cont, iter, key, val, &done)) goto error;
        if (done) {
          ip += jump;
          break;
        }
        S(c + 1) = std::move(iter);
        S(c + 2) = std::move(key);
        S(c + 3) = std::move(val);
        break;
      }
      case OP_PUSHTRAP: L_OP_PUSHTRAP:
        // A frame with a trap must not take the quick return, which leaves the trap list alone; a
        // trap left behind would point into a frame that is gone.
        frames.back().plain = false;
        // Records what is needed to come back: how many frames there are, how high the stack is,
        // and the index of the catch code, counted from the instruction after this one.
        traps.push_back({static_cast<SQInteger>(frames.size()), top, static_cast<SQInteger>(ip - proto->code.data()) + ARG});
        break;
      case OP_POPTRAP: L_OP_POPTRAP:
        for (int32_t i = 0; i < ARG && !traps.empty(); ++i) traps.pop_back();
        break;
      case OP_THROW: L_OP_THROW:
        SAVE_IP();
        lastError = std::move(S(--top));
        goto error;
      case OP_VARGC: L_OP_VARGC: Push(Value(CI.nvargs)); NEXT();
      case OP_VARGV: L_OP_VARGV: {
        SAVE_IP();
        Value& idx = TOPV;
        if (!proto->varargs) {
          Error("the function doesn't have var args");
          goto error;
        }
        if (!idx.IsNumber()) {
          Error("indexing 'vargv' with %s", TypeName(idx.type));
          goto error;
        }
        SQInteger i = idx.ToInt();
        if (i < 0 || i >= CI.nvargs) {
          Error("vargv index out of range");
          goto error;
        }
        // vargs is one list for the whole thread. The arguments of this frame start at its
        // vargsBase, and the index was checked against nvargs above.
        TOPV = vargs[static_cast<size_t>(CI.vargsBase + i)];
        break;
      }
      // Integer results are pushed at once; anything else takes the general
      // path with copies of the operands (a metamethod may move the stack).
#define VESK_SQ_ARITH2(NAME, EXPR)                                                     \
      case OP_##NAME##2: L_OP_##NAME##2: {                                              \
        const Value& a = OPND(OperandA(ins));                                           \
        const Value& b = OPND(OperandB(ins));                                           \
        if (a.type == OT_INTEGER && b.type == OT_INTEGER) {                             \
          uint32_t x = static_cast<uint32_t>(a.u.i), y = static_cast<uint32_t>(b.u.i);  \
          Push(Value(static_cast<SQInteger>(EXPR)));                                    \
          NEXT();                                                                       \
        }                                                                               \
        SAVE_IP();                                                                      \
        Value av = a, bv = b, out;                                                      \
        if (!Arith(OP_##NAME, av, bv, &out)) goto error;                                \
        Push(std::move(out));                                                           \
        break;                                                                          \
      }
      // Three-operand forms: the operands are read from locals or constants without being pushed
      // first, and just the result goes on the stack. There is no such form here for division,
      // which needs checks for 0 and -1.
      VESK_SQ_ARITH2(ADD, x + y)
      VESK_SQ_ARITH2(SUB, x - y)
      VESK_SQ_ARITH2(MUL, x * y)
#undef VESK_SQ_ARITH2
      case OP_BAND2: L_OP_BAND2: {
        const Value& a = OPND(OperandA(ins));
        const Value& b = OPND(OperandB(ins));
        if (a.type != OT_INTEGER || b.type != OT_INTEGER) {
          SAVE_IP();
          Error("bitwise op between '%s' and '%s'", TypeName(a.type), TypeName(b.type));
          goto error;
        }
        Push(Value(static_cast<SQInteger>(static_cast<uint32_t>(a.u.i) & static_cast<uint32_t>(b.u.i))));
        NEXT();
      }
      case OP_CMP2: L_OP_CMP2:
      case OP_JCMP2: L_OP_JCMP2: {
        // The second word holds the comparison kind in its low 7 bits, a flag for the jump sense,
        // and a signed distance in the upper 24 bits. CMP2 reads the word as well but has no use
        // for the distance.
        uint32_t word = *ip++;
        const Value& a = OPND(OperandA(ins));
        const Value& b = OPND(OperandB(ins));
        uint32_t cmp = word & 0x7F;
        bool r;
        if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
          // Integers: the outcome (less, equal, greater) as one bit, tested
          // against the bits where the comparison holds; no branch on the kind.
          const SQInteger x = a.u.i, y = b.u.i;
          const uint32_t outcome = x < y ? 1u : x == y ? 2u : 4u;
          if (InstrOp(ins) == OP_JCMP2) {
            // Bits where the jump is taken: those where the comparison holds
            // for a jump-if-true, the others for a jump-if-false.
            const uint32_t holds = kCmpHolds[cmp & 7];
            const uint32_t jumpBits = word & kCmpJumpIfTrue ? holds : ~holds;
            if (jumpBits & outcome) {
              // The shift on the signed value keeps the sign of the distance: an upper part of
              // 0xFFFFFE is -2.
              int32_t off = static_cast<int32_t>(word) >> 8;
              ip += off;
              if (off < 0 && !Step()) {
                SAVE_IP();
                goto error;
              }
            }
            NEXT();
          }
          r = (kCmpHolds[cmp & 7] & outcome) != 0;
        } else if (cmp < kCmpEq) {
          int c;
          if (a.type == OT_INTEGER && b.type == OT_INTEGER) {
            c = a.u.i < b.u.i ? -1 : a.u.i > b.u.i ? 1 : 0;
          } else {
            SAVE_IP();
            Value av = a, bv = b;
            if (!Compare(av, bv, &c)) goto error;
          }
          switch (cmp) {
            case kCmpLt: r = c < 0; break;
            case kCmpLe: r = c <= 0; break;
            case kCmpGt: r = c > 0; break;
            default: r = c >= 0; break;
          }
        } else {
          bool eq;
          if (a.type == b.type) eq = RawEqual(a, b);
          else if (a.IsNumber() && b.IsNumber()) eq = a.ToFloat() == b.ToFloat();
          else eq = false;
          r = cmp == kCmpEq ? eq : !eq;
        }
        if (InstrOp(ins) == OP_CMP2) {
          Push(Value::Bool(r));
          NEXT();
        }
        // The jump is taken when the result equals the wanted sense.
        if (r == ((word & kCmpJumpIfTrue) != 0)) {
          int32_t off = static_cast<int32_t>(word) >> 8;
          ip += off;
          if (off < 0 && !Step()) {
            SAVE_IP();
            goto error;
          }
        }
        NEXT();
      }
      // A local against a constant. The type of the constant is not tested, so this instruction
      // relies on being emitted for integer constants.
      case OP_JCMPLK: L_OP_JCMPLK: {
        const Value& a = S(base + OperandA(ins));
        if (__builtin_expect(a.type == OT_INTEGER, 1)) {
          const uint32_t word = *ip++;
          const SQInteger x = a.u.i, y = K(OperandB(ins) & kOperandMax).u.i;
          const uint32_t outcome = x < y ? 1u : x == y ? 2u : 4u;
          const uint32_t holds = kCmpHolds[word & 7];
          const uint32_t jumpBits = word & kCmpJumpIfTrue ? holds : ~holds;
          if (jumpBits & outcome) {
            int32_t off = static_cast<int32_t>(word) >> 8;
            ip += off;
            if (off < 0 && !Step()) {
              SAVE_IP();
              goto error;
            }
          }
          NEXT();
        }
        // The second word has not been read yet, so the general handler can start over with the
        // same operands.
        ins = (ins & ~0xFFu) | OP_JCMP2;
        goto L_OP_JCMP2;
      }
      case OP_ADDLK: L_OP_ADDLK:
      case OP_SUBLK: L_OP_SUBLK: {
        // A local plus or minus a constant that is taken to be an integer without a test. If the
        // local has another type the instruction is rewritten to the general form with the same
        // operands.
        const Value& a = S(base + OperandA(ins));
        if (__builtin_expect(a.type == OT_INTEGER, 1)) {
          const uint32_t x = static_cast<uint32_t>(a.u.i);
          const uint32_t y = static_cast<uint32_t>(K(OperandB(ins) & kOperandMax).u.i);
          Push(Value(static_cast<SQInteger>(InstrOp(ins) == OP_ADDLK ? x + y : x - y)));
          NEXT();
        }
        if (InstrOp(ins) == OP_ADDLK) {
          ins = (ins & ~0xFFu) | OP_ADD2;
          goto L_OP_ADD2;
        }
        ins = (ins & ~0xFFu) | OP_SUB2;
        goto L_OP_SUB2;
      }
      case OP_GETLL: L_OP_GETLL: {
        // Both operands are locals, so one pointer serves them without testing for constants. If
        // there is no direct slot, the rewritten instruction goes to GET2, which reads the same
        // operands and has the full lookup.
        const Value* locals = &S(base);
        if (const Value* v = DirectSlot(locals[OperandA(ins)], locals[OperandB(ins)])) {
          Push(*v);
          NEXT();
        }
        ins = (ins & ~0xFFu) | OP_GET2;
        goto L_OP_GET2;
      }
      case OP_GET2: L_OP_GET2: {
        // With local keys read by GETLL, the key here is mostly a constant (a field name).
        const uint32_t b = OperandB(ins);
        const Value& k = __builtin_expect(b & kOperandConst, kOperandConst) ? K(b & kOperandMax) : S(base + b);
        if (const Value* v = DirectSlot(S(base + OperandA(ins)), k)) {
          Push(*v);
          NEXT();
        }
        SAVE_IP();
        // Copies, not references: the object and key must outlive a metamethod that moves the
        // stack or assigns to the local.
        Value obj = S(base + OperandA(ins));
        Value key = OPND(OperandB(ins));
        Value out;
        GetResult r = Get(obj, key, &out);
        if (r != kGetFound) {
          if (r == kGetMissing) Error("the index '%s' does not exist", KeyText(key).c_str());
          goto error;
        }
        Push(std::move(out));
        break;
      }
      case OP_MOVELOCAL: L_OP_MOVELOCAL: S(base + ARG) = std::move(S(--top)); NEXT();
      case OP_ARITHFIELD: L_OP_ARITHFIELD: {
        {
          // Integers into a field the table already has: the result is
          // written in place and the operands dropped without a copy.
          const uint32_t word = *ip;
          const Op o = static_cast<Op>(word & 0xFF);
          Value& old = S(top - 2);
          Value& r = S(top - 1);
          const Value& obj = S(base + OperandA(ins));
          if (old.type == OT_INTEGER && r.type == OT_INTEGER && obj.type == OT_TABLE &&
              (o == OP_ADD || o == OP_SUB || o == OP_MUL)) {
            if (Value* slot = obj.Tab()->FindFast(OPND(OperandB(ins)))) {
              uint32_t x = static_cast<uint32_t>(old.u.i), y = static_cast<uint32_t>(r.u.i);
              uint32_t res = o == OP_ADD ? x + y : o == OP_SUB ? x - y : x * y;
              *slot = Value(static_cast<SQInteger>(res));
              ++ip;
              // An integer holds no reference, so the slot can be reset to null by hand instead of
              // through a release.
              r.type = OT_NULL;
              r.u.raw = 0;
              if (word & kFieldDiscard) {
                old.type = OT_NULL;
                old.u.raw = 0;
                top -= 2;
              } else {
                old.u.raw = res;
                top -= 1;
              }
              NEXT();
            }
          }
        }
        // General form of a compound assignment to a field: the old value and the right operand
        // are on the stack, the low byte of the word names the operation, and the object and key
        // come from the instruction.
        const uint32_t word = *ip++;
        const Op o = static_cast<Op>(word & 0xFF);
        Value res;
        {
          const Value& old = S(top - 2);
          const Value& r = S(top - 1);
          if (old.type == OT_INTEGER && r.type == OT_INTEGER && (o == OP_ADD || o == OP_SUB || o == OP_MUL)) {
            uint32_t x = static_cast<uint32_t>(old.u.i), y = static_cast<uint32_t>(r.u.i);
            res = Value(static_cast<SQInteger>(o == OP_ADD ? x + y : o == OP_SUB ? x - y : x * y));
          } else {
            SAVE_IP();
            Value av = old, bv = r;
            if (!Arith(o, av, bv, &res)) goto error;
          }
        }
        {
          // The object is fetched again here, since a metamethod run by Arith may have moved the
          // stack. A field the table itself has is written directly; anything else goes through
          // Set with its delegates and _set.
          const Value& obj = S(base + OperandA(ins));
          Value* slot = nullptr;
          if (obj.type == OT_TABLE) slot = obj.Tab()->FindFast(OPND(OperandB(ins)));
          if (slot) {
            *slot = res;
          } else {
            SAVE_IP();
            Value ov = obj, kv = OPND(OperandB(ins));
            if (!Set(ov, kv, res)) goto error;
          }
        }
        Pop(2);
        if (!(word & kFieldDiscard)) Push(std::move(res));
        break;
      }
      case OP_ARITHLOCAL: L_OP_ARITHLOCAL: {
        // The argument packs three things: bits 0 to 11 are the local's index, so at most 4095,
        // bits 12 to 19 the operation, and a flag says whether the result is dropped. The right
        // operand is on top of the stack.
        const uint32_t u = static_cast<uint32_t>(ARG);
        const Op o = static_cast<Op>((u >> 12) & 0xFF);
        Value& l = S(base + (u & 0xFFF));
        Value& r = TOPV;
        if (l.type == OT_INTEGER && r.type == OT_INTEGER && (o == OP_ADD || o == OP_SUB || o == OP_MUL)) {
          uint32_t x = static_cast<uint32_t>(l.u.i), y = static_cast<uint32_t>(r.u.i);
          l.u.raw = o == OP_ADD ? x + y : o == OP_SUB ? x - y : x * y;
          if (u & kArithDiscard) {
            r.type = OT_NULL;
            --top;
          } else {
            r.u.raw = l.u.raw;
          }
          NEXT();
        }
        SAVE_IP();
        Value av = l, bv = r, out;
        if (!Arith(o, av, bv, &out)) goto error;
        // Indexed anew instead of through l, which may no longer be valid after a metamethod has
        // run.
        S(base + (u & 0xFFF)) = out;
        if (u & kArithDiscard) S(--top).Drop();
        else TOPV = std::move(out);
        break;
      }
      default: L_default:
        SAVE_IP();
        Error("invalid instruction");
        goto error;
    }
#ifdef SQ_TRACE
    continue;
#else
    // Handlers that end in break come here with their locals already destroyed, and dispatch goes
    // on from this shared jump.
    ins = *ip++;
    goto* kDispatch[InstrOp(ins)];
#endif

  error : {
    // A trap records the frame count with its own frame included, so one set in the entry frame
    // has entryDepth + 1. Traps at or below entryDepth belong to an outer run, which meets the
    // error when this one returns kCallError.
    if (!traps.empty() && traps.back().frameDepth > entryDepth) {
      // With notifyAll the handler hears of caught errors too. The flag is reset on both sides, so
      // neither an earlier report blocks this one nor this one blocks a later uncaught error.
      if (notifyAll) {
        errorHandlerRan = false;
        CallError(lastError);
        errorHandlerRan = false;
      }
      // The trap is removed before its catch code runs, so an error raised there goes to the next
      // trap outwards.
      TrapInfo t = traps.back();
      traps.pop_back();
      // Drops the frames above the one that holds the trap. Generators among them cannot be
      // resumed any more, and the variable arguments of each dropped frame go with it.
      while (static_cast<SQInteger>(frames.size()) > t.frameDepth) {
        CallInfo& c = frames.back();
        if (c.gen) c.gen->state = kGenDead;
        vargs.resize(static_cast<size_t>(c.vargsBase));
        frames.pop_back();
      }
      Value err = lastError;
      // The stack returns to its height at the start of the try, and the error is pushed on top,
      // where the catch code expects it. LOAD_FRAME brings back the frame, after which its ip is
      // replaced by the catch position.
      SetTop(t.stackTop);
      Push(std::move(err));
      LOAD_FRAME();
      ip = proto->code.data() + t.catchPc;
      continue;
    }
    // Nobody in this run catches the error. The handler is called before any frame is popped, so
    // it can still inspect the call stack at the point of failure.
    if (raiseError) CallError(lastError);
    // Read before the loop below removes the entry frame. The callee slot and everything above it
    // are dropped at the end, and the error itself stays in lastError for the caller.
    SQInteger funcIdx = frames[static_cast<size_t>(entryDepth)].base - 1;
    while (static_cast<SQInteger>(frames.size()) > entryDepth) {
      CallInfo& c = frames.back();
      if (c.gen) c.gen->state = kGenDead;
      vargs.resize(static_cast<size_t>(c.vargsBase));
      frames.pop_back();
    }
    SetTop(funcIdx);
    return kCallError;
  }
  }
}

#undef CI
#undef NEXT
#undef SAVE_IP
#undef LOAD_FRAME
#undef OPND
#undef ARG
#undef TOPV
#undef S
#undef K
