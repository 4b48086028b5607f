// The filter graph: a source filter over one movie file, the program's video
// renderer, and one streaming thread that decodes, keeps the sound topped up
// in a looping mixer buffer and hands each frame to the renderer when the
// clock reaches it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dshow/base_video_renderer.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_hooks.h"
#include "platform/dshow/ffmpeg_api.h"
#include "platform/dshow/movie_source.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/time.h"

namespace platform::dshow {
namespace {

using detail::Ff;
using detail::MovieSource;

constexpr int kRate = 44100;
// Two channels of 16-bit samples: 2 * 2 bytes.
constexpr DWORD kBytesPerFrame = 4;
// The looping sound buffer holds two seconds; the thread keeps half a second
// written ahead of the play position.
constexpr DWORD kBufferFrames = 2 * kRate;
constexpr std::uint64_t kAheadFrames = kRate / 2;
// A frame counts as due this close to its time (the clocks count in
// milliseconds or sample frames, frame times in stream units).
constexpr double kDueSlack = 1e-6;
// Silence put before a sound track that starts late, at most.
constexpr double kMaxLeadIn = 10.0;

// Kept per thread, so a failure on one thread does not overwrite the text another thread is about
// to read.
thread_local std::string t_error;

// Hands hr back unchanged, so that a method can record the text and return in one statement.
HRESULT Fail(HRESULT hr, std::string text) {
  t_error = std::move(text);
  return hr;
}

// Allocated and never deleted, so that it stays usable while static objects are destroyed at
// program exit.
std::mutex& HookLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
// Read and replaced only with HookLock held.
std::function<void(AM_MEDIA_TYPE*)>& OfferHook() {
  static auto* hook = new std::function<void(AM_MEDIA_TYPE*)>;
  return *hook;
}

class SourceFilter;

// A member of its filter with no count of its own: references to the pin are counted on the
// filter, so a held pin keeps the filter alive.
class SourcePin : public IPin {
 public:
  explicit SourcePin(SourceFilter* owner) : owner_(owner) {}
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  SourceFilter* Owner() const { return owner_; }

 private:
  SourceFilter* owner_;
};

// Holds the opened file until the graph renders it.
class SourceFilter : public IBaseFilter {
 public:
  explicit SourceFilter(std::unique_ptr<MovieSource> source) : source_(std::move(source)) {}

  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IBaseFilter) {
      *out = static_cast<IBaseFilter*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++ref_; }
  ULONG Release() override {
    const ULONG left = --ref_;
    if (left == 0) delete this;
    return left;
  }
  // The reference added here belongs to the returned pin; the caller gives it back through the
  // pin's Release, which lowers the filter's count.
  HRESULT FindPin(LPCWSTR id, IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    if (id == nullptr || std::u16string(id) != u"Output") return VFW_E_NOT_FOUND;
    *pin = &pin_;
    AddRef();
    return S_OK;
  }
  // Leaves source_ null, after which HasSource is false and Render refuses the pin.
  std::unique_ptr<MovieSource> TakeSource() { return std::move(source_); }
  bool HasSource() const { return source_ != nullptr; }

 private:
  // Private, so that deletion goes through Release. The count starts at 1 for the creator.
  ~SourceFilter() override = default;

  std::atomic<ULONG> ref_{1};
  std::unique_ptr<MovieSource> source_;
  SourcePin pin_{this};
};

HRESULT SourcePin::QueryInterface(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}
ULONG SourcePin::AddRef() { return owner_->AddRef(); }
ULONG SourcePin::Release() { return owner_->Release(); }

// The converted frame handed to the renderer; lives in the graph.
class Sample : public IMediaSample {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IMediaSample) {
      *out = static_cast<IMediaSample*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Fixed numbers, as nothing is counted: the sample is a member of the graph, and a pointer to it
  // is valid only as long as the graph lives.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    if (buffer == nullptr) return E_POINTER;
    *buffer = bytes.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(bytes.size()); }
  LONG GetActualDataLength() override { return static_cast<LONG>(bytes.size()); }
  // Seconds become units of 100 nanoseconds: 1.5 s gives 15000000.
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
    if (start == nullptr || end == nullptr) return E_POINTER;
    *start = std::llround(start_seconds * 1e7);
    *end = std::llround(end_seconds * 1e7);
    return S_OK;
  }

  std::vector<BYTE> bytes;
  double start_seconds = 0.0;
  double end_seconds = 0.0;
};

