/*
 * Implements the heap objects of the script runtime: interned strings, hash tables, arrays,
 * closures, generators, classes, instances and weak references. Reference counts decide when an
 * object dies, and DestroyObj runs the deletions from a flat queue. CollectGarbage deals with
 * cycles that counts cannot free: it relies on Mark to report the children of a container and on
 * ReleaseChildren to drop them. Large table and array buffers pass through spare lists in
 * SharedState so that later containers can reuse them.
 */
#include "squirrel/object.h"

#include <cstdio>

#include "squirrel/vm.h"

namespace sqimpl {
namespace {

// Objects whose count reached zero are freed here one at a time, so that
// dropping a long chain of objects never recurses deeply.
thread_local std::vector<Obj*> tPending;
thread_local bool tDraining = false;

// Marking before the push puts an object in gray at most once, which also ends the walk on cycles.
inline void MarkValue(const Value& v, std::vector<Obj*>& gray) {
  if (IsRefCounted(v.type) && v.u.o->tracked && !v.u.o->marked) {
    v.u.o->marked = true;
    gray.push_back(v.u.o);
  }
}
inline void MarkObj(Obj* o, std::vector<Obj*>& gray) {
  if (o && o->tracked && !o->marked) {
    o->marked = true;
    gray.push_back(o);
  }
}

uint32_t HashBytes(const char* s, size_t len) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

inline size_t HashValue(const Value& k) {
  switch (k.type) {
    case OT_STRING: return k.Str()->hash;
    case OT_INTEGER:
    case OT_BOOL: return Table::HashInt(k.u.i);
    case OT_FLOAT: {
      uint32_t b;
      std::memcpy(&b, &k.u.f, 4);
      return static_cast<size_t>(b * 2654435761u);
    }
    default: return static_cast<size_t>(reinterpret_cast<uintptr_t>(k.u.p) >> 4) * 2654435761u;
  }
}

}  // namespace

const char* const kMetaNames[MT_COUNT] = {"_add", "_sub", "_mul", "_div", "_modulo", "_unm", "_typeof",
                                          "_set", "_get", "_newslot", "_delslot", "_tostring", "_cmp",
                                          "_call", "_cloned", "_nexti", "_inherited", "_newmember"};

Obj::~Obj() {
  // The weak reference can outlive its target, so it is emptied here rather than left dangling.
  if (weak) {
    weak->target = nullptr;
    weak->targetType = OT_NULL;
    weak = nullptr;
  }
  if (tracked) {
    // gcPrev needs no test, since the list starts at the gcList head inside SharedState; the last
    // object has a null gcNext.
    gcPrev->gcNext = gcNext;
    if (gcNext) gcNext->gcPrev = gcPrev;
  }
}

void DestroyObj(Obj* o) {
  // If A holds the last reference to B, and B the last to C, deleting A queues B, and the loop
  // below then deletes B, which queues C, all at the same stack depth.
  tPending.push_back(o);
  if (tDraining) return;
  tDraining = true;
  while (!tPending.empty()) {
    Obj* x = tPending.back();
    tPending.pop_back();
    delete x;
  }
  tDraining = false;
}

const char* TypeName(SQObjectType t) {
  switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA:
    case OT_USERPOINTER: return "userdata";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
  }
  return "unknown";
}

// ---- strings ----

String::~String() {
  // The intern table holds plain pointers without a count, so a dying string has to unlink itself,
  // or NewString could hand out freed memory. p points at the link itself, so the bucket head and
  // later links are handled alike.
  if (ss && !ss->strings.empty()) {
    size_t b = hash & (ss->strings.size() - 1);
    String** p = &ss->strings[b];
    while (*p && *p != this) p = &(*p)->chain;
    if (*p) {
      *p = chain;
      ss->stringCount--;
    }
  }
  delete[] data;
}

