// The base library put in the root table, and the default delegates of the types.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

using namespace sqimpl;

namespace {

// Supplies the global functions scripts start with and the methods of built-in types, as native
// functions listed in tables of name, function and parameter check. At start-up
// CreateDefaultDelegates and RegisterBaseLibrary turn the rows into closures and store them in
// delegate tables and the root table. A native finds its environment or receiver in slot 1 and
// arguments from slot 2. It pushes a result and returns 1, returns 0 for no value, or returns
// SQ_ERROR after setting the error. Many natives read their arguments without a type test of their
// own, so the masks in the tables must match what the functions read.
struct Reg {
  const char* name;
  SQFUNCTION f;
  // Counts slot 1 too, so a function with one argument has 2. A negative number is a minimum: -2
  // means slot 1 and at least one argument. Optional arguments are then detected with sq_gettop.
  SQInteger nparams;
  // One entry per slot in the notation of sq_setparamscheck; null leaves the types unchecked.
  const char* mask;
};

// Gives a reference into the stack, which a push may move. Functions that push or call scripts
// therefore copy the value first.
Value& Arg(HSQUIRRELVM v, SQInteger i) { return v->At(i); }

// The 1 tells the machine that a result lies on top of the stack.
SQInteger Return(HSQUIRRELVM v, Value r) {
  v->Push(std::move(r));
  return 1;
}

Value Str(HSQUIRRELVM v, std::string_view s) { return NewString(v->S(), s); }

// ---- base functions ----

SQInteger base_print(HSQUIRRELVM v) {
  Value s;
  Value x = Arg(v, 2);
  if (!v->ToString(x, &s)) return SQ_ERROR;
  // The text goes through "%s" so that percent signs in it are not read as format directives.
  if (v->S()->print) v->S()->print(v, "%s", s.Str()->data);
  return 0;
}

SQInteger base_assert(HSQUIRRELVM v) {
  if (IsFalse(Arg(v, 2))) return sq_throwerror(v, "assertion failed");
  return 0;
}

// Sizes up to 67108864 pass. Both limits and the charge come before the allocation, so a refused
// request costs no memory.
SQInteger base_array(HSQUIRRELVM v) {
  SQInteger n = Arg(v, 2).ToInt();
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > (1 << 26)) return sq_throwerror(v, "array too big");
  // The charge is in units of 1024 bytes, rounded down. With a 16-byte Value, 1000 elements are
  // 16000 bytes and cost 15.
  if (!v->Charge(static_cast<uint64_t>(n) * sizeof(Value) >> 10)) return SQ_ERROR;
  auto* a = NewObj<Array>(v->S());
  Value av(a);
  // The same value goes into each element, so a table given as filler is one table shared by the
  // whole array.
  Value fill = sq_gettop(v) > 2 ? Arg(v, 3) : Value();
  a->items.assign(static_cast<size_t>(n), fill);
  return Return(v, av);
}

SQInteger base_type(HSQUIRRELVM v) { return Return(v, Str(v, TypeName(Arg(v, 2).type))); }

SQInteger base_compilestring(HSQUIRRELVM v) {
  Value src = Arg(v, 2);
  const char* name = "unnamedbuffer";
  // Keeps the name string referenced while name points into it.
  Value nm;
  if (sq_gettop(v) > 2) {
    nm = Arg(v, 3);
    name = nm.Str()->data;
  }
  Value out;
  std::string err;
  SQInteger line, col;
  // The error text becomes an ordinary script error. Unlike sq_compilebuffer, this path does not
  // call the host's compile error handler, and line and column are dropped.
  if (!Compile(v, src.Str()->data, static_cast<size_t>(src.Str()->len), name, &out, &err, &line, &col))
    return sq_throwerror(v, err.c_str());
  return Return(v, out);
}

SQInteger base_collectgarbage(HSQUIRRELVM v) {
  // Slot 1 is the environment of the call, so the function has to be called on a table, as it is
  // when called as a global.
  if (Arg(v, 1).type != OT_TABLE) return sq_throwerror(v, "wrong argument type");
  return Return(v, Value(CollectGarbage(v->S())));
}

SQInteger base_getroottable(HSQUIRRELVM v) { return Return(v, v->S()->root); }
SQInteger base_setroottable(HSQUIRRELVM v) {
  // The old table is held here before it is replaced, so it survives to be returned. The root is
  // part of the shared state, so the change reaches the other threads too.
  Value old = v->S()->root;
  if (Arg(v, 2).type != OT_TABLE) return sq_throwerror(v, "wrong type");
  v->S()->root = Arg(v, 2);
  return Return(v, old);
}
SQInteger base_getconsttable(HSQUIRRELVM v) { return Return(v, v->S()->consts); }
SQInteger base_setconsttable(HSQUIRRELVM v) {
  Value old = v->S()->consts;
  if (Arg(v, 2).type != OT_TABLE) return sq_throwerror(v, "wrong type");
  v->S()->consts = Arg(v, 2);
  return Return(v, old);
}
// The handler belongs to this one machine. A thread made later copies it in base_newthread;
// existing threads keep theirs.
SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  v->errorHandler = Arg(v, 2);
  return 0;
}
SQInteger base_setdebughook(HSQUIRRELVM v) {
  v->debugHook = Arg(v, 2);
  return 0;
}
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  // Null switches it off; other values, false among them, switch it on.
  v->S()->debugInfo = !Arg(v, 2).IsNull();
  return 0;
}