// Callers build and control the graph from their own threads, while one streaming thread runs
// ThreadMain. The two sides meet under lock_, which is released during Step so that decoding and
// rendering do not block a caller. All interfaces share the one reference count.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaPosition,
                          public IMediaEvent,
                          public IBasicAudio {
 public:
  FilterGraph() = default;

  // ---- IUnknown ----
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the IGraphBuilder base, so that repeated queries give the same
    // pointer.
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
      *out = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
      *out = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaPosition)
      *out = static_cast<IMediaPosition*>(this);
    else if (iid == IID_IMediaEvent)
      *out = static_cast<IMediaEvent*>(this);
    else if (iid == IID_IBasicAudio)
      *out = static_cast<IBasicAudio*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++ref_; }
  // The last release joins the streaming thread, so it blocks until the current pass has ended and
  // must not be made from that thread, for example inside DoRenderSample.
  ULONG Release() override {
    const ULONG left = --ref_;
    if (left == 0) delete this;
    return left;
  }

  // ---- IGraphBuilder ----
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (filter == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& f : filters_)
      if (f.filter == filter) return Fail(VFW_E_WRONG_STATE, "filter already in the graph");
    // The graph's own reference, given back in the destructor.
    filter->AddRef();
    filters_.push_back({filter, name ? std::u16string(name) : std::u16string()});
    return S_OK;
  }

  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override {
    if (file == nullptr || filter == nullptr) return E_POINTER;
    *filter = nullptr;
    auto source = std::make_unique<MovieSource>();
    std::string error;
    const std::string path = Utf16ToUtf8(file);
    if (!source->Open(path, &error)) {
      // The result code hangs on how the error text from Open begins: changing that wording there
      // changes what callers get here.
      const bool missing = error.rfind("not a plain file", 0) == 0;
      return Fail(missing ? VFW_E_FILE_NOT_FOUND : VFW_E_UNKNOWN_FILE_TYPE, error);
    }
    auto* added = new SourceFilter(std::move(source));
    // On success the filter has two references, the list's and the creation one; on failure only
    // the creation one, so the Release below deletes it.
    const HRESULT hr = AddFilter(added, name);
    if (FAILED(hr)) {
      added->Release();
      return hr;
    }
    *filter = added;  // the creation reference goes to the caller
    return S_OK;
  }

  // Connects the source to the renderer in three stages: checks under the lock, opening and type
  // negotiation without it, and publishing the result under it again. Once that has succeeded, a
  // graph takes no second source.
  HRESULT Render(IPin* output) override {
    auto* pin = dynamic_cast<SourcePin*>(output);
    if (pin == nullptr) return Fail(VFW_E_CANNOT_RENDER, "not the output pin of a movie source");
    CBaseVideoRenderer* renderer = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      bool known = false;
      for (const auto& f : filters_) {
        if (f.filter == pin->Owner()) known = true;
        // With several renderers in the graph the first one added is used.
        if (renderer == nullptr) renderer = dynamic_cast<CBaseVideoRenderer*>(f.filter);
      }
      if (!known) return Fail(VFW_E_NOT_FOUND, "the source is not in this graph");
      if (source_ || thread_.joinable()) return Fail(VFW_E_WRONG_STATE, "the graph is already connected");
    }
    if (renderer == nullptr) return Fail(VFW_E_CANNOT_RENDER, "no video renderer in the graph");
    if (!pin->Owner()->HasSource()) return Fail(VFW_E_WRONG_STATE, "the source is already rendered");
    // From here the file belongs to this call. If a later step fails it is closed on return, and
    // the filter cannot be rendered again.
    std::unique_ptr<MovieSource> source = pin->Owner()->TakeSource();
    std::string error;
    if (!source->OpenVideo(&error)) return Fail(VFW_E_CANNOT_RENDER, error);

    const int width = source->Width();
    const int height = source->Height();
    const int pitch = source->Pitch();
    VIDEOINFOHEADER info{};
    info.rcSource = {0, 0, width, height};
    info.rcTarget = info.rcSource;
    // In units of 100 nanoseconds: 25 frames a second, 0.04 s each, give 400000.
    info.AvgTimePerFrame = std::llround(source->FrameDuration() * 1e7);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // positive: bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(pitch) * static_cast<DWORD>(height);
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    type.cbFormat = sizeof(info);
    // Points at the local header, so the pointer is good only until Render returns.
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    {
      std::lock_guard<std::mutex> guard(HookLock());
      // The hook gets the type before the renderer does, and what it changes is what the renderer
      // is asked to accept. It runs with HookLock held, so it must not call SetOfferedTypeHook.
      if (OfferHook()) OfferHook()(&type);
    }
    if (FAILED(renderer->CheckMediaType(&type)))
      return Fail(VFW_E_TYPE_NOT_ACCEPTED, "the renderer refuses 24-bit RGB frames");
    const HRESULT set = renderer->SetMediaType(&type);
    if (FAILED(set)) return Fail(set, "the renderer refuses the media type");
    renderer->SetConnected(true);

    // Sized once here; afterwards the streaming thread converts into the same bytes, so pitch and
    // height must match what Convert writes.
    sample_.bytes.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), 0);
    OpenSound(source.get());
    std::lock_guard<std::mutex> guard(lock_);
    renderer_ = renderer;
    duration_ = source->Duration();
    // Set last: Run refuses to start the streaming thread while source_ is null, so the thread
    // finds the sample, the sound and the renderer ready.
    source_ = std::move(source);
    return S_OK;
  }

  // The renderer has to be in the graph already, since Render looks for it there. The source
  // filter stays in the graph through the list's reference, also when Render fails.
  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
    IBaseFilter* source = nullptr;
    HRESULT hr = AddSourceFilter(file, u"Source", &source);
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    hr = source->FindPin(u"Output", &pin);
    if (SUCCEEDED(hr)) {
      hr = Render(pin);
      pin->Release();
    }
    source->Release();
    return hr;
  }

  // ---- IMediaControl ----
  HRESULT Run() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!source_) return Fail(VFW_E_NOT_CONNECTED, "nothing is connected");
    // A second Run must not reset run_started_, or the time since the first would be lost from the
    // clock.
    if (state_ == State_Running) return S_OK;
    state_ = State_Running;
    run_started_ = timeGetTime();
    // Started by the first Run and kept through Pause and Stop; later runs only wake it. The
    // thread also starts the sound, after it has written some.
    if (!thread_.joinable()) thread_ = std::thread([this] { ThreadMain(); });
    wake_.notify_all();
    return S_OK;
  }
  // Pause and Stop differ only in the state they report. Neither rewinds, so the next Run goes on
  // from where the clock stood.
  HRESULT Pause() override { return Halt(State_Paused); }
  HRESULT Stop() override { return Halt(State_Stopped); }
  HRESULT GetState(LONG, OAFilterState* state) override {
    if (state == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *state = state_;
    return S_OK;
  }

  // ---- IMediaPosition ----
  HRESULT get_Duration(REFTIME* length) override {
    if (length == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!source_) return VFW_E_NOT_CONNECTED;
    *length = duration_;
    return S_OK;
  }
  HRESULT get_CurrentPosition(REFTIME* time) override {
    if (time == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!source_) return VFW_E_NOT_CONNECTED;
    *time = ClockLocked();
    return S_OK;
  }
  HRESULT get_StopTime(REFTIME* time) override {
    if (time == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!source_) return VFW_E_NOT_CONNECTED;
    *time = stop_time_ >= 0.0 ? stop_time_ : duration_;
    return S_OK;
  }
  HRESULT put_StopTime(REFTIME time) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!source_) return VFW_E_NOT_CONNECTED;
    // Written as a negation so that NaN is refused too.
    if (!(time >= 0.0)) return E_INVALIDARG;
    stop_time_ = time;
    wake_.notify_all();
    return S_OK;
  }

  // ---- IBasicAudio ----
  HRESULT put_Volume(long volume) override {
    // The limits are the sound buffer's own, so the value is passed on without conversion. A movie
    // without sound answers E_NOTIMPL.
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (buffer_ == nullptr) return E_NOTIMPL;
    volume_ = volume;
    return buffer_->SetVolume(static_cast<LONG>(volume));
  }
  HRESULT get_Volume(long* volume) override {
    if (volume == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (buffer_ == nullptr) return E_NOTIMPL;
    *volume = volume_;
    return S_OK;
  }
  HRESULT put_Balance(long balance) override {
    if (balance < DSBPAN_LEFT || balance > DSBPAN_RIGHT) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(lock_);
    if (buffer_ == nullptr) return E_NOTIMPL;
    balance_ = balance;
    return buffer_->SetPan(static_cast<LONG>(balance));
  }
  HRESULT get_Balance(long* balance) override {
    if (balance == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (buffer_ == nullptr) return E_NOTIMPL;
    *balance = balance_;
    return S_OK;
  }

  // ---- Test controls ----
  int Delivered() const { return delivered_.load(); }

  // Waits until a pass that began after this call has finished, or the graph is halted with its
  // thread parked. Gives false on timeout, and true at once when no thread was ever started.
  bool WaitForDue(int timeoutMs) {
    std::unique_lock<std::mutex> lk(lock_);
    if (!thread_.joinable()) return true;
    // A pass already under way read its clock earlier and does not count: with pass 7 running,
    // seen is 7 and the wait ends when pass 8 completes.
    const std::uint64_t seen = started_;
    // A notification alone would be lost while the thread is inside Step; the flag makes it skip
    // its next sleep.
    kick_ = true;
    wake_.notify_all();
    return progress_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
      return completed_ > seen || (state_ != State_Running && parked_);
    });
  }

  double Clock() {
    std::lock_guard<std::mutex> guard(lock_);
    return ClockLocked();
  }

 private:
  struct Entry {
    IBaseFilter* filter;
    std::u16string name;
  };

  ~FilterGraph() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Set under the lock, so the thread either sees it in its loop condition or is already
      // waiting and gets the notification.
      quit_ = true;
      wake_.notify_all();
    }
    // Must come before the rest: the thread uses the buffer, the renderer, the source and both
    // frames without the lock.
    if (thread_.joinable()) thread_.join();
    if (buffer_) {
      buffer_->Stop();
      buffer_->Release();
    }
    if (sound_) sound_->Release();
    // renderer_ holds no reference of its own, so this has to precede the loop that releases the
    // filters.
    if (renderer_) renderer_->SetConnected(false);
    source_.reset();
    // Made by the playing thread, which runs only with a source open.
    if (due_ != nullptr) Ff().av_frame_free(&due_);
    if (next_ != nullptr) Ff().av_frame_free(&next_);
    for (auto& f : filters_) f.filter->Release();
  }

  // The movie's sound, when it has one that decodes and the mixer takes a
  // buffer; otherwise the movie plays silent on timeGetTime.
  void OpenSound(MovieSource* source) {
    if (!source->OpenAudio()) return;
    IDirectSound* sound = nullptr;
    if (FAILED(platform::dsound::CreateDirectSound(&sound))) return;
    if (FAILED(sound->Initialize(nullptr)) || FAILED(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL))) {
      sound->Release();
      return;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kBytesPerFrame;
    format.nAvgBytesPerSec = kRate * kBytesPerFrame;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // Volume and pan control are needed by put_Volume and put_Balance, the precise play position
    // by the clock, and global focus keeps the sound, and with it the clock, going when the window
    // loses focus.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = kBufferFrames * kBytesPerFrame;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
      sound->Release();
      return;
    }
    // The members are set only when all steps have succeeded, so audio_clock_ is never true
    // without a buffer.
    sound_ = sound;
    buffer_ = buffer;
    audio_clock_ = true;
  }

  HRESULT Halt(FILTER_STATE state) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!source_) return Fail(VFW_E_NOT_CONNECTED, "nothing is connected");
    if (state_ == State_Running) {
      // The clock stands still from here: the elapsed time is banked and the
      // sound (whose position is the clock) stops.
      ms_banked_ += timeGetTime() - run_started_;
      if (buffer_ && buffer_playing_) {
        // Called for its side effect: the frames heard since the last reading go into played_
        // before the buffer stops.
        ClockLocked();
        buffer_->Stop();
        // Makes ThreadMain call Play again after the next Run.
        buffer_playing_ = false;
      }
    }
    state_ = state;
    wake_.notify_all();
    return S_OK;
  }

  // A stop time at or past the duration means the end of the file: files
  // often state a duration that ends where their last frame starts.
  double StopLocked() const {
    // 1e300 stands for no stop time. With a duration of 10 s, a stop at 9.5 stays 9.5 and a stop
    // at 10 becomes 1e300; a duration of zero leaves a set stop time as it is.
    if (stop_time_ < 0.0 || (duration_ > 0.0 && stop_time_ >= duration_)) return 1e300;
    return stop_time_;
  }

  // Seconds of movie time; the caller holds lock_, because the sound branch updates its counters.
  double ClockLocked() {
    if (audio_clock_) {
      DWORD play = 0;
      if (SUCCEEDED(buffer_->GetCurrentPosition(&play, nullptr))) {
        const DWORD frame = play / kBytesPerFrame;
        // The play position wraps with the buffer, so the distance since the last reading is taken
        // modulo its length: from 88000 to 100 is (100 + 88200 - 88000) % 88200 = 300 frames.
        // Readings must be less than two seconds apart while the sound plays, or a whole lap goes
        // uncounted; the streaming thread's passes see to that.
        played_ += (frame + kBufferFrames - last_play_) % kBufferFrames;
        last_play_ = frame;
      }
      return static_cast<double>(played_) / kRate;
    }
    DWORD ms = ms_banked_;
    // Unsigned subtraction stays right when timeGetTime wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (state_ == State_Running) ms += timeGetTime() - run_started_;
    return ms / 1000.0;
  }

  // Alternates between one Step without the lock and a short sleep, and parks while the graph is
  // not running.
  void ThreadMain() {
    due_ = Ff().av_frame_alloc();
    next_ = Ff().av_frame_alloc();
    std::unique_lock<std::mutex> lk(lock_);
    while (!quit_) {
      if (state_ != State_Running) {
        parked_ = true;
        progress_.notify_all();
        // May wake for no reason or for a new stop time; the loop then checks quit_ and state_
        // again.
        wake_.wait(lk);
        continue;
      }
      parked_ = false;
      const std::uint64_t step = ++started_;
      // Read once under the lock, so that the whole pass works with one moment and one stop time.
      const double clock = ClockLocked();
      const double stop = StopLocked();
      lk.unlock();
      const double wait = Step(clock, stop);
      lk.lock();
      // The sound starts once the first half second is written, so that the
      // clock never runs ahead of what can be heard.
      if (buffer_ && state_ == State_Running && !buffer_playing_ && !quit_) {
        // The state was checked again because Halt may have come in during Step. If Play fails the
        // flag stays false and the next pass tries again.
        if (SUCCEEDED(buffer_->Play(0, 0, DSBPLAY_LOOPING))) buffer_playing_ = true;
      }
      completed_ = step;
      progress_.notify_all();
      if (quit_) break;
      if (!kick_) {
        // Sleeps between 0.5 and 5 ms whatever Step returned, so that the sound is topped up and a
        // new stop time is noticed soon. Despite its name the variable counts microseconds: a wait
        // of 0.033 s gives 5000.
        const auto ms = std::chrono::microseconds(static_cast<long long>(std::clamp(wait, 0.0005, 0.005) * 1e6));
        wake_.wait_for(lk, ms);
      }
      kick_ = false;
    }
  }

  // One pass: every frame due at `clock` decoded, the latest delivered, the
  // sound written ahead. Returns the seconds until something is due.
  double Step(double clock, double stop) {
    bool haveDue = false;
    double dueTime = 0.0;
    double dueLength = 0.0;
    while (!video_end_ && !finished_) {
      if (!next_valid_) {
        // A false result is final: video_end_ is not cleared again.
        if (!source_->NextVideoFrame(next_, &next_time_, &next_length_)) {
          video_end_ = true;
          break;
        }
        next_valid_ = true;
      }
      // A frame not yet due stays in next_ for a later pass. At clock 0.1 with frames at 0.04,
      // 0.08 and 0.12, the first two are taken, 0.08 is delivered and 0.12 waits.
      if (next_time_ > clock + kDueSlack || next_time_ >= stop) break;
      // A frame overtaken by the next one that is due as well is late: it was
      // decoded, but only the latest is converted and delivered.
      std::swap(due_, next_);
      dueTime = next_time_;
      dueLength = next_length_;
      // After the swap next_ holds the overtaken frame and is free to be filled again.
      next_valid_ = false;
      haveDue = true;
    }
    if (haveDue && source_->Convert(due_, sample_.bytes.data())) {
      sample_.start_seconds = dueTime;
      sample_.end_seconds = dueTime + dueLength;
      last_end_ = dueTime + dueLength;
      Deliver();
    }
    // Gives up the picture data but keeps the AVFrame itself for reuse.
    if (haveDue) Ff().av_frame_unref(due_);
    const bool videoDone = video_end_ || (next_valid_ && next_time_ >= stop);
    // Without a stop time the movie ends when its last frame has had its full length: shown at
    // 9.96 for 0.04 s, it ends at clock 10.
    if (!finished_ && (clock >= stop || (videoDone && clock + kDueSlack >= last_end_))) {
      // The end: the last frame once more, so that it is the one on show.
      finished_ = true;
      if (delivered_.load() > 0) Deliver();
    }
    // Goes on after the end too: the buffer loops, so without fresh silence it would play its old
    // contents again.
    WriteSound(clock, stop);
    if (finished_) return 0.02;
    if (next_valid_) return std::max(0.0, next_time_ - clock);
    return 0.005;
  }

  // Runs on the streaming thread without lock_, so the renderer may query the graph from inside
  // DoRenderSample. The count includes the repeat of the last frame.
  void Deliver() {
    CBaseVideoRenderer* renderer = renderer_;
    if (renderer) renderer->DoRenderSample(&sample_);
    ++delivered_;
  }

  void WriteSound(double clock, double stop) {
    if (buffer_ == nullptr) return;
    const std::uint64_t played = static_cast<std::uint64_t>(std::llround(clock * kRate));
    // The value that stands for no stop time would not fit an integer, hence the separate case.
    const std::uint64_t stopFrame = stop >= 1e12 ? UINT64_MAX : static_cast<std::uint64_t>(std::llround(stop * kRate));
    // Behind the play position (the thread was held up): what should have
    // been heard is dropped, to stay in time.
    if (written_ < played) {
      // Remembers how much of the track to drop: with 1000 frames written and 1500 played, 500 are
      // skipped and writing resumes at 1500.
      skip_ += played - written_;
      written_ = played;
    }
    const std::uint64_t target = played + kAheadFrames;
    while (written_ < target) {
      // Counted in stereo frames, while pcm_ holds single samples, two to a frame.
      std::size_t available = pcm_.size() / 2 - pcm_pos_;
      if (available == 0 && !sound_end_) {
        pcm_.clear();
        pcm_pos_ = 0;
        // Stays negative if no time is filled in, which means no lead-in.
        double time = -1.0;
        if (!source_->NextAudio(&pcm_, &time)) {
          sound_end_ = true;
        } else if (!sound_started_) {
          sound_started_ = true;
          // A sound track that starts after the picture starts after silence.
          if (time > 0.0) lead_in_ = static_cast<std::uint64_t>(std::llround(std::min(time, kMaxLeadIn) * kRate));
        }
        available = pcm_.size() / 2;
        continue;
      }
      const std::uint64_t want = target - written_;
      if (lead_in_ > 0 || skip_ > 0) {
        // Time lost during the opening silence costs no real sound, so the two cancel: a lead-in
        // of 3000 and a skip of 1000 leave 2000 frames of silence.
        if (lead_in_ > 0 && skip_ > 0) {
          const std::uint64_t n = std::min(lead_in_, skip_);
          lead_in_ -= n;
          skip_ -= n;
          continue;
        }
        if (skip_ > 0) {
          // An empty pcm_ gets here only after the track has ended, as otherwise the refill above
          // ran first.
          if (available == 0) {
            skip_ = 0;  // nothing left to drop
            continue;
          }
          const std::uint64_t n = std::min<std::uint64_t>(skip_, available);
          // written_ stays as it is, because it was already moved when the skip was recorded.
          pcm_pos_ += n;
          skip_ -= n;
          continue;
        }
        const std::uint64_t n = std::min(lead_in_, want);
        WriteFrames(nullptr, n);
        lead_in_ -= n;
        continue;
      }
      std::uint64_t n = std::min<std::uint64_t>(want, available);
      const std::int16_t* from = available > 0 ? pcm_.data() + pcm_pos_ * 2 : nullptr;
      if (from == nullptr) n = want;  // the sound has ended: silence
      // With 1000 frames written, 500 on hand and a stop at 1200, 200 are written; the next round
      // gets zero and ends the sound.
      if (from && written_ + n > stopFrame) {
        // Nothing past the stop time is heard.
        n = written_ < stopFrame ? stopFrame - written_ : 0;
        if (n == 0) {
          pcm_.clear();
          pcm_pos_ = 0;
          // With pcm_ empty and this set, the next round takes the silence branch and fills up to
          // the target.
          sound_end_ = true;
          continue;
        }
      }
      WriteFrames(from, n);
      if (from) pcm_pos_ += n;
    }
  }

  // Writes n frames (silence for null) at the write position of the loop.
  void WriteFrames(const std::int16_t* from, std::uint64_t n) {
    // Movie frame and buffer position stay tied: frame 88300 goes to frame 100 of the loop, byte
    // 400.
    const DWORD offset = static_cast<DWORD>(written_ % kBufferFrames) * kBytesPerFrame;
    const DWORD bytes = static_cast<DWORD>(n) * kBytesPerFrame;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0;
    DWORD b2 = 0;
    // A range that crosses the end of the buffer comes back in two pieces: 500 frames at frame
    // 88000 give 800 bytes there and 1200 at the start.
    if (SUCCEEDED(buffer_->Lock(offset, bytes, &p1, &b1, &p2, &b2, 0))) {
      if (from) {
        std::memcpy(p1, from, b1);
        if (p2) std::memcpy(p2, reinterpret_cast<const BYTE*>(from) + b1, b2);
      } else {
        std::memset(p1, 0, b1);
        if (p2) std::memset(p2, 0, b2);
      }
      buffer_->Unlock(p1, b1, p2, b2);
    }
    // Advances even when Lock fails, which keeps the track in time and lets the loop in WriteSound
    // end.
    written_ += n;
  }

  std::atomic<ULONG> ref_{1};
  std::mutex lock_;  // the state, the clock and the filter list
  std::condition_variable wake_;
  std::condition_variable progress_;
  std::vector<Entry> filters_;
  // Borrowed: the entry in filters_ keeps it alive.
  CBaseVideoRenderer* renderer_ = nullptr;
  std::unique_ptr<MovieSource> source_;
  double duration_ = 0.0;
  double stop_time_ = -1.0;  // negative: the duration
  FILTER_STATE state_ = State_Stopped;
  std::thread thread_;
  bool quit_ = false;
  bool kick_ = false;
  bool parked_ = true;
  // Number of the latest pass begun; completed_ follows it when that pass is done.
  std::uint64_t started_ = 0;
  std::uint64_t completed_ = 0;
  // Atomic because Delivered reads it without the lock.
  std::atomic<int> delivered_{0};

  // Clock (under lock_).
  DWORD ms_banked_ = 0;
  // Has a meaning only while running; Halt moves the elapsed time into ms_banked_.
  DWORD run_started_ = 0;
  bool audio_clock_ = false;
  // Frames heard since the start, which unlike the play position does not wrap.
  std::uint64_t played_ = 0;
  DWORD last_play_ = 0;
  bool buffer_playing_ = false;

  // Sound (the buffer pointer is fixed once connected; volume under lock_).
  IDirectSound* sound_ = nullptr;
  IDirectSoundBuffer* buffer_ = nullptr;
  long volume_ = 0;
  long balance_ = 0;

  // Streaming thread only.
  Sample sample_;
  AVFrame* due_ = nullptr;
  // The frame decoded ahead; next_time_ and next_length_ describe it while next_valid_ is true.
  AVFrame* next_ = nullptr;
  bool next_valid_ = false;
  double next_time_ = 0.0;
  double next_length_ = 0.0;
  double last_end_ = 0.0;
  bool video_end_ = false;
  bool finished_ = false;
  std::vector<std::int16_t> pcm_;
  // In stereo frames, so it is doubled to index pcm_.
  std::size_t pcm_pos_ = 0;
  // Movie position, in frames, up to which the buffer is filled; WriteSound brings it to at least
  // the play position.
  std::uint64_t written_ = 0;
  std::uint64_t skip_ = 0;
  std::uint64_t lead_in_ = 0;
  bool sound_end_ = false;
  bool sound_started_ = false;
};