// Equal bytes give back the same String, which is what lets Table::FindSlot compare string keys by
// address.
Value NewString(SharedState* ss, const char* s, size_t len) {
  if (len > 0x7FFFFFF0u) len = 0x7FFFFFF0u;
  uint32_t h = HashBytes(s, len);
  if (ss->strings.empty()) ss->strings.assign(256, nullptr);
  size_t b = h & (ss->strings.size() - 1);
  for (String* p = ss->strings[b]; p; p = p->chain)
    if (p->hash == h && static_cast<size_t>(p->len) == len && std::memcmp(p->data, s, len) == 0) return Value(p);
  // Grows when there would be more strings than buckets: the 257th string takes 256 buckets to
  // 512. Existing strings are relinked, not copied, and b is worked out again for the wider mask.
  if (ss->stringCount + 1 > ss->strings.size()) {
    std::vector<String*> nt(ss->strings.size() * 2, nullptr);
    for (String* head : ss->strings) {
      while (head) {
        String* nx = head->chain;
        size_t nb = head->hash & (nt.size() - 1);
        head->chain = nt[nb];
        nt[nb] = head;
        head = nx;
      }
    }
    ss->strings.swap(nt);
    b = h & (ss->strings.size() - 1);
  }
  // A new string costs one step per full 1024 bytes: 3000 bytes add 2.
  ss->steps += len >> 10;  // checked at the next step of the running script
  auto* str = new String();
  str->ss = ss;
  str->hash = h;
  str->len = static_cast<SQInteger>(len);
  str->data = new char[len + 1];
  if (len) std::memcpy(str->data, s, len);
  str->data[len] = 0;
  str->chain = ss->strings[b];
  ss->strings[b] = str;
  ss->stringCount++;
  return Value(str);
}

// ---- tables ----

namespace {
// Smaller arrays are cheap to allocate; the bound keeps what an idle state holds small.
constexpr size_t kSpareMinNodes = 64;
// 4 MiB, applied to table nodes and array buffers separately, each with its own byte counter.
constexpr size_t kSpareMaxBytes = 4u << 20;

std::vector<Table::Node> TakeNodes(SharedState* ss, size_t n) {
  if (n >= kSpareMinNodes && ss && !ss->closing) {
    auto& spare = ss->spareNodes;
    // The size must match exactly, because a table derives its probe mask from it. Searching from
    // the back prefers the array given back last.
    for (size_t i = spare.size(); i-- > 0;) {
      if (spare[i].size() != n) continue;
      std::vector<Table::Node> v = std::move(spare[i]);
      spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(i));
      ss->spareNodeBytes -= n * sizeof(Table::Node);
      return v;
    }
  }
  return std::vector<Table::Node>(n);
}

// Takes a node array whose values were moved out or cleared.
void GiveNodes(SharedState* ss, std::vector<Table::Node>&& v) {
  size_t bytes = v.size() * sizeof(Table::Node);
  // Size and capacity must agree so that bytes is the memory really held. A refused array stays
  // with the caller and is freed there.
  if (v.size() < kSpareMinNodes || v.size() != v.capacity() || !ss || ss->closing ||
      ss->spareNodeBytes + bytes > kSpareMaxBytes)
    return;
  for (auto& n : v) {
    n.key.Clear();
    n.val.Clear();  // a removed node keeps a bool
  }
  ss->spareNodeBytes += bytes;
  ss->spareNodes.push_back(std::move(v));
}
}  // namespace

Table::~Table() {
  if (delegate) ReleaseObj(delegate);
  if (nodes.size() >= kSpareMinNodes) {
    for (auto& n : nodes) {
      n.key.Clear();
      n.val.Clear();
    }
    GiveNodes(ss, std::move(nodes));
  }
}

void Table::Mark(std::vector<Obj*>& gray) {
  for (auto& n : nodes)
    if (n.Used()) {
      MarkValue(n.key, gray);
      MarkValue(n.val, gray);
    }
  MarkObj(delegate, gray);
}

const Table::Node* Table::NoNodes() {
  static const Node kNone;
  return &kNone;
}

void Table::ReleaseChildren() {
  layoutStamp = 0;
  nodes.clear();
  SyncProbe();
  count = 0;
  tombs = 0;
  SetDelegate(nullptr);
}

namespace {
// Probes from the key's home node; same(node key) tells a match. Keys of one
// type class are compared without the general switch.
template <class Same>
inline size_t Probe(const Table::Node* nodes, size_t mask, size_t i, Same same) {
  // Ends only at a match or a never-used node; a tomb is stepped over, since the key may lie
  // behind it. The load limit in Set counts tombs too, so a free node is there to stop the loop.
  for (;;) {
    const Table::Node& n = nodes[i];
    if (n.key.type == OT_NULL) {
      if (!n.Tomb()) return SIZE_MAX;
    } else if (same(n.key)) {
      return i;
    }
    i = (i + 1) & mask;
  }
}
}  // namespace