Value FrameLocals(HSQUIRRELVM v, const CallInfo& ci, bool withValues);

// Counts levels from the innermost frame, and the running native has a frame of its own: level 0
// is this function and level 1 the script that called it. A level outside the stack gives null
// rather than an error, so a script can walk up until it gets null.
SQInteger base_getstackinfos(HSQUIRRELVM v) {
  SQInteger level = Arg(v, 2).ToInt();
  SQInteger n = static_cast<SQInteger>(v->frames.size());
  if (level < 0 || level >= n) return Return(v, Value());
  const CallInfo& ci = v->frames[static_cast<size_t>(n - 1 - level)];
  auto* t = NewObj<Table>(v->S());
  Value tv(t);
  if (ci.native) {
    NativeClosure* nc = static_cast<NativeClosure*>(ci.func);
    t->Set(Str(v, "func"), nc->name.IsNull() ? Str(v, "unknown") : nc->name);
    t->Set(Str(v, "src"), Str(v, "NATIVE"));
    t->Set(Str(v, "line"), Value(static_cast<SQInteger>(-1)));
  } else {
    FuncProto* p = static_cast<Closure*>(ci.func)->P();
    t->Set(Str(v, "func"), p->name);
    t->Set(Str(v, "src"), p->source);
    // Steps back one instruction because ip already points at the next one.
    t->Set(Str(v, "line"), Value(p->LineAt(ci.ip - p->code.data() - 1)));
  }
  t->Set(Str(v, "locals"), FrameLocals(v, ci, true));
  return Return(v, tv);
}

SQInteger base_newthread(HSQUIRRELVM v) {
  SQVM* t = NewThread(v->S());
  Value tv(t);
  t->errorHandler = v->errorHandler;
  // The function becomes the lowest value of the new stack. thread_call depends on finding it
  // there and keeps it for later calls.
  t->Push(Arg(v, 2));
  return Return(v, tv);
}

SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }
SQInteger base_dummy(HSQUIRRELVM) { return 0; }

// ---- shared delegate helpers ----

SQInteger d_weakref(HSQUIRRELVM v) {
  Value self = Arg(v, 1);
  // Numbers, bools and other values without a reference count have no lifetime to observe, so they
  // are returned as they are.
  if (!IsRefCounted(self.type)) return Return(v, self);
  Obj* o = self.u.o;
  // An object has at most one weak reference, remembered in the object, so repeated calls give the
  // same one and comparing them works.
  if (!o->weak) {
    auto* w = NewObj<WeakRef>(v->S());
    w->target = o;
    w->targetType = self.type;
    o->weak = w;
    Value wv(w);
    return Return(v, wv);
  }
  return Return(v, Value(o->weak));
}

SQInteger d_tostring(HSQUIRRELVM v) {
  Value s;
  Value self = Arg(v, 1);
  if (!v->ToString(self, &s)) return SQ_ERROR;
  return Return(v, s);
}

// ---- numbers ----

SQInteger num_tointeger(HSQUIRRELVM v) {
  Value& s = Arg(v, 1);
  if (s.type == OT_BOOL) return Return(v, Value(static_cast<SQInteger>(s.u.i ? 1 : 0)));
  if (s.type == OT_FLOAT) {
    SQFloat f = s.u.f;
    // Checked before the cast, because converting a float outside the range is undefined in C++.
    // The negated form also catches NaN, which fails both comparisons. These cases give the bit
    // pattern 0x80000000; a value in range is cut toward zero, so -2.7 gives -2.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return Return(v, Value(static_cast<SQInteger>(0x80000000u)));
    return Return(v, Value(static_cast<SQInteger>(f)));
  }
  return Return(v, Value(s.u.i));
}
SQInteger num_tofloat(HSQUIRRELVM v) {
  Value& s = Arg(v, 1);
  if (s.type == OT_BOOL) return Return(v, Value(static_cast<SQFloat>(s.u.i ? 1 : 0)));
  return Return(v, Value(s.ToFloat()));
}
SQInteger num_tochar(HSQUIRRELVM v) {
  Value& s = Arg(v, 1);
  // Keeps the low byte, so 321 gives "A" (321 - 256 = 65). The explicit length below makes 0 a
  // string of one zero byte instead of an empty one.
  char c = static_cast<char>(s.type == OT_FLOAT ? static_cast<SQInteger>(s.u.f) : s.u.i);
  return Return(v, Str(v, std::string_view(&c, 1)));
}

// ---- strings ----

bool StringToNumber(const String* s, Value* out, bool wantFloat) {
  const char* p = s->data;
  char* end = nullptr;
  // A dot in the text chooses floating-point parsing; without one the text is read as a decimal
  // integer even when a float is wanted. So "1.5e3" gives 1500, while "1e3" stops at the letter
  // and gives 1.
  if (std::memchr(p, '.', static_cast<size_t>(s->len))) {
    double d = std::strtod(p, &end);
    if (end == p) return false;
    *out = wantFloat ? Value(static_cast<SQFloat>(d)) : Value(static_cast<SQInteger>(static_cast<SQFloat>(d)));
    if (!wantFloat) {
      SQFloat f = static_cast<SQFloat>(d);
      *out = (f >= -2147483648.0f && f < 2147483648.0f) ? Value(static_cast<SQInteger>(f)) : Value(static_cast<SQInteger>(0));
    }
    return true;
  }
  long l = std::strtol(p, &end, 10);
  // Fails just when nothing could be read at the start. Text after the number is ignored, so
  // "12abc" gives 12.
  if (end == p) return false;
  *out = wantFloat ? Value(static_cast<SQFloat>(l)) : Value(static_cast<SQInteger>(static_cast<uint32_t>(l)));
  return true;
}

