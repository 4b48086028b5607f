// Values and heap objects of the Squirrel engine: reference-counted objects that
// the owning shared state also tracks, so that cycles can be collected.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "squirrel/squirrel.h"

namespace sqimpl {

struct Obj;
struct String;
struct Table;
struct Array;
struct FuncProto;
struct Closure;
struct NativeClosure;
struct Generator;
struct Class;
struct Instance;
struct WeakRef;
struct SharedState;

inline bool IsRefCounted(SQObjectType t) { return (t & SQOBJECT_REF_COUNTED) != 0; }

struct Obj {
  uint32_t refs = 0;
  SQObjectType kind;
  WeakRef* weak = nullptr;
  SharedState* ss = nullptr;
  Obj* gcPrev = nullptr;  // tracked containers only
  Obj* gcNext = nullptr;
  bool tracked = false;
  bool marked = false;
  int64_t gcRefs = 0;  // references from outside the tracked objects, during a collection
  explicit Obj(SQObjectType k) : kind(k) {}
  virtual ~Obj();
  virtual void Mark(std::vector<Obj*>& /*gray*/) {}
  virtual void ReleaseChildren() {}
};

// Frees an object whose last reference went (deferred while another free is
// running, so deep structures do not recurse).
void DestroyObj(Obj* o);
// Drops one reference; the common case stays inline.
__attribute__((always_inline)) inline void ReleaseObj(Obj* o) {
  if (--o->refs == 0) DestroyObj(o);
}

struct Value {
  SQObjectType type = OT_NULL;
  union {
    SQInteger i;
    SQFloat f;
    Obj* o;
    void* p;
    uint64_t raw;  // the whole word, written at once for scalars
  } u;

  // Scalars are stored with one 64-bit write: a 32-bit write over a fresh
  // 64-bit one makes the next whole-word copy of the value wait for both.
  Value() { u.raw = 0; }
  Value(SQInteger i) : type(OT_INTEGER) { u.raw = static_cast<uint32_t>(i); }
  Value(SQFloat f) : type(OT_FLOAT) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    u.raw = b;
  }
  static Value Bool(bool b) { Value v; v.type = OT_BOOL; v.u.raw = b ? 1 : 0; return v; }
  static Value UserPointer(void* p) { Value v; v.type = OT_USERPOINTER; v.u.p = p; return v; }
  Value(Obj* o) : type(o ? o->kind : OT_NULL) {
    u.o = o;
    if (o) o->refs++;
  }
  __attribute__((always_inline)) Value(const Value& v) : type(v.type), u(v.u) {
    if (IsRefCounted(type)) u.o->refs++;
  }
  Value(Value&& v) noexcept : type(v.type), u(v.u) { v.type = OT_NULL; v.u.o = nullptr; }
  __attribute__((always_inline)) ~Value() {
    if (IsRefCounted(type)) ReleaseObj(u.o);
  }
  __attribute__((always_inline)) Value& operator=(const Value& v) {
    if (IsRefCounted(v.type)) v.u.o->refs++;
    SQObjectType ot = type;
    Obj* oo = u.o;
    type = v.type;
    u = v.u;
    if (IsRefCounted(ot)) ReleaseObj(oo);
    return *this;
  }
  __attribute__((always_inline)) Value& operator=(Value&& v) noexcept {
    if (this != &v) {
      SQObjectType ot = type;
      Obj* oo = u.o;
      type = v.type;
      u = v.u;
      v.type = OT_NULL;
      v.u.o = nullptr;
      if (IsRefCounted(ot)) ReleaseObj(oo);
    }
    return *this;
  }
  // Assignment over a value that holds no reference: nothing to release.
  __attribute__((always_inline)) void OverwriteDead(const Value& v) {
    CheckDead();
    if (IsRefCounted(v.type)) v.u.o->refs++;
    type = v.type;
    u = v.u;
  }
  __attribute__((always_inline)) void OverwriteDead(Value&& v) {
    CheckDead();
    type = v.type;
    u = v.u;
    v.type = OT_NULL;
    v.u.o = nullptr;
  }
  // Releases the reference a slot going above the stack top holds; a scalar
  // stays behind, as pushes and SetTop never read it.
  __attribute__((always_inline)) void Drop() {
    if (IsRefCounted(type)) {
      Obj* oo = u.o;
      type = OT_NULL;
      ReleaseObj(oo);
    }
  }
  void CheckDead() const { assert(!IsRefCounted(type)); }
  __attribute__((always_inline)) void Clear() {
    SQObjectType ot = type;
    Obj* oo = u.o;
    type = OT_NULL;
    u.o = nullptr;
    if (IsRefCounted(ot)) ReleaseObj(oo);
  }