size_t Table::FindSlot(const Value& key) const {
  if (nodes.empty()) return SIZE_MAX;
  size_t mask = nodes.size() - 1;
  const Node* ns = nodes.data();
  switch (key.type) {
    case OT_STRING: {
      const String* s = key.Str();
      return Probe(ns, mask, s->hash & mask, [s](const Value& k) { return k.u.o == s && k.type == OT_STRING; });
    }
    case OT_INTEGER: {
      SQInteger v = key.u.i;
      return Probe(ns, mask, HashValue(key) & mask,
                   [v](const Value& k) { return k.type == OT_INTEGER && k.u.i == v; });
    }
    default:
      return Probe(ns, mask, HashValue(key) & mask, [&key](const Value& k) { return RawEqual(k, key); });
  }
}

Value* Table::Find(const Value& key) {
  size_t i = FindSlot(key);
  return i == SIZE_MAX ? nullptr : &nodes[i].val;
}

// newSize must be a power of two larger than the number of live entries. Tombs are not carried
// over.
void Table::Rehash(size_t newSize) {
  // Zeroed wherever existing entries move or vanish; overwriting a value or filling a free node
  // leaves it alone.
  layoutStamp = 0;
  std::vector<Node> old;
  old.swap(nodes);
  nodes = TakeNodes(ss, newSize);
  SyncProbe();
  count = 0;
  tombs = 0;
  size_t mask = newSize - 1;
  for (auto& n : old) {
    if (!n.Used()) continue;
    size_t i = HashValue(n.key) & mask;
    while (nodes[i].Used()) i = (i + 1) & mask;
    nodes[i].key = std::move(n.key);
    nodes[i].val = std::move(n.val);
    count++;
  }
  GiveNodes(ss, std::move(old));
}

bool Table::Set(const Value& key, const Value& val) {
  // A null key marks an unused node, so it can't be stored.
  if (key.type == OT_NULL) return false;
  if (!nodes.empty()) {
    // One probe finds the key or, failing that, the first free node from
    // its home: where a new key goes when the table need not grow.
    size_t mask = nodes.size() - 1;
    size_t i = HashValue(key) & mask;
    size_t firstTomb = SIZE_MAX;
    for (;; i = (i + 1) & mask) {
      Node& n = nodes[i];
      if (n.key.type == OT_NULL) {
        if (!n.Tomb()) break;
        // The first tomb is only remembered: the key may still sit further on, and adding it here
        // at once would store it twice.
        if (firstTomb == SIZE_MAX) firstTomb = i;
      } else if (RawEqual(n.key, key)) {
        n.val = val;
        return true;
      }
    }
    // Used nodes and tombs together may fill at most three quarters: 6 of 8 nodes.
    if (static_cast<size_t>((count + tombs + 1) * 4) <= nodes.size() * 3) {
      Node& n = nodes[firstTomb != SIZE_MAX ? firstTomb : i];
      if (n.Tomb()) tombs--;
      n.key = key;
      n.val = val;
      count++;
      return true;
    }
  }
  size_t i;
  if (static_cast<size_t>((count + tombs + 1) * 4) > nodes.size() * 3) {
    // The size follows live entries alone. With 8 nodes, 6 live entries need 14, so n becomes 16;
    // 2 live entries and 4 tombs need 6, so n stays 8 and the rehash just sweeps the tombs away.
    size_t n = nodes.empty() ? 4 : nodes.size();
    while (static_cast<size_t>((count + 1) * 2) > n) n *= 2;
    Rehash(n);
  }
  size_t mask = nodes.size() - 1;
  i = HashValue(key) & mask;
  while (nodes[i].Used()) i = (i + 1) & mask;
  Node& n = nodes[i];
  if (n.Tomb()) tombs--;
  n.key = key;
  n.val = val;
  count++;
  return true;
}

bool Table::Remove(const Value& key, Value* old) {
  size_t i = FindSlot(key);
  if (i == SIZE_MAX) return false;
  layoutStamp = 0;
  Node& n = nodes[i];
  // The pair is held in locals until the counts are right, so a destructor run by its release
  // finds the table consistent.
  Value k = std::move(n.key);
  Value v = std::move(n.val);
  n.key.Clear();
  // A bool under a null key marks a tomb, which keeps probe chains through this node intact.
  n.val = Value::Bool(true);
  count--;
  tombs++;
  if (old) *old = std::move(v);
  return true;
}