SQInteger str_len(HSQUIRRELVM v) { return Return(v, Value(Arg(v, 1).Str()->len)); }
SQInteger str_tointeger(HSQUIRRELVM v) {
  Value out;
  if (!StringToNumber(Arg(v, 1).Str(), &out, false)) return sq_throwerror(v, "cannot convert the string");
  return Return(v, out);
}
SQInteger str_tofloat(HSQUIRRELVM v) {
  Value out;
  if (!StringToNumber(Arg(v, 1).Str(), &out, true)) return sq_throwerror(v, "cannot convert the string");
  return Return(v, out);
}

// Turns the slice arguments into a range with 0 <= s <= e <= len, or sets an error and returns
// false. Negative indexes count from the end: for length 5, start -3 without an end gives 2 to 5.
// A start before the beginning is moved to 0, but an end past the length is an error. A start past
// the length fails one of the two end tests.
bool SliceBounds(HSQUIRRELVM v, SQInteger len, SQInteger* s, SQInteger* e) {
  SQInteger top = sq_gettop(v);
  *s = Arg(v, 2).ToInt();
  *e = top > 2 ? Arg(v, 3).ToInt() : len;
  if (*s < 0) *s = len + *s;
  if (*e < 0) *e = len + *e;
  if (*s < 0) *s = 0;
  if (*e < *s) {
    sq_throwerror(v, "wrong indexes");
    return false;
  }
  if (*e > len) {
    sq_throwerror(v, "slice out of range");
    return false;
  }
  return true;
}