  bool IsNull() const { return type == OT_NULL; }
  bool IsNumber() const { return type == OT_INTEGER || type == OT_FLOAT; }
  String* Str() const { return reinterpret_cast<String*>(u.o); }
  Table* Tab() const { return reinterpret_cast<Table*>(u.o); }
  Array* Arr() const { return reinterpret_cast<Array*>(u.o); }
  Closure* Clo() const { return reinterpret_cast<Closure*>(u.o); }
  NativeClosure* NClo() const { return reinterpret_cast<NativeClosure*>(u.o); }
  Class* Cls() const { return reinterpret_cast<Class*>(u.o); }
  Instance* Ins() const { return reinterpret_cast<Instance*>(u.o); }
  Generator* Gen() const { return reinterpret_cast<Generator*>(u.o); }
  WeakRef* Weak() const { return reinterpret_cast<WeakRef*>(u.o); }
  FuncProto* Proto() const { return reinterpret_cast<FuncProto*>(u.o); }
  SQVM* Thread() const;
  SQFloat ToFloat() const { return type == OT_INTEGER ? static_cast<SQFloat>(u.i) : u.f; }
  SQInteger ToInt() const { return type == OT_INTEGER ? u.i : static_cast<SQInteger>(u.f); }
};

// Same type and same raw value: the identity used for table keys and ==.
inline bool RawEqual(const Value& a, const Value& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return a.u.i == b.u.i;
    case OT_FLOAT: {
      uint32_t x, y;
      std::memcpy(&x, &a.u.f, 4);
      std::memcpy(&y, &b.u.f, 4);
      return x == y;
    }
    default: return a.u.p == b.u.p;
  }
}

inline bool IsFalse(const Value& v) {
  switch (v.type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return v.u.i == 0;
    case OT_FLOAT: return v.u.f == 0.0f;
    case OT_USERPOINTER: return v.u.p == nullptr;
    default: return false;
  }
}
const char* TypeName(SQObjectType t);

struct String : Obj {
  uint32_t hash = 0;
  SQInteger len = 0;
  char* data = nullptr;
  String* chain = nullptr;  // next string in the same bucket of the intern table
  String() : Obj(OT_STRING) {}
  ~String() override;
  std::string_view View() const { return {data, static_cast<size_t>(len)}; }
};

struct Table : Obj {
  // A node is used when its key is not null; a deleted node (tombstone) has a
  // null key and a true bool as value, so that probing continues past it.
  struct Node {
    Value key;
    Value val;
    bool Used() const { return key.type != OT_NULL; }
    bool Tomb() const { return key.type == OT_NULL && val.type == OT_BOOL; }
  };
  std::vector<Node> nodes;
  SQInteger count = 0;
  SQInteger tombs = 0;
  Table* delegate = nullptr;  // strong reference
  // Stamp of the node layout for lookup caches: 0 until a cache asks for one,
  // reset to 0 whenever a node may move or lose its key (rehash, removal,
  // clearing). Stamps come from a per-state counter, so a cache entry never
  // matches another table that reuses this one's memory.
  uint64_t layoutStamp = 0;
  // The nodes as the inline probes read them, set by SyncProbe whenever the
  // node array changes: one empty node stands in for none, so that a probe
  // needs no emptiness test.
  const Node* probeNodes = NoNodes();
  size_t probeMask = 0;
  Table() : Obj(OT_TABLE) {}
  ~Table() override;
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;

