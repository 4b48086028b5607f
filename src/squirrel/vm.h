// The virtual machine: the state shared by a VM and its threads, the call
// frames, and the operations the interpreter, the library and the API share.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "squirrel/object.h"

namespace sqimpl {

Value NewString(SharedState* ss, const char* s, size_t len);
inline Value NewString(SharedState* ss, std::string_view s) { return NewString(ss, s.data(), s.size()); }


enum DelegateKind { DD_TABLE, DD_ARRAY, DD_STRING, DD_NUMBER, DD_CLOSURE, DD_GENERATOR, DD_THREAD, DD_CLASS,
                    DD_INSTANCE, DD_WEAKREF, DD_COUNT };

struct SharedState {
  std::vector<String*> strings;  // open hash of interned strings, chained through String::chain
  size_t stringCount = 0;
  Obj gcList{OT_NULL};  // sentinel of the tracked objects
  Value root;
  Value consts;
  Value metaNames[MT_COUNT];
  Value constructorName;
  Value delegates[DD_COUNT];
  SQPRINTFUNCTION print = nullptr;
  SQCOMPILERERROR compilerHandler = nullptr;
  SQVM* mainVm = nullptr;
  bool debugInfo = false;
  SQInteger nativeDepth = 0;  // C-level nesting of calls, shared by all threads
  // Work bound set by the host: backward jumps and script calls taken since
  // the limit was set, by all threads together, plus one step for each KiB
  // of new strings and array slots, so that memory is bounded as well.
  // Node arrays of freed and grown tables, all nodes empty, kept for the next
  // table that grows to their size: a script that builds big tables again and
  // again then reuses memory it already touched.
  std::vector<std::vector<Table::Node>> spareNodes;
  size_t spareNodeBytes = 0;
  // Item buffers of freed and grown arrays, empty, kept the same way.
  std::vector<std::vector<Value>> spareItems;
  size_t spareItemBytes = 0;
  uint64_t layoutStamps = 0;  // last stamp handed to a table for lookup caches
  uint64_t steps = 0;
  uint64_t stepLimit = UINT64_MAX;
  bool closing = false;
};

template <class T>
T* NewObj(SharedState* ss) {
  T* o = new T();
  o->ss = ss;
  constexpr bool kTracked = !std::is_same_v<T, String> && !std::is_same_v<T, WeakRef> && !std::is_same_v<T, FuncProto>;
  if (kTracked) {
    o->tracked = true;
    o->gcPrev = &ss->gcList;
    o->gcNext = ss->gcList.gcNext;
    if (o->gcNext) o->gcNext->gcPrev = o;
    ss->gcList.gcNext = o;
  }
  return o;
}

struct CallInfo {
  Obj* func;  // Closure or NativeClosure (kept alive by the callee slot or the generator)
  const uint32_t* ip;
  SQInteger base;  // absolute index of 'this'
  SQInteger vargsBase;
  SQInteger nvargs;
  SQInteger nativeTraps;  // trap count at entry, for natives
  Generator* gen;  // generator whose body runs in this frame
  bool native;
  bool ctor;  // a class call: the result is the instance
  bool entry;  // first frame of an Execute activation
  // A script frame that is no constructor call, entry frame or generator
  // body, with no variable arguments and no trap of its own: its return takes
  // the quick path. False is always safe.
  bool plain;
};

// The call frames: a stack whose push and pop stay inline in the interpreter
// (the records hold no owning members, so popping only moves the end). Slot 0
// is an empty record that back() gives when there is no frame, so that the API's
// frame base needs no test.
class FrameStack {
 public:
  FrameStack() : buf_(1) { Sync(0); }
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;
  size_t size() const { return n_; }
  size_t capacity() const { return buf_.size() - 1; }
  bool empty() const { return n_ == 0; }
  CallInfo& back() { return *back_; }
  const CallInfo& back() const { return *back_; }
  CallInfo& operator[](size_t i) { return slot0_[i + 1]; }
  const CallInfo& operator[](size_t i) const { return slot0_[i + 1]; }
  CallInfo* begin() { return slot0_ + 1; }
  CallInfo* end() { return back_ + 1; }
  void reserve(size_t c) {
    if (c + 1 > buf_.size()) {
      size_t n = size();
      buf_.resize(c + 1);
      Sync(n);
    }
  }
  // A record on top whose every field the caller sets (PushFrame in vm.cpp).
  __attribute__((always_inline)) CallInfo& push_uninitialized() {
    if (__builtin_expect(back_ + 1 == last_, 0)) Grow();
    ++n_;
    return *++back_;
  }
  void pop_back() {
    --back_;
    --n_;
  }
  void clear() {
    back_ = slot0_;
    n_ = 0;
  }