SQInteger str_slice(HSQUIRRELVM v) {
  String* str = Arg(v, 1).Str();
  SQInteger s, e;
  if (!SliceBounds(v, str->len, &s, &e)) return SQ_ERROR;
  return Return(v, Str(v, std::string_view(str->data + s, static_cast<size_t>(e - s))));
}
// Returns the position from the beginning of the string, not from start: "hello" searched for "l"
// from 3 gives 3. Not found, like a start outside the string, gives no value instead of an error.
// A start equal to the length is allowed.
SQInteger str_find(HSQUIRRELVM v) {
  String* str = Arg(v, 1).Str();
  String* sub = Arg(v, 2).Str();
  SQInteger start = sq_gettop(v) > 2 ? Arg(v, 3).ToInt() : 0;
  if (start < 0 || start > str->len) return 0;
  auto pos = str->View().find(sub->View(), static_cast<size_t>(start));
  if (pos == std::string_view::npos) return 0;
  return Return(v, Value(static_cast<SQInteger>(pos)));
}
SQInteger str_case(HSQUIRRELVM v, bool upper) {
  String* str = Arg(v, 1).Str();
  std::string r(str->View());
  for (char& c : r) {
    // Handles the ASCII letters by hand, 32 being the distance between the two cases. The result
    // does not depend on the locale, and bytes above 127 stay as they are.
    unsigned char u = static_cast<unsigned char>(c);
    if (upper && u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
    if (!upper && u >= 'A' && u <= 'Z') c = static_cast<char>(u + 32);
  }
  return Return(v, Str(v, r));
}
SQInteger str_tolower(HSQUIRRELVM v) { return str_case(v, false); }
SQInteger str_toupper(HSQUIRRELVM v) { return str_case(v, true); }

// ---- tables ----

SQInteger tab_len(HSQUIRRELVM v) { return Return(v, Value(Arg(v, 1).Tab()->count)); }
SQInteger tab_rawget(HSQUIRRELVM v) {
  // Asks the table directly instead of going through the machine's Get, so a missing key is an
  // error at once.
  Value* f = Arg(v, 1).Tab()->Find(Arg(v, 2));
  if (!f) return sq_throwerror(v, "the index doesn't exist");
  return Return(v, Deref(*f));
}
SQInteger tab_rawset(HSQUIRRELVM v) {
  Value self = Arg(v, 1);
  // This path bypasses sq_newslot and its test for null keys, so it repeats the test.
  if (Arg(v, 2).IsNull()) return sq_throwerror(v, "null cannot be used as index");
  self.Tab()->Set(Arg(v, 2), Arg(v, 3));
  return 0;
}
SQInteger tab_rawdelete(HSQUIRRELVM v) {
  Value self = Arg(v, 1);
  Value old;
  // Removing a key that is not there is no error; the call then has no value.
  if (!self.Tab()->Remove(Arg(v, 2), &old)) return 0;
  return Return(v, old);
}
// Shared by the delegates of tables, classes and instances. An instance stores values without
// names, so its names are looked up in the members of its class.
SQInteger tab_rawin(HSQUIRRELVM v) {
  Value self = Arg(v, 1);
  bool r = false;
  if (self.type == OT_TABLE) r = self.Tab()->Find(Arg(v, 2)) != nullptr;
  else if (self.type == OT_CLASS) r = self.Cls()->members->Find(Arg(v, 2)) != nullptr;
  else if (self.type == OT_INSTANCE) r = self.Ins()->C()->members->Find(Arg(v, 2)) != nullptr;
  return Return(v, Value::Bool(r));
}
SQInteger tab_clear(HSQUIRRELVM v) {
  Value self = Arg(v, 1);
  self.Tab()->ClearAll();
  return 0;
}

// ---- arrays ----

std::vector<Value>& Items(HSQUIRRELVM v) { return Arg(v, 1).Arr()->items; }
SQInteger arr_len(HSQUIRRELVM v) { return Return(v, Value(static_cast<SQInteger>(Items(v).size()))); }
SQInteger arr_append(HSQUIRRELVM v) {
  Arg(v, 1).Arr()->Append(Arg(v, 2));
  return 0;
}
SQInteger arr_extend(HSQUIRRELVM v) {
  Value other = Arg(v, 2);
  // The copy makes a.extend(a) work: inserting a vector's own range into itself would read
  // elements that the insertion moves.
  std::vector<Value> copy = other.Arr()->items;
  auto& items = Items(v);
  items.insert(items.end(), copy.begin(), copy.end());
  return Return(v, Value(Arg(v, 1)));
}
SQInteger arr_pop(HSQUIRRELVM v) {
  auto& items = Items(v);
  if (items.empty()) return sq_throwerror(v, "empty array");
  Value last = items.back();
  items.pop_back();
  return Return(v, last);
}
SQInteger arr_top(HSQUIRRELVM v) {
  auto& items = Items(v);
  if (items.empty()) return sq_throwerror(v, "top() on a empty array");
  return Return(v, items.back());
}
SQInteger arr_insert(HSQUIRRELVM v) {
  auto& items = Items(v);
  SQInteger i = Arg(v, 2).ToInt();
  // An index equal to the size is allowed and appends; arr_remove, which needs an existing
  // element, refuses it.
  if (i < 0 || static_cast<size_t>(i) > items.size()) return sq_throwerror(v, "index out of range");
  Value x = Arg(v, 3);
  items.insert(items.begin() + i, x);
  return 0;
}
SQInteger arr_remove(HSQUIRRELVM v) {
  auto& items = Items(v);
  SQInteger i = Arg(v, 2).ToInt();
  if (i < 0 || static_cast<size_t>(i) >= items.size()) return sq_throwerror(v, "idx out of range");
  // Held before the erase, which would otherwise drop what may be the last reference to the
  // element.
  Value x = items[static_cast<size_t>(i)];
  items.erase(items.begin() + i);
  return Return(v, x);
}
SQInteger arr_resize(HSQUIRRELVM v) {
  SQInteger n = Arg(v, 2).ToInt();
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > (1 << 26)) return sq_throwerror(v, "array too big");
  // Charges for the growth and not for the whole size, so shrinking costs nothing. Going from 100
  // to 356 elements of 16 bytes adds 4096 bytes and costs 4.
  if (static_cast<size_t>(n) > Items(v).size() &&
      !v->Charge((static_cast<uint64_t>(n) - Items(v).size()) * sizeof(Value) >> 10))
    return SQ_ERROR;
  // Fills the new elements alone; the existing ones keep their values.
  Value fill = sq_gettop(v) > 2 ? Arg(v, 3) : Value();
  Items(v).resize(static_cast<size_t>(n), fill);
  return 0;
}
SQInteger arr_reverse(HSQUIRRELVM v) {
  auto& items = Items(v);
  std::reverse(items.begin(), items.end());
  return 0;
}
SQInteger arr_slice(HSQUIRRELVM v) {
  auto& items = Items(v);
  SQInteger s, e;
  if (!SliceBounds(v, static_cast<SQInteger>(items.size()), &s, &e)) return SQ_ERROR;
  auto* a = NewObj<Array>(v->S());
  Value av(a);
  // Copies the values, not what they refer to: a table in the slice is the same table as in the
  // source array.
  a->items.assign(items.begin() + s, items.begin() + e);
  return Return(v, av);
}
SQInteger arr_clear(HSQUIRRELVM v) {
  // The elements are moved out first and released when old goes out of scope, so code triggered by
  // a release finds the array already empty.
  std::vector<Value> old;
  old.swap(Items(v));
  return 0;
}

// The return value tells whether the comparison worked; the answer itself goes into less. Without
// a compare function the machine's own order is used. With one, a result below zero means a comes
// before b, and the function runs with the root table as its environment.
bool SortLess(HSQUIRRELVM v, const Value& cmp, const Value& a, const Value& b, bool* less) {
  if (cmp.IsNull()) {
    int c;
    if (!v->Compare(a, b, &c)) return false;
    *less = c < 0;
    return true;
  }
  Value args[2] = {a, b};
  Value r;
  if (!v->CallValue(cmp, v->S()->root, args, 2, &r)) return false;
  if (!r.IsNumber()) return v->Error("numeric value expected as return value of the compare function");
  *less = r.ToFloat() < 0;
  return true;
}

// Restores the heap below root, looking at elements before end. It descends to the larger child
// and swaps as long as the parent is smaller. False means that a comparison failed and the sort
// must be given up.
bool SiftDown(HSQUIRRELVM v, const Value& cmp, std::vector<Value>& a, size_t root, size_t end) {
  while (root * 2 + 1 < end) {
    size_t child = root * 2 + 1;
    bool less;
    if (child + 1 < end) {
      if (!SortLess(v, cmp, a[child], a[child + 1], &less)) return false;
      if (child + 1 < a.size() && less) child++;
    }
    if (!SortLess(v, cmp, a[root], a[child], &less)) return false;
    if (!less) return true;
    std::swap(a[root], a[child]);
    root = child;
  }
  return true;
}