// Null for an object that is not this graph class. Takes no reference, so the caller must hold one
// during the call.
FilterGraph* GraphOf(IUnknown* graph) {
  if (graph == nullptr) return nullptr;
  return dynamic_cast<FilterGraph*>(graph);
}

}  // namespace

HRESULT CreateFilterGraph(const GUID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  auto* graph = new FilterGraph;
  const HRESULT hr = graph->QueryInterface(iid, out);
  // Drops the creation reference: on success the caller's remains, and for an unknown interface
  // this deletes the graph while *out stays null.
  graph->Release();
  return hr;
}

// The last failure recorded on the calling thread; a later success does not clear it.
std::string LastErrorText() { return t_error; }

int DeliveredFrames(IUnknown* graph) {
  FilterGraph* g = GraphOf(graph);
  return g ? g->Delivered() : 0;
}

// False means either a timeout or an object that is not a graph.
bool WaitForDueFrames(IUnknown* graph, int timeoutMs) {
  FilterGraph* g = GraphOf(graph);
  return g ? g->WaitForDue(timeoutMs) : false;
}

double ClockSeconds(IUnknown* graph) {
  FilterGraph* g = GraphOf(graph);
  return g ? g->Clock() : 0.0;
}

// An empty function removes the hook. Waits while a hook is running in Render, as both take
// HookLock.
void SetOfferedTypeHook(std::function<void(AM_MEDIA_TYPE*)> hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  OfferHook() = std::move(hook);
}

}  // namespace platform::dshow
