// Work handed to threads, the interval timer and start-up lists: a heap object
// that calls a bound function, owned through a reference-counted handle that
// deletes it with the last reference. Producers create the object with new and
// never delete it themselves once handed over.
//
// Handles carry no lock: copy and release them only under the lock of the
// structure that holds them.
#pragma once

#include <functional>
#include <utility>

namespace VeskGameSDK4th::Base {

class function_callback {
 public:
  virtual void Invoke() = 0;
  virtual ~function_callback() = default;
  // Rebinds the object a member callback calls; free-function callbacks have no
  // object and report the attempt.
  virtual void inner_bind(void* object);
};

class function_callback_v {};

// A member function of T without arguments or result, on a bound object.
template <class T>
class function_callback_vm0 : public function_callback_v, public function_callback {
 public:
  using Method = void (T::*)();
  function_callback_vm0(T* object, Method method) : m_object(object), m_method(method) {}
  void Invoke() override {
    if (m_object != nullptr && m_method != nullptr) (m_object->*m_method)();
  }
  void inner_bind(void* object) override { m_object = static_cast<T*>(object); }
  T* GetObject() const { return m_object; }

 private:
  T* m_object;
  Method m_method;
};

// A free function without arguments or result.
class function_callback_vf0 : public function_callback_v, public function_callback {
 public:
  explicit function_callback_vf0(void (*function)()) : m_function(function) {}
  void Invoke() override {
    if (m_function != nullptr) m_function();
  }

 private:
  void (*m_function)();
};

// Any callable without arguments (a lambda with its captures); like a free
// function it has no object to rebind.
class function_callback_fn : public function_callback_v, public function_callback {
 public:
  explicit function_callback_fn(std::function<void()> function) : m_function(std::move(function)) {}
  void Invoke() override {
    if (m_function) m_function();
  }

 private:
  std::function<void()> m_function;
};

template <class T>
function_callback* make_function_callback(T* object, void (T::*method)()) {
  return new function_callback_vm0<T>(object, method);
}
inline function_callback* make_function_callback(std::function<void()> function) {
  return new function_callback_fn(std::move(function));
}

template <class R>
class function_callback_obj;

// The shared owner handle of one callback object.
template <>
class function_callback_obj<void> {
 public:
  class ref_object {
   public:
    virtual ~ref_object() { delete target; }
    function_callback* target = nullptr;
    int references = 1;
  };

  function_callback_obj() = default;
  // Takes ownership of the callback object (null gives a handle holding nothing).
  explicit function_callback_obj(function_callback* callback) : m_ref(new ref_object) { bind(callback); }
  function_callback_obj(const function_callback_obj& other) : m_ref(other.m_ref) {
    if (m_ref != nullptr) ++m_ref->references;
  }
  function_callback_obj& operator=(const function_callback_obj& other) {
    if (other.m_ref != m_ref) {
      if (other.m_ref != nullptr) ++other.m_ref->references;
      release();
      m_ref = other.m_ref;
    }
    return *this;
  }
  ~function_callback_obj() { release(); }

  // Deletes the callback object held so far and takes ownership of the new one;
  // every copy of this handle sees the change.
  void bind(function_callback* callback) {
    if (m_ref == nullptr) m_ref = new ref_object;
    if (m_ref->target == callback) return;
    delete m_ref->target;
    m_ref->target = callback;
  }

  void release() {
    ref_object* ref = m_ref;
    m_ref = nullptr;
    if (ref != nullptr) unref(ref);
  }

  function_callback* get() const { return m_ref != nullptr ? m_ref->target : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  void Invoke() const {
    if (function_callback* target = get()) target->Invoke();
  }
  int use_count() const { return m_ref != nullptr ? m_ref->references : 0; }

 private:
  // Out of line: drops one reference and deletes the shared object with the last.
  static void unref(ref_object* ref);

  ref_object* m_ref = nullptr;
};

}  // namespace VeskGameSDK4th::Base