// A heap sort, so equal elements may change their order. An inconsistent compare function can
// spoil the order but cannot drive the indexes out of range or keep the loops from ending.
SQInteger arr_sort(HSQUIRRELVM v) {
  Value self = Arg(v, 1);
  Value cmp = sq_gettop(v) > 1 ? Arg(v, 2) : Value();
  // Sort a copy so that a comparison function changing the array cannot break the sort.
  std::vector<Value> a = self.Arr()->items;
  size_t n = a.size();
  if (n > 1) {
    // Builds the heap from the last element with a child back to the first: for n = 5 it visits 1
    // and 0. The test comes before the decrement because the unsigned index cannot go below zero.
    for (size_t i = n / 2; i-- > 0;)
      if (!SiftDown(v, cmp, a, i, n)) return SQ_ERROR;
    for (size_t end = n - 1; end > 0; --end) {
      // The largest remaining element goes to the end of the unsorted part. The heap 3, 1, 2
      // becomes 2, 1, 3, and the next round gives 1, 2, 3.
      std::swap(a[0], a[end]);
      if (!SiftDown(v, cmp, a, 0, end)) return SQ_ERROR;
    }
  }
  // Reached just after a complete sort, so an error leaves the array in its old order. Changes the
  // compare function made to the array are overwritten here.
  self.Arr()->items = std::move(a);
  return 0;
}

// ---- functions ----

SQInteger CallWith(HSQUIRRELVM v, const Value& env, const std::vector<Value>& args, bool raise) {
  // The function and the result are held in local values because the call uses the stack that Arg
  // points into.
  Value f = Arg(v, 1);
  Value r;
  if (!v->CallValue(f, env, args.data(), static_cast<int>(args.size()), &r, raise)) return SQ_ERROR;
  return Return(v, r);
}
// Slot 1 is the function, slot 2 the environment it runs with, and the arguments start at slot 3.
// f.call(env, 1, 2) thus passes 1 and 2.
SQInteger fn_call(HSQUIRRELVM v, bool raise) {
  std::vector<Value> args;
  for (SQInteger i = 3; i <= sq_gettop(v); ++i) args.push_back(Arg(v, i));
  return CallWith(v, Arg(v, 2), args, raise);
}
// Takes environment and arguments from a single array: [env, 1, 2] runs with env and passes 1 and
// 2. An empty array has no environment and is refused.
SQInteger fn_acall(HSQUIRRELVM v, bool raise) {
  Value arr = Arg(v, 2);
  auto& items = arr.Arr()->items;
  if (items.empty()) return sq_throwerror(v, "wrong number of parameters");
  std::vector<Value> args(items.begin() + 1, items.end());
  return CallWith(v, items[0], args, raise);
}
SQInteger clo_call(HSQUIRRELVM v) { return fn_call(v, true); }
// Differs from call just in not raising the error. A failed call still returns SQ_ERROR to the
// caller.
SQInteger clo_pcall(HSQUIRRELVM v) { return fn_call(v, false); }
SQInteger clo_acall(HSQUIRRELVM v) { return fn_acall(v, true); }
SQInteger clo_pacall(HSQUIRRELVM v) { return fn_acall(v, false); }
// Returns a new closure bound to the environment and leaves the original unbound. The binding is a
// weak reference, so it does not keep the environment alive; whoever binds must hold it elsewhere.
SQInteger clo_bindenv(HSQUIRRELVM v) {
  Value f = Arg(v, 1);
  Value env = Arg(v, 2);
  if (env.type != OT_TABLE && env.type != OT_CLASS && env.type != OT_INSTANCE)
    return sq_throwerror(v, "invalid environment");
  Value weak;
  {
    Value self = env;
    v->Push(self);
    // weakref of env via the delegate helper
    SQInteger top = v->top;
    Obj* o = env.u.o;
    // Uses the object's existing weak reference if there is one, keeping the rule of one per
    // object set in d_weakref.
    if (!o->weak) {
      auto* w = NewObj<WeakRef>(v->S());
      w->target = o;
      w->targetType = env.type;
      o->weak = w;
    }
    weak = Value(o->weak);
    // Removes the environment pushed above, leaving the arguments as they were.
    v->SetTop(top - 1);
  }
  if (f.type == OT_CLOSURE) {
    auto* c = NewObj<Closure>(v->S());
    Value cv(c);
    // The bound closure shares the function's code but gets its own lists of outer values and
    // defaults.
    c->proto = f.Clo()->proto;
    c->outers = f.Clo()->outers;
    c->defaults = f.Clo()->defaults;
    c->env = weak;
    return Return(v, cv);
  }
  // The mask "c" lets through script and native closures, so what is not a script closure is
  // native here.
  auto* c = NewObj<NativeClosure>(v->S());
  Value cv(c);
  NativeClosure* src = f.NClo();
  c->func = src->func;
  c->outers = src->outers;
  c->nparamscheck = src->nparamscheck;
  c->typecheck = src->typecheck;
  c->name = src->name;
  c->env = weak;
  // Run after the copied fields are in place, as sq_newclosure and sq_setparamscheck do after
  // changing them.
  c->Refresh();
  return Return(v, cv);
}
SQInteger clo_getinfos(HSQUIRRELVM v) {
  Value f = Arg(v, 1);
  auto* t = NewObj<Table>(v->S());
  Value tv(t);
  if (f.type == OT_CLOSURE) {
    FuncProto* p = f.Clo()->P();
    t->Set(Str(v, "native"), Value::Bool(false));
    t->Set(Str(v, "name"), p->name);
    t->Set(Str(v, "src"), p->source);
    auto* params = NewObj<Array>(v->S());
    Value pv(params);
    // The parameters are found among the locals: they occupy the slots below nparams and are in
    // scope from instruction 0. The second test drops a later local that uses one of these slots.
    for (auto& l : p->locals)
      if (l.slot < p->nparams && l.startPc == 0) params->items.push_back(l.name);
    if (p->varargs) params->items.push_back(Str(v, "..."));
    t->Set(Str(v, "parameters"), pv);
    t->Set(Str(v, "varargs"), Value(static_cast<SQInteger>(p->varargs ? 1 : 0)));
  } else {
    t->Set(Str(v, "native"), Value::Bool(true));
    t->Set(Str(v, "name"), f.NClo()->name);
    t->Set(Str(v, "paramscheck"), Value(f.NClo()->nparamscheck));
  }
  return Return(v, tv);
}