// The values die with old at the end, when the table is already empty. The delegate stays, unlike
// in ReleaseChildren.
void Table::ClearAll() {
  layoutStamp = 0;
  std::vector<Node> old;
  old.swap(nodes);
  SyncProbe();
  count = 0;
  tombs = 0;
}

SQInteger Table::NextIndex(SQInteger i) const {
  for (; i >= 0 && static_cast<size_t>(i) < nodes.size(); ++i)
    if (nodes[static_cast<size_t>(i)].Used()) return i;
  return -1;
}

void Table::SetDelegate(Table* d) {
  // Counting the new delegate first keeps it alive when it is the one already set.
  if (d) d->refs++;
  Table* old = delegate;
  delegate = d;
  if (old) ReleaseObj(old);
}

// ---- other containers ----

void Array::Mark(std::vector<Obj*>& gray) {
  for (auto& v : items) MarkValue(v, gray);
}
namespace {
constexpr size_t kSpareMinItems = 1024;

// Takes an empty buffer whose capacity is at least n, or a fresh one.
std::vector<Value> TakeItems(SharedState* ss, size_t n) {
  auto& spare = ss->spareItems;
  for (size_t i = spare.size(); i-- > 0;) {
    size_t cap = spare[i].capacity();
    if (cap < n || cap > 2 * n) continue;
    std::vector<Value> v = std::move(spare[i]);
    spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(i));
    ss->spareItemBytes -= cap * sizeof(Value);
    return v;
  }
  std::vector<Value> v;
  v.reserve(n);
  return v;
}

// Keeps the buffer of v (whose values go now) for a later large array.
void GiveItems(SharedState* ss, std::vector<Value>&& v) {
  size_t bytes = v.capacity() * sizeof(Value);
  v.clear();
  if (v.capacity() < kSpareMinItems || !ss || ss->closing || ss->spareItemBytes + bytes > kSpareMaxBytes) return;
  ss->spareItemBytes += bytes;
  ss->spareItems.push_back(std::move(v));
}
}  // namespace

Array::~Array() {
  if (items.capacity() >= kSpareMinItems) GiveItems(ss, std::move(items));
}

void Array::Grow() {
  size_t n = items.size();
  // From 512 items on, growth uses the spare list: 512 items ask for 1024 and accept a spare
  // capacity of up to 2048.
  if (n < kSpareMinItems / 2 || !ss || ss->closing) {
    items.reserve(n ? 2 * n : 4);
    return;
  }
  std::vector<Value> bigger = TakeItems(ss, 2 * n);
  for (auto& v : items) bigger.push_back(std::move(v));
  items.swap(bigger);
  GiveItems(ss, std::move(bigger));
}

void Array::ReleaseChildren() {
  // Swapping first leaves the array empty before any value is released.
  std::vector<Value> old;
  old.swap(items);
  if (old.capacity() >= kSpareMinItems) GiveItems(ss, std::move(old));
}

void FuncProto::Mark(std::vector<Obj*>& gray) {
  for (auto& c : children) MarkValue(c, gray);
}
void FuncProto::ReleaseChildren() {}

void Closure::Mark(std::vector<Obj*>& gray) {
  for (auto& v : outers) MarkValue(v, gray);
  for (auto& v : defaults) MarkValue(v, gray);
  MarkValue(env, gray);
}
void Closure::ReleaseChildren() {
  std::vector<Value> a, b;
  a.swap(outers);
  b.swap(defaults);
  env.Clear();
}

void NativeClosure::Mark(std::vector<Obj*>& gray) {
  for (auto& v : outers) MarkValue(v, gray);
  MarkValue(env, gray);
}
void NativeClosure::ReleaseChildren() {
  std::vector<Value> a;
  a.swap(outers);
  env.Clear();
}

void Generator::Mark(std::vector<Obj*>& gray) {
  MarkValue(closure, gray);
  for (auto& v : saved) MarkValue(v, gray);
  for (auto& v : vargs) MarkValue(v, gray);
}
void Generator::ReleaseChildren() {
  std::vector<Value> a, b;
  a.swap(saved);
  b.swap(vargs);
  closure.Clear();
  // Set before a and b release the saved values at the end of the scope.
  state = kGenDead;
}