 private:
  // The top record is kept as a pointer, so that back() is one load.
  void Sync(size_t n) {
    n_ = n;
    slot0_ = buf_.data();
    back_ = slot0_ + n;
    last_ = slot0_ + buf_.size();
  }
  __attribute__((noinline)) void Grow() {
    size_t n = size();
    buf_.resize(buf_.size() * 2 + 16);
    Sync(n);
  }
  std::vector<CallInfo> buf_;
  CallInfo* slot0_ = nullptr;
  CallInfo* back_ = nullptr;
  CallInfo* last_ = nullptr;
  size_t n_ = 0;
};

// The value stack: a vector whose address and size are kept in plain fields,
// so that the interpreter's bounds checks read one field.
class ValueStack {
 public:
  Value& operator[](size_t i) { return data_[i]; }
  const Value& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return size_; }
  Value* data() { return data_; }
  void resize(size_t n) {
    v_.resize(n);
    data_ = v_.data();
    size_ = v_.size();
  }
  void swap(ValueStack& o) {
    v_.swap(o.v_);
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
  }

 private:
  std::vector<Value> v_;
  Value* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace sqimpl

struct SQVM : sqimpl::Obj {
  using Value = sqimpl::Value;
  explicit SQVM(sqimpl::SharedState* s);
  ~SQVM() override;
  void Mark(std::vector<sqimpl::Obj*>& gray) override;
  void ReleaseChildren() override;

  sqimpl::ValueStack stack;
  SQInteger top = 0;
  sqimpl::FrameStack frames;
  std::vector<sqimpl::TrapInfo> traps;
  std::vector<Value> vargs;
  Value lastError;
  Value errorHandler;
  Value debugHook;
  Value thisRoot;  // root table seen by this VM
  bool suspended = false;
  bool canSuspend = false;  // the running native was called directly by a resumable loop
  bool suspendRequested = false;
  bool pendingThrow = false;  // raise lastError when the loop resumes
  bool notifyAll = false;
  SQInteger suspendSlot = 0;  // where the suspended native call's result goes
  SQInteger suspendEntryDepth = 0;
  bool suspendRaise = false;
  Value suspendValue;
  bool isThread = false;
  bool errorHandlerRan = false;
  bool inHook = false;  // the debug hook does not see its own lines
  SQUserPointer foreignPtr = nullptr;

  // Stack helpers.
  __attribute__((always_inline)) void Reserve(SQInteger n) {
    if (__builtin_expect(top + n > static_cast<SQInteger>(stack.size()), 0)) Grow(n);
  }
  __attribute__((noinline)) void Grow(SQInteger n) { stack.resize(static_cast<size_t>((top + n) * 2 + 16)); }
  // The growing path stays out of line so that pushes inline small; the value
  // is copied first because it may live in the stack that is about to move.
  __attribute__((noinline)) void PushGrow(Value v) {
    Reserve(1);
    stack[top++] = std::move(v);
  }
  // Slots at and above top never hold a reference (every pop releases what it
  // drops; a stale scalar may stay), so a push writes its slot without
  // releasing the old content.
  __attribute__((always_inline)) void Push(const Value& v) {
    if (__builtin_expect(top >= static_cast<SQInteger>(stack.size()), 0)) return PushGrow(Value(v));
    stack[top++].OverwriteDead(v);
  }
  __attribute__((always_inline)) void Push(Value&& v) {
    if (__builtin_expect(top >= static_cast<SQInteger>(stack.size()), 0)) return PushGrow(std::move(v));
    stack[top++].OverwriteDead(std::move(v));
  }
  // Freeing a value never runs code that touches this stack, so its address
  // holds for the whole loop.
  __attribute__((always_inline)) void Pop(SQInteger n = 1) {
    if (n > top) n = top;
    Value* p = stack.data();
    SQInteger t = top - n;
    for (SQInteger i = top; i > t;) p[--i].Drop();
    top = t;
  }
  void SetTop(SQInteger t) {
    if (t < top) {
      Pop(top - t);
    } else {
      Reserve(t - top);
      // Slots above the top may hold stale scalars: the new ones read as null.
      Value* p = stack.data();
      for (SQInteger i = top; i < t; ++i) p[i].OverwriteDead(Value());
      top = t;
    }
  }
  SQInteger FrameBase() const { return frames.back().base; }  // 0 without a frame
  // API index (1-based from the frame base, negative from the top); a slot
  // outside the frame reads as a null.
  Value& At(SQInteger idx) {
    // Unsigned, so that one comparison rejects both ends.
    uint32_t abs = (idx > 0 ? static_cast<uint32_t>(FrameBase()) - 1u : static_cast<uint32_t>(top)) +
                   static_cast<uint32_t>(idx);
    if (__builtin_expect(idx != 0 && abs < static_cast<uint32_t>(top), 1)) return stack[abs];
    return AtInvalid();
  }
  sqimpl::SharedState* S() const { return ss; }