// ---- generators and threads ----

SQInteger gen_getstatus(HSQUIRRELVM v) {
  // Indexed by the generator's state, so the order must follow the state values.
  static const char* const kNames[] = {"suspended", "running", "dead"};
  return Return(v, Str(v, kNames[Arg(v, 1).Gen()->state]));
}

// Carries the outcome of running thread t over to its caller v. An error has to be copied, because
// each machine has its own lastError. After an error or a normal end the thread's stack is cut
// back to the function in slot 0, so it can be called again; after a suspension it stays intact,
// since the stopped frames still use it.
SQInteger FinishThreadCall(HSQUIRRELVM v, SQVM* t, SQVM::CallOutcome r) {
  if (r == SQVM::kCallError) {
    v->lastError = t->lastError;
    t->SetTop(1);
    return SQ_ERROR;
  }
  if (r == SQVM::kCallSuspended) {
    Value sv = t->suspendValue;
    t->suspendValue.Clear();
    return Return(v, sv);
  }
  Value res = t->stack[static_cast<size_t>(t->top - 1)];
  t->SetTop(1);
  return Return(v, res);
}

// Starts the function stored at the bottom of the thread's stack. The stack is set to f, f, root,
// arguments: the lower f stays for the next call, the upper one is run.
SQInteger thread_call(HSQUIRRELVM v) {
  Value tv = Arg(v, 1);
  SQVM* t = tv.Thread();
  if (t->suspended || !t->frames.empty()) return sq_throwerror(v, "wrong status");
  if (t->top < 1) return sq_throwerror(v, "wrong status");
  t->SetTop(1);
  SQInteger funcIdx = 1;
  t->Push(Value(t->stack[0]));
  t->Push(v->S()->root);
  // Counts the thread object in slot 1, whose place the root table takes as environment. For
  // t.call(a, b) this is 3, matching root, a and b.
  SQInteger n = sq_gettop(v);
  for (SQInteger i = 2; i <= n; ++i) t->Push(Arg(v, i));
  // Running another thread nests on the host's own stack, so scripts that start threads from
  // threads are stopped at 100 levels. The counter is shared by the machines of one state.
  if (v->S()->nativeDepth >= 100) return sq_throwerror(v, "Native stack overflow");
  v->S()->nativeDepth++;
  SQVM::CallOutcome r = t->CallStack(funcIdx, n, true, false);
  v->S()->nativeDepth--;
  return FinishThreadCall(v, t, r);
}

SQInteger thread_wakeup(HSQUIRRELVM v) {
  Value tv = Arg(v, 1);
  SQVM* t = tv.Thread();
  if (!t->suspended) {
    if (t->frames.empty()) return sq_throwerror(v, "cannot wakeup a idle thread");
    return sq_throwerror(v, "cannot wakeup a running thread");
  }
  // Becomes the result of the suspend call inside the thread; null when none is given. It goes
  // into the reserved slot in the same way as in sq_wakeupvm.
  Value w = sq_gettop(v) > 1 ? Arg(v, 2) : Value();
  t->SetTop(t->suspendSlot + 1);
  t->stack[static_cast<size_t>(t->suspendSlot)] = w;
  // On this error the thread stays suspended, and a later wakeup writes the slot anew.
  if (v->S()->nativeDepth >= 100) return sq_throwerror(v, "Native stack overflow");
  v->S()->nativeDepth++;
  SQVM::CallOutcome r = t->Resume(true);
  v->S()->nativeDepth--;
  return FinishThreadCall(v, t, r);
}

SQInteger thread_getstatus(HSQUIRRELVM v) {
  SQVM* t = Arg(v, 1).Thread();
  const char* s = t->suspended ? "suspended" : t->frames.empty() ? "idle" : "running";
  return Return(v, Str(v, s));
}

// ---- classes and instances ----