Class::~Class() {
  if (base) ReleaseObj(base);
  if (members) ReleaseObj(members);
}
void Class::Mark(std::vector<Obj*>& gray) {
  MarkObj(base, gray);
  MarkObj(members, gray);
  for (auto& v : fields) MarkValue(v, gray);
  for (auto& v : fieldAttrs) MarkValue(v, gray);
  for (auto& v : methods) MarkValue(v, gray);
  for (auto& v : methodAttrs) MarkValue(v, gray);
  for (auto& v : meta) MarkValue(v, gray);
  MarkValue(attrs, gray);
}
void Class::ReleaseChildren() {
  std::vector<Value> a, b, c, d;
  a.swap(fields);
  b.swap(fieldAttrs);
  c.swap(methods);
  d.swap(methodAttrs);
  for (auto& v : meta) v.Clear();
  attrs.Clear();
  // Cleared before the release so that the destructor does not release base again. members stays,
  // since Get uses it without a null test.
  if (base) {
    Class* x = base;
    base = nullptr;
    ReleaseObj(x);
  }
}
bool Class::Get(const Value& key, Value* out) const {
  Value* slot = members->Find(key);
  if (!slot) return false;
  // The low bit picks the array and the rest is the index: 7 is fields[3], 6 is methods[3].
  SQInteger code = slot->u.i;
  *out = (code & 1) ? fields[static_cast<size_t>(code >> 1)] : methods[static_cast<size_t>(code >> 1)];
  return true;
}

void Instance::Mark(std::vector<Obj*>& gray) {
  MarkValue(cls, gray);
  for (auto& v : fields) MarkValue(v, gray);
}
void Instance::ReleaseChildren() {
  std::vector<Value> a;
  a.swap(fields);
}

WeakRef::~WeakRef() {
  // Without this, the target's destructor would write into a freed weak reference.
  if (target) target->weak = nullptr;
}

// ---- cycle collection ----

SQInteger CollectGarbage(SharedState* ss) {
  // Example: A and B hold only each other, so each has refs 1, gcRefs drops to 0 and both are
  // garbage. If a VM stack also holds A, its gcRefs stays 1; A becomes a root and marks B. While
  // closing, no roots are taken, so all tracked objects count as garbage.
  std::vector<Obj*> gray;
  for (Obj* o = ss->gcList.gcNext; o; o = o->gcNext) o->marked = false;
  if (!ss->closing) {
    // Anything referenced from outside the tracked objects (the VM stacks, the
    // shared state, the host, values held by running natives) is a root: count
    // the references between tracked objects and keep the rest.
    for (Obj* o = ss->gcList.gcNext; o; o = o->gcNext) o->gcRefs = o->refs;
    std::vector<Obj*> children;
    for (Obj* o = ss->gcList.gcNext; o; o = o->gcNext) {
      children.clear();
      o->Mark(children);
      for (Obj* c : children) {
        c->gcRefs--;
        // Mark skips marked objects, so the flag is reset to let the next holder report the same
        // child.
        c->marked = false;
      }
    }
    for (Obj* o = ss->gcList.gcNext; o; o = o->gcNext)
      if (o->gcRefs > 0 && !o->marked) {
        o->marked = true;
        gray.push_back(o);
      }
    MarkValue(ss->root, gray);
    MarkValue(ss->consts, gray);
    for (auto& d : ss->delegates) MarkValue(d, gray);
    if (ss->mainVm) ss->mainVm->Mark(gray);
    while (!gray.empty()) {
      Obj* o = gray.back();
      gray.pop_back();
      o->Mark(gray);
    }
  }
  std::vector<Obj*> garbage;
  for (Obj* o = ss->gcList.gcNext; o; o = o->gcNext)
    if (!o->marked) garbage.push_back(o);
  // Pin everything first so that clearing one object cannot free another.
  for (Obj* o : garbage) o->refs++;
  for (Obj* o : garbage) o->ReleaseChildren();
  for (Obj* o : garbage) ReleaseObj(o);
  return static_cast<SQInteger>(garbage.size());
}

}  // namespace sqimpl
