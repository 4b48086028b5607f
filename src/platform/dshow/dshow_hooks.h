// Test controls of the movie graph. The graph's clock is the play position of
// its sound in the process mixer when the movie has sound (so the manual pump
// drives it), else timeGetTime (so the manual clock drives it).
#pragma once

#include <functional>

#include "platform/dshow/dshow.h"

namespace platform::dshow {

// `graph` is any interface of a graph (IGraphBuilder, IMediaControl,
// IMediaPosition, ...). Frames handed to the renderer so far.
int DeliveredFrames(IUnknown* graph);
// Waits until the streaming thread has delivered every frame due at the
// graph's clock as it reads now, and topped up its sound; returns at once
// when the graph is not running. False when the thread did not get there
// within `timeoutMs` of real time (a test failure, not a pace).
bool WaitForDueFrames(IUnknown* graph, int timeoutMs = 10000);
// The graph's clock in seconds (the movie's time line).
double ClockSeconds(IUnknown* graph);

// Lets a test change the media type the graph offers the renderer in Render
// (null restores the plain offer).
void SetOfferedTypeHook(std::function<void(AM_MEDIA_TYPE*)> hook);

}  // namespace platform::dshow