  Value* Find(const Value& key);
  // Find for an integer key, inline for the interpreter's indexing.
  Value* FindInt(SQInteger k) {
    const size_t mask = probeMask;
    for (size_t i = HashInt(k) & mask;; i = (i + 1) & mask) {
      const Node& n = probeNodes[i];
      if (n.key.type == OT_INTEGER) {
        if (n.key.u.i == k) return const_cast<Value*>(&n.val);
      } else if (n.key.type == OT_NULL && !n.Tomb()) {
        return nullptr;
      }
    }
  }
  // Find for a string key (interned: the same text is the same object).
  Value* FindStr(const String* s) {
    const size_t mask = probeMask;
    for (size_t i = s->hash & mask;; i = (i + 1) & mask) {
      const Node& n = probeNodes[i];
      if (n.key.type == OT_STRING) {
        if (n.key.u.o == s) return const_cast<Value*>(&n.val);
      } else if (n.key.type == OT_NULL && !n.Tomb()) {
        return nullptr;
      }
    }
  }
  // Find with the integer and string probes inline.
  Value* FindFast(const Value& k) {
    if (k.type == OT_INTEGER) return FindInt(k.u.i);
    if (k.type == OT_STRING) return FindStr(k.Str());
    return Find(k);
  }
  // The hash of integer (and bool) keys; it fixes where keys sit, and so the
  // order in which a table is iterated.
  static size_t HashInt(SQInteger k) { return static_cast<size_t>(static_cast<uint32_t>(k) * 2654435761u); }
  // Like Find, but gives the node index (for lookup caches); SIZE_MAX when absent.
  size_t FindNode(const Value& key) const { return FindSlot(key); }
  // Inserts or overwrites; returns false for a null key.
  bool Set(const Value& key, const Value& val);
  bool Remove(const Value& key, Value* old);
  void ClearAll();
  // Iteration: next used node at index >= i; returns -1 at the end.
  SQInteger NextIndex(SQInteger i) const;
  void SetDelegate(Table* d);

 private:
  static const Node* NoNodes();
  void SyncProbe() {
    probeNodes = nodes.empty() ? NoNodes() : nodes.data();
    probeMask = nodes.empty() ? 0 : nodes.size() - 1;
  }
  void Rehash(size_t newSize);
  size_t FindSlot(const Value& key) const;  // index of the node holding key, or npos
};

struct Array : Obj {
  std::vector<Value> items;
  Array() : Obj(OT_ARRAY) {}
  ~Array() override;
  // Appends through the state's spare item buffers, so that growing a large
  // array reuses memory a freed one already touched instead of fresh pages.
  void Append(Value v) {
    if (__builtin_expect(items.size() == items.capacity(), 0)) Grow();
    items.push_back(std::move(v));
  }
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;

 private:
  void Grow();
};

struct LocalVarInfo {
  Value name;
  SQInteger slot;
  SQInteger startPc;
  SQInteger endPc;
};

enum OuterKind : uint8_t { kOuterLocal, kOuterOuter, kOuterThis };
struct OuterInfo {
  OuterKind kind;
  SQInteger index;  // local slot or enclosing outer index
  Value name;
};

// A remembered global lookup: the value slot of `table` that held the name
// when the table's layout stamp was `stamp` (nodes stay put while it holds).
struct NameCacheEntry {
  const Table* table = nullptr;
  uint64_t stamp = 0;
  const Value* val = nullptr;
};

struct FuncProto : Obj {
  std::vector<uint32_t> code;
  std::vector<NameCacheEntry> nameCache;  // by constant index, for name reads; sized when compiled
  std::vector<int32_t> lines;  // one per instruction
  std::vector<Value> constants;
  std::vector<Value> children;  // nested prototypes
  std::vector<LocalVarInfo> locals;
  std::vector<OuterInfo> outers;
  Value name;
  Value source;
  SQInteger nparams = 0;  // including this
  SQInteger ndefaults = 0;
  SQInteger stackSize = 0;
  bool varargs = false;
  bool generator = false;
  FuncProto() : Obj(OT_FUNCPROTO) {}
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;
  SQInteger LineAt(SQInteger pc) const {
    if (lines.empty()) return 0;
    if (pc < 0) pc = 0;
    if (pc >= static_cast<SQInteger>(lines.size())) pc = static_cast<SQInteger>(lines.size()) - 1;
    return lines[pc];
  }
};

