// COM initialisation counted per thread: calls nest freely, and only a thread's
// outermost pair reaches CoInitialize and CoUninitialize.
#pragma once

namespace VeskGameSDK4th::Base {

bool InitializeCom();
void UninitializeCom();

}  // namespace VeskGameSDK4th::Base
