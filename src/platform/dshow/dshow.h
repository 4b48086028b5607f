// The movie filter graph the engine is written against: a graph builder that
// opens a movie file, connects its video stream to the program's own video
// renderer (see base_video_renderer.h) and plays it, with its sound through
// the process mixer. Behind it the FFmpeg libraries read and decode; see
// dshow_hooks.h for the test controls.
#pragma once

#include <string>

#include "platform/gdi/dib_section.h"
#include "platform/win32/com.h"
#include "platform/win32/types.h"

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// Seconds as a double, and 100-nanosecond units.
using REFTIME = double;
using REFERENCE_TIME = LONGLONG;
using OAFilterState = LONG;

enum FILTER_STATE : LONG { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Results.
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256u);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr HRESULT VFW_E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

extern const GUID IID_IUnknown;
extern const GUID CLSID_FilterGraph;
extern const GUID IID_IGraphBuilder;
extern const GUID IID_IMediaControl;
extern const GUID IID_IMediaPosition;
extern const GUID IID_IMediaEvent;
extern const GUID IID_IBasicAudio;
extern const GUID IID_IBaseFilter;
extern const GUID IID_IPin;
extern const GUID IID_IMediaSample;
// Media types: the major type "vids" as a four-character-code GUID, 24-bit
// RGB frames, and a VIDEOINFOHEADER format block.
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_WaveFormatEx;
extern const GUID GUID_NULL;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

class IPin : public IUnknown {};

class IBaseFilter : public IUnknown {
 public:
  // The pin with that id ("Output" of a source, "In" of a renderer), with a
  // reference for the caller; VFW_E_NOT_FOUND otherwise.
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
};

class IMediaSample : public IUnknown {
 public:
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  virtual LONG GetActualDataLength() = 0;
  // Start and end of the frame on the movie's time line.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
};

class IGraphBuilder : public IUnknown {
 public:
  // The graph keeps a reference to every filter added.
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  // Opens the file (a plain file only) and adds its source filter, which has
  // one pin, "Output".
  virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
  // Connects a source's output to the video renderer already in the graph.
  virtual HRESULT Render(IPin* output) = 0;
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

class IMediaControl : public IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
};

class IMediaPosition : public IUnknown {
 public:
  virtual HRESULT get_Duration(REFTIME* length) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
  virtual HRESULT get_StopTime(REFTIME* time) = 0;
  virtual HRESULT put_StopTime(REFTIME time) = 0;
};

// Queried by the owner; the end of a movie is read from the position.
class IMediaEvent : public IUnknown {};

class IBasicAudio : public IUnknown {
 public:
  // Hundredths of a decibel, -10000 to 0; E_NOTIMPL when the movie has no sound.
  virtual HRESULT put_Volume(long volume) = 0;
  virtual HRESULT get_Volume(long* volume) = 0;
  // -10000 (left only) to 10000 (right only).
  virtual HRESULT put_Balance(long balance) = 0;
  virtual HRESULT get_Balance(long* balance) = 0;
};

namespace platform::dshow {

// The object CoCreateInstance hands out for CLSID_FilterGraph.
HRESULT CreateFilterGraph(const GUID& iid, void** out);

// Why the last failed graph call of the calling thread failed, for the
// caller's trace ("" when none).
std::string LastErrorText();

// UTF-8 and UTF-16 at the edge to the graph's wide-character names; invalid
// sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace platform::dshow