SQInteger cls_instance(HSQUIRRELVM v) {
  Value cv = Arg(v, 1);
  Class* c = cv.Cls();
  // Instances hold a bare list of fields addressed by the indexes in the class, so the class is
  // marked locked once one exists.
  c->locked = true;
  auto* ins = NewObj<Instance>(v->S());
  Value iv(ins);
  ins->cls = cv;
  // Copies the default values without running a constructor. A default that is a table or array is
  // therefore shared between instances.
  ins->fields = c->fields;
  return Return(v, iv);
}
// A member's number holds its index in the upper bits and its kind in the lowest: 7 is field 3 and
// 6 is method 3. A null key selects the attributes of the class itself, and an unknown key gives a
// null pointer.
Value* AttrSlot(Class* c, const Value& key) {
  if (key.IsNull()) return &c->attrs;
  Value* slot = c->members->Find(key);
  if (!slot) return nullptr;
  size_t idx = static_cast<size_t>(slot->u.i >> 1);
  return (slot->u.i & 1) ? &c->fieldAttrs[idx] : &c->methodAttrs[idx];
}
SQInteger cls_getattributes(HSQUIRRELVM v) {
  Value* a = AttrSlot(Arg(v, 1).Cls(), Arg(v, 2));
  if (!a) return sq_throwerror(v, "wrong index");
  return Return(v, *a);
}
SQInteger cls_setattributes(HSQUIRRELVM v) {
  Value* a = AttrSlot(Arg(v, 1).Cls(), Arg(v, 2));
  if (!a) return sq_throwerror(v, "wrong index");
  // The previous attributes are the result, so they are saved before being overwritten.
  Value old = *a;
  *a = Arg(v, 3);
  return Return(v, old);
}
SQInteger ins_getclass(HSQUIRRELVM v) { return Return(v, Arg(v, 1).Ins()->cls); }
SQInteger weak_ref(HSQUIRRELVM v) { return Return(v, Arg(v, 1).Weak()->Get()); }

// The first mask entry is '.', because a global may be called with different environments.
// Functions without a mask either accept any value or test the type themselves.
const Reg kBase[] = {
    {"print", base_print, 2, nullptr},
    {"assert", base_assert, 2, nullptr},
    {"array", base_array, -2, ".n"},
    {"type", base_type, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"collectgarbage", base_collectgarbage, 1, nullptr},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, nullptr},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, nullptr},
    {"seterrorhandler", base_seterrorhandler, 2, ".c|o"},
    {"setdebughook", base_setdebughook, 2, ".c|o"},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"dummy", base_dummy, 0, nullptr},
};

const Reg kNumber[] = {{"tointeger", num_tointeger, 1, nullptr}, {"tofloat", num_tofloat, 1, nullptr},
                       {"tostring", d_tostring, 1, nullptr},   {"tochar", num_tochar, 1, nullptr},
                       {"weakref", d_weakref, 1, nullptr}};
// The spaces in these masks separate nothing by themselves; "s n n" means the same as "snn".
const Reg kString[] = {{"len", str_len, 1, nullptr},         {"tointeger", str_tointeger, 1, nullptr},
                       {"tofloat", str_tofloat, 1, nullptr}, {"tostring", d_tostring, 1, nullptr},
                       {"slice", str_slice, -2, "s n n"},    {"find", str_find, -2, "s s n"},
                       {"tolower", str_tolower, 1, nullptr}, {"toupper", str_toupper, 1, nullptr},
                       {"weakref", d_weakref, 1, nullptr}};
// The receiver has its own mask entry because a script can take a method out of its delegate and
// call it on something else, and the functions read slot 1 as a table directly.
const Reg kTable[] = {{"len", tab_len, 1, "t"},          {"rawget", tab_rawget, 2, "t"},
                      {"rawset", tab_rawset, 3, "t"},    {"rawdelete", tab_rawdelete, 2, "t"},
                      {"rawin", tab_rawin, 2, "t"},      {"weakref", d_weakref, 1, nullptr},
                      {"tostring", d_tostring, 1, nullptr}, {"clear", tab_clear, 1, "t"}};
// append and push are two names for one function. The optional arguments of sort, resize and slice
// are type-checked when present, which lets the functions use them without a test.
const Reg kArray[] = {{"len", arr_len, 1, "a"},           {"append", arr_append, 2, "a"},
                      {"push", arr_append, 2, "a"},       {"extend", arr_extend, 2, "aa"},
                      {"pop", arr_pop, 1, "a"},           {"top", arr_top, 1, "a"},
                      {"insert", arr_insert, 3, "an"},    {"remove", arr_remove, 2, "an"},
                      {"resize", arr_resize, -2, "an"},   {"sort", arr_sort, -1, "ac"},
                      {"reverse", arr_reverse, 1, "a"},   {"slice", arr_slice, -2, "ann"},
                      {"weakref", d_weakref, 1, nullptr}, {"tostring", d_tostring, 1, nullptr},
                      {"clear", arr_clear, 1, "a"}};
const Reg kClosure[] = {{"call", clo_call, -2, "c"},         {"pcall", clo_pcall, -2, "c"},
                        {"acall", clo_acall, 2, "ca"},       {"pacall", clo_pacall, 2, "ca"},
                        {"bindenv", clo_bindenv, 2, "c"},    {"getinfos", clo_getinfos, 1, "c"},
                        {"weakref", d_weakref, 1, nullptr},  {"tostring", d_tostring, 1, nullptr}};