struct Closure : Obj {
  Value proto;
  std::vector<Value> outers;
  std::vector<Value> defaults;
  Value env;  // weak reference to the bound environment, or null
  // The argument count (this included) of a call that pushes its frame at
  // once: no generator, no bound environment. -1 sends every call the long way.
  SQInteger directParams = -1;
  Closure() : Obj(OT_CLOSURE) {}
  FuncProto* P() const { return proto.Proto(); }
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;
};

struct NativeClosure : Obj {
  SQFUNCTION func = nullptr;
  std::vector<Value> outers;
  SQInteger nparamscheck = 0;
  std::vector<SQInteger> typecheck;
  Value name;
  Value env;
  // Parameter checks, a bound environment or free variables: set by Refresh
  // whenever one of those changes, so that a call tests one flag for all.
  bool checked = false;
  NativeClosure() : Obj(OT_NATIVECLOSURE) {}
  void Refresh() { checked = nparamscheck != 0 || !typecheck.empty() || env.type == OT_WEAKREF || !outers.empty(); }
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;
};

// Sixteen bytes, so that counting the records is a shift.
struct alignas(16) TrapInfo {
  SQInteger frameDepth;  // number of frames when the trap was set
  SQInteger stackTop;    // absolute stack top to restore
  SQInteger catchPc;
};

enum GeneratorState { kGenSuspended, kGenRunning, kGenDead };
struct Generator : Obj {
  Value closure;
  std::vector<Value> saved;  // callee slot, this, arguments, locals, temporaries
  std::vector<TrapInfo> traps;  // stack tops relative to the frame base
  std::vector<Value> vargs;  // extra arguments of a variadic generator
  SQInteger pc = 0;
  SQInteger savedTop = 0;  // relative to base
  GeneratorState state = kGenSuspended;
  Generator() : Obj(OT_GENERATOR) {}
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;
};

enum MetaMethod {
  MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO, MT_UNM, MT_TYPEOF, MT_SET, MT_GET, MT_NEWSLOT, MT_DELSLOT,
  MT_TOSTRING, MT_CMP, MT_CALL, MT_CLONED, MT_NEXTI, MT_INHERITED, MT_NEWMEMBER, MT_COUNT
};
extern const char* const kMetaNames[MT_COUNT];

struct Class : Obj {
  Class* base = nullptr;  // strong
  Table* members = nullptr;  // key -> integer (index << 1 | isField)
  std::vector<Value> fields;  // default values of the fields
  std::vector<Value> fieldAttrs;
  std::vector<Value> methods;  // methods and statics
  std::vector<Value> methodAttrs;
  Value meta[MT_COUNT];
  Value attrs;
  bool locked = false;
  Class() : Obj(OT_CLASS) {}
  ~Class() override;
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;
  // Looks a member up; returns false when absent.
  bool Get(const Value& key, Value* out) const;
};

struct Instance : Obj {
  Value cls;
  std::vector<Value> fields;
  Instance() : Obj(OT_INSTANCE) {}
  Class* C() const { return cls.Cls(); }
  void Mark(std::vector<Obj*>& gray) override;
  void ReleaseChildren() override;
};

struct WeakRef : Obj {
  SQObjectType targetType = OT_NULL;
  Obj* target = nullptr;  // not owned
  WeakRef() : Obj(OT_WEAKREF) {}
  ~WeakRef() override;
  Value Get() const { return target ? Value(target) : Value(); }
};

inline Value Deref(const Value& v) { return v.type == OT_WEAKREF ? v.Weak()->Get() : v; }

}  // namespace sqimpl
