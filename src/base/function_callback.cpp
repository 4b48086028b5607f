/*
 * Reports refused rebinds and, with the last reference, deletes the shared object and thereby its
 * callback.
 */
#include "base/function_callback.h"

#include "base/debug_trace.h"

namespace VeskGameSDK4th::Base {

void function_callback::inner_bind(void*) {
  DebugTrace("function_callback::inner_bind() グローバルな関数に対してbindは行えない");
}

void function_callback_obj<void>::unref(ref_object* ref) {
  if (--ref->references <= 0) delete ref;
}

}  // namespace VeskGameSDK4th::Base