const Reg kGenerator[] = {{"getstatus", gen_getstatus, 1, "g"}, {"weakref", d_weakref, 1, nullptr},
                          {"tostring", d_tostring, 1, nullptr}};
const Reg kThread[] = {{"call", thread_call, -1, "v"},         {"wakeup", thread_wakeup, -1, "v"},
                       {"getstatus", thread_getstatus, 1, "v"}, {"weakref", d_weakref, 1, nullptr},
                       {"tostring", d_tostring, 1, nullptr}};
const Reg kClass[] = {{"instance", cls_instance, 1, "y"},           {"getattributes", cls_getattributes, 2, "y"},
                      {"setattributes", cls_setattributes, 3, "y"}, {"rawin", tab_rawin, 2, "y"},
                      {"weakref", d_weakref, 1, nullptr},           {"tostring", d_tostring, 1, nullptr}};
const Reg kInstance[] = {{"getclass", ins_getclass, 1, "x"}, {"rawin", tab_rawin, 2, "x"},
                         {"weakref", d_weakref, 1, nullptr}, {"tostring", d_tostring, 1, nullptr}};
const Reg kWeakRef[] = {{"ref", weak_ref, 1, "r"}, {"weakref", d_weakref, 1, nullptr},
                        {"tostring", d_tostring, 1, nullptr}};

// Builds the closure on the stack because sq_setparamscheck works on the top value. The local f
// keeps it alive after the pop, so the stack is left as it was found. A row with count 0 and no
// mask gets no check.
Value MakeNative(HSQUIRRELVM v, const Reg& r) {
  sq_newclosure(v, r.f, 0);
  if (r.nparams != 0 || r.mask) sq_setparamscheck(v, r.nparams, r.mask);
  Value f = v->stack[static_cast<size_t>(v->top - 1)];
  f.NClo()->name = Str(v, r.name);
  v->Pop(1);
  return f;
}

// The length is deduced from the array, so rows can be added to a list without an end marker or a
// separate count.
template <size_t N>
Value MakeDelegate(HSQUIRRELVM v, const Reg (&regs)[N]) {
  auto* t = NewObj<Table>(v->S());
  Value tv(t);
  for (const Reg& r : regs) t->Set(Str(v, r.name), MakeNative(v, r));
  return tv;
}

}  // namespace

namespace sqimpl {

// Collects the named locals visible at the frame's current instruction. A native frame has none
// and gives an empty table.
Value FrameLocalsImpl(HSQUIRRELVM v, const CallInfo& ci) {
  auto* t = NewObj<Table>(v->S());
  Value tv(t);
  if (ci.native) return tv;
  Closure* cl = static_cast<Closure*>(ci.func);
  FuncProto* p = cl->P();
  SQInteger pc = ci.ip - p->code.data() - 1;
  for (auto& l : p->locals) {
    // A local is visible from startPc up to but not including endPc: with 4 and 9, at instructions
    // 4 to 8. A negative endPc marks a scope that has not been closed. The last test skips slots
    // above the current top.
    if (l.startPc <= pc && (l.endPc < 0 || pc < l.endPc) && ci.base + l.slot < v->top)
      t->Set(l.name, v->stack[static_cast<size_t>(ci.base + l.slot)]);
  }
  return tv;
}

// Fills the slots that sq_close clears again. Bools have no list of their own, which is why the
// number conversions accept them.
void CreateDefaultDelegates(SQVM* v) {
  SharedState* ss = v->S();
  ss->delegates[DD_NUMBER] = MakeDelegate(v, kNumber);
  ss->delegates[DD_STRING] = MakeDelegate(v, kString);
  ss->delegates[DD_TABLE] = MakeDelegate(v, kTable);
  ss->delegates[DD_ARRAY] = MakeDelegate(v, kArray);
  ss->delegates[DD_CLOSURE] = MakeDelegate(v, kClosure);
  ss->delegates[DD_GENERATOR] = MakeDelegate(v, kGenerator);
  ss->delegates[DD_THREAD] = MakeDelegate(v, kThread);
  ss->delegates[DD_CLASS] = MakeDelegate(v, kClass);
  ss->delegates[DD_INSTANCE] = MakeDelegate(v, kInstance);
  ss->delegates[DD_WEAKREF] = MakeDelegate(v, kWeakRef);
}

// Needs the root to be a table already, as sq_open sees to. Entries of the same names are
// replaced.
void RegisterBaseLibrary(SQVM* v) {
  Table* root = v->S()->root.Tab();
  for (const Reg& r : kBase) root->Set(Str(v, r.name), MakeNative(v, r));
  root->Set(Str(v, "_version_"), Str(v, "Squirrel 2.2.5 stable"));
  // These sizes are in bytes and describe the build, so scripts can adapt to the width of its
  // types.
  root->Set(Str(v, "_charsize_"), Value(static_cast<SQInteger>(sizeof(SQChar))));
  root->Set(Str(v, "_intsize_"), Value(static_cast<SQInteger>(sizeof(SQInteger))));
  root->Set(Str(v, "_floatsize_"), Value(static_cast<SQInteger>(sizeof(SQFloat))));
}

}  // namespace sqimpl

namespace {
Value FrameLocals(HSQUIRRELVM v, const CallInfo& ci, bool) { return FrameLocalsImpl(v, ci); }
}  // namespace