  // Errors.
  bool Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  bool ErrorValue(const Value& v) {
    lastError = v;
    return false;
  }
  std::string KeyText(const Value& k);

  // Calls: the function at stack[funcIdx], this and arguments above it (nargs
  // includes this). On return stack[funcIdx] holds the result and top = funcIdx+1.
  enum CallOutcome { kCallOk, kCallError, kCallSuspended };
  CallOutcome CallStack(SQInteger funcIdx, SQInteger nargs, bool resumable, bool raiseError);
  // Convenience: calls f with this and args; the result goes to *result.
  bool CallValue(const Value& f, const Value& thisv, const Value* args, int nargs, Value* result,
                 bool raiseError = false);
  CallOutcome Resume(bool raiseError);  // continues a suspended VM

  // Object operations shared by the interpreter and the library.
  enum GetResult { kGetFound, kGetMissing, kGetError };
  GetResult Get(const Value& obj, const Value& key, Value* out, bool useDelegates = true);
  bool Set(const Value& obj, const Value& key, const Value& val, bool* handled = nullptr);
  bool NewSlot(const Value& obj, const Value& key, const Value& val, bool isStatic);
  bool DeleteSlot(const Value& obj, const Value& key, Value* out);
  bool ToString(const Value& v, Value* out);
  std::string ToStdString(const Value& v);  // tostring text without metamethods
  bool Arith(int op, const Value& a, const Value& b, Value* out);
  bool Compare(const Value& a, const Value& b, int* result);
  bool Clone(const Value& v, Value* out);
  bool TypeOf(const Value& v, Value* out);
  bool GetMeta(const Value& obj, sqimpl::MetaMethod m, Value* out);
  bool StringFromMeta(const Value& v, sqimpl::MetaMethod m, Value* out, bool* found);
  bool CallMeta(const Value& mm, const Value& self, const Value* args, int nargs, Value* result);
  bool CreateClass(const Value& base, const Value& attrs, Value* out);
  bool ResumeGenerator(sqimpl::Generator* g, Value* out);
  bool NextIteration(const Value& container, Value& iter, Value& key, Value& val, bool* done);
  bool Instanceof(const Value& a, const Value& b, bool* result);
  bool CallError(const Value& err);  // runs the runtime error handler
  // Counts one step of the host's work bound; false, with the error set, once
  // the bound is passed (and on every step after that, so a catch cannot loop).
  __attribute__((always_inline)) bool Step() {
    if (__builtin_expect(++ss->steps <= ss->stepLimit, 1)) return true;
    return Error("step limit exceeded");
  }
  // Counts the steps that a large allocation is worth before it is made.
  bool Charge(uint64_t steps) {
    ss->steps += steps;
    if (ss->steps <= ss->stepLimit) return true;
    return Error("step limit exceeded");
  }
  std::string CompileErrorText;

 private:
  friend struct SQVMAccess;
  bool StartCall(SQInteger funcIdx, SQInteger nargs, bool* pushedFrame);
  bool CallNative(SQInteger funcIdx, SQInteger nargs, bool fromLoop, bool* suspendedOut);
  bool CheckNativeArgs(sqimpl::NativeClosure* nc, SQInteger funcIdx, SQInteger nargs);
  bool FinishNative(SQInteger funcIdx, SQInteger ret, bool* suspendedOut);
  CallOutcome Execute(SQInteger entryDepth, bool resumable, bool raiseError);
  bool ReturnFromFrame(Value&& result, SQInteger entryDepth, bool* finished);
  sqimpl::SharedState* ssRef() const { return ss; }
  Value& AtInvalid();
};

namespace sqimpl {
SQVM* NewThread(SharedState* ss);
bool IsCallable(const Value& v);
void RegisterBaseLibrary(SQVM* v);
void CreateDefaultDelegates(SQVM* v);
SQInteger CollectGarbage(SharedState* ss);
// Compiles source text into a main closure; on failure sets *err, *line, *column.
bool Compile(SQVM* v, const char* src, size_t size, const char* sourceName, Value* out, std::string* err,
             SQInteger* line, SQInteger* column);
std::string FormatFloat(SQFloat f);
}  // namespace sqimpl

inline SQVM* sqimpl::Value::Thread() const { return reinterpret_cast<SQVM*>(u.o); }
