/*
 * Implements the DirectSound device and buffer objects over a software mixer. A device from
 * CreateDirectSound refuses work until Initialize has given it a core; CreateSoundBuffer then
 * checks the description, fills a BufferCore and wraps it in a SoundBuffer, which attaches it to
 * the mixer. Buffer methods mostly read or change fields of that core under its lock, so their
 * effect on the sound comes through the mixer. Buffers share the device core and can outlive the
 * device object. A process-wide hook state can shape the reported capabilities, make named calls
 * fail and record the flags of created buffers.
 */
#include "platform/dsound/dsound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/dsound/dsound_hooks.h"
#include "platform/dsound/mixer.h"

const GUID CLSID_DirectSound = {0x5645534Bu, 0x4453, 0x0001, {0x76, 0x65, 0x73, 0x6B, 0x00, 0x00, 0x00, 0x01}};
const GUID IID_IDirectSound = {0x5645534Bu, 0x4453, 0x0002, {0x76, 0x65, 0x73, 0x6B, 0x00, 0x00, 0x00, 0x02}};
const GUID IID_IDirectSoundBuffer = {0x5645534Bu, 0x4453, 0x0003, {0x76, 0x65, 0x73, 0x6B, 0x00, 0x00, 0x00, 0x03}};
const GUID IID_IDirectSoundNotify = {0x5645534Bu, 0x4453, 0x0004, {0x76, 0x65, 0x73, 0x6B, 0x00, 0x00, 0x00, 0x04}};

namespace platform::dsound {
namespace {

using detail::BufferCore;
using detail::DeviceCore;
using detail::Mixer;

// The lock guards all the other fields. `failures` maps a call's name to how many more times it is
// to fail.
struct HookState {
  std::mutex lock;
  DSoundCapsProfile profile;
  bool refuse_priority = false;
  std::map<std::string, int> failures;
  std::vector<DWORD> created_flags;
};

HookState& Hooks() {
  // Allocated once and never deleted, so it stays usable while other static objects are being
  // destroyed.
  static HookState* state = new HookState;
  return *state;
}

// True (and one use consumed) when the named call is to fail.
bool ShouldFail(const char* method) {
  HookState& h = Hooks();
  // Several callers hold a buffer's lock at this point, so code holding the hook lock must not go
  // on to take a buffer lock.
  std::lock_guard<std::mutex> guard(h.lock);
  auto it = h.failures.find(method);
  if (it == h.failures.end() || it->second <= 0) return false;
  // The entry goes when its count runs out: after FailNextCalls("Lock", 2) two calls fail and the
  // third finds nothing.
  if (--it->second == 0) h.failures.erase(it);
  return true;
}

// The formats a buffer can hold: 8-bit unsigned or 16-bit signed PCM, one or
// two channels, with consistent block align and byte rate.
bool IsValidPcm(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  // Stereo 16-bit must have a block align of 2 * 16 / 8 = 4 and, at 44100 Hz, a byte rate of
  // 176400.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == static_cast<DWORD>(f.nBlockAlign) * f.nSamplesPerSec;
}

WAVEFORMATEX OutputFormat() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = kOutputChannels;
  f.nSamplesPerSec = kOutputRate;
  f.wBitsPerSample = 16;
  // Two channels of two bytes each; this and the byte rate below have to change together with the
  // channel count or sample width.
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 4 * kOutputRate;
  return f;
}

// A reference-counted handle that owns its BufferCore. The mixer is given a plain pointer to the
// core, which must stay valid from Attach in the constructor to Detach in the last Release.
class SoundBuffer final : public IDirectSoundBuffer {
 public:
  explicit SoundBuffer(std::unique_ptr<BufferCore> core) : core_(std::move(core)) {
    Mixer::Get().Attach(core_.get());
  }

  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectSoundBuffer) {
      AddRef();
      *out = static_cast<IDirectSoundBuffer*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Detaching comes before the delete, because the delete destroys the core the mixer was
      // pointed to.
      Mixer::Get().Detach(core_.get());
      delete this;
    }
    // The count was copied to a local, since the object may no longer exist here.
    return left;
  }

  // Gives byte offsets, always on a frame boundary. A stopped buffer reports the same offset for
  // both cursors, and the primary buffer reports 0 for both.
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
    BufferCore& b = *core_;
    std::lock_guard<std::mutex> guard(b.lock);
    DWORD p = 0;
    DWORD w = 0;
    if (!b.primary) {
      const DWORD align = b.format.nBlockAlign;
      // The upper 32 bits of pos count whole frames and the lower 32 are the fraction between
      // frames. The max keeps the modulo from dividing by zero.
      const DWORD frame = static_cast<DWORD>(b.pos >> 32) % std::max<DWORD>(1, b.frames);
      p = frame * align;
      w = p;
      if (b.playing) {
        // One mix block ahead, in this buffer's frames (rounded up).
        const std::uint64_t ahead =
            (static_cast<std::uint64_t>(Mixer::Get().BlockFrames()) * b.frequency + kOutputRate - 1) / kOutputRate;
        // A 441-frame block at an output rate of 44100 is 220.5 frames of a 22050 Hz buffer,
        // rounded up to 221. Near the end of the buffer the cursor wraps round to the start.
        w = static_cast<DWORD>(((frame + ahead) % b.frames) * align);
      }
    }
    if (play) *play = p;
    if (write) *write = w;
    return DS_OK;
  }

  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (format == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
    BufferCore& b = *core_;
    std::lock_guard<std::mutex> guard(b.lock);
    // A smaller size gets a truncated copy. With a null format, `written` receives the full size
    // needed instead.
    const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    if (format) std::memcpy(format, &b.format, n);
    if (written) *written = format ? n : static_cast<DWORD>(sizeof(WAVEFORMATEX));
    return DS_OK;
  }

  HRESULT GetVolume(LONG* volume) override {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if (!(core_->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    // The primary buffer's volume is the device's master volume, an atomic shared by the device's
    // buffers, so no buffer lock is taken.
    if (core_->primary) {
      *volume = core_->device->master_volume.load();
      return DS_OK;
    }
    std::lock_guard<std::mutex> guard(core_->lock);
    *volume = core_->volume;
    return DS_OK;
  }

  HRESULT GetPan(LONG* pan) override {
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    if (!(core_->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(core_->lock);
    *pan = core_->pan;
    return DS_OK;
  }

  HRESULT GetFrequency(DWORD* frequency) override {
    if (frequency == nullptr) return DSERR_INVALIDPARAM;
    if (!(core_->flags & DSBCAPS_CTRLFREQUENCY) || core_->primary) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(core_->lock);
    *frequency = core_->frequency;
    return DS_OK;
  }

  HRESULT GetStatus(DWORD* status) override {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(core_->lock);
    DWORD s = 0;
    if (core_->lost) s |= DSBSTATUS_BUFFERLOST;
    if (core_->playing) s |= DSBSTATUS_PLAYING;
    // Looping is reported only together with playing.
    if (core_->playing && core_->looping) s |= DSBSTATUS_LOOPING;
    *status = s;
    return DS_OK;
  }

  // Hands out direct pointers into the ring, in two parts when the range runs past the end, and
  // records them for Unlock. The outputs are cleared first, so a call refused after that leaves no
  // stale pointers behind.
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override {
    if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    BufferCore& b = *core_;
    if (b.primary) return DSERR_INVALIDCALL;
    if (flags & DSBLOCK_FROMWRITECURSOR) {
      DWORD play = 0;
      // This has to come before the lock below: GetCurrentPosition takes the same mutex, which is
      // not recursive. The caller's own offset is replaced.
      GetCurrentPosition(&play, &offset);
    }
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.lost) return DSERR_BUFFERLOST;
    if (ShouldFail("Lock")) return DSERR_GENERIC;
    const DWORD size = static_cast<DWORD>(b.data.size());
    // Only the length is overridden; the offset still applies, so an entire-buffer lock from the
    // middle comes back in two parts.
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // In a 1000-byte buffer, offset 800 with 300 bytes gives 200 bytes at the end and 100 from the
    // start.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = bytes - first;
    // A range that wraps is refused when the caller has nowhere to receive the second part.
    if (second != 0 && (part2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
    // The caller keeps raw pointers into data, so the vector must not be resized while locks are
    // outstanding.
    detail::OutstandingLock lock{b.data.data() + offset, first, second ? b.data.data() : nullptr, second};
    b.locks.push_back(lock);
    *part1 = lock.part1;
    *bytes1 = first;
    if (second) {
      *part2 = lock.part2;
      *bytes2 = second;
    }
    // The lock is not held while the caller writes: the mixer keeps going.
    return DS_OK;
  }

  // Starts from wherever pos stands, so playing after Stop resumes. On a buffer already playing,
  // only the looping choice changes.
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    BufferCore& b = *core_;
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.lost) return DSERR_BUFFERLOST;
    if (ShouldFail("Play")) return DSERR_GENERIC;
    if (b.primary) {
      // The primary buffer only ever plays looped.
      if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
      b.playing = true;
      b.looping = true;
      return DS_OK;
    }
    // Set only when starting from a stop; a repeated Play must not disturb the gains of a sound
    // already running.
    if (!b.playing) b.snap_gain = true;
    b.playing = true;
    b.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    BufferCore& b = *core_;
    if (b.primary) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(b.lock);
    if (position >= b.data.size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame and clears the fraction: byte 10 with a block align of 4
    // becomes frame 2, reported back as byte 8.
    b.pos = static_cast<std::uint64_t>(position / b.format.nBlockAlign) << 32;
    return DS_OK;
  }

  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    BufferCore& b = *core_;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    // Secondary buffers keep the format they were made with; the primary
    // buffer only records one, since the output format is fixed.
    if (!b.primary) return DSERR_INVALIDCALL;
    // The level lives in the shared device core, so a primary buffer made earlier sees a later
    // SetCooperativeLevel.
    if (b.device->level.load() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (ShouldFail("SetFormat")) return DSERR_GENERIC;
    if (!IsValidPcm(*format)) return DSERR_BADFORMAT;
    std::lock_guard<std::mutex> guard(b.lock);
    b.format = *format;
    // Extra bytes after the structure are not copied, so the stored size must not promise any.
    b.format.cbSize = 0;
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    if (!(core_->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    if (core_->primary) {
      core_->device->master_volume = volume;
      return DS_OK;
    }
    std::lock_guard<std::mutex> guard(core_->lock);
    core_->volume = volume;
    return DS_OK;
  }

  HRESULT SetPan(LONG pan) override {
    if (!(core_->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(core_->lock);
    core_->pan = pan;
    return DS_OK;
  }

  HRESULT SetFrequency(DWORD frequency) override {
    if (!(core_->flags & DSBCAPS_CTRLFREQUENCY) || core_->primary) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> guard(core_->lock);
    // Must come before the range check, because the constant for the original rate is itself below
    // the minimum.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = core_->format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    core_->frequency = frequency;
    return DS_OK;
  }

  HRESULT Stop() override {
    BufferCore& b = *core_;
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.playing && !b.primary) {
      // Reports stopped at once; the sound fades out over a few frames from
      // where it stood instead of breaking off.
      b.tail_pos = b.pos;
      b.tail_loop = b.looping;
      // The fade works on its own copy of position and gains, which leaves pos in place for the
      // next Play. Each step is the gain divided by the ramp length: 0.5 over 100 frames would
      // fall by 0.005 a frame, reaching zero at the end.
      b.tail = b.gains;
      b.tail.target[0] = b.tail.target[1] = 0.0f;
      b.tail.step[0] = -b.tail.gain[0] / kRampFrames;
      b.tail.step[1] = -b.tail.gain[1] / kRampFrames;
      b.tail.ramp_left = kRampFrames;
      b.tail_left = kRampFrames;
    }
    b.playing = false;
    b.looping = false;
    return DS_OK;
  }

  // Closes a lock by finding its record; no data is copied, since the caller wrote straight into
  // the buffer.
  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
    BufferCore& b = *core_;
    std::lock_guard<std::mutex> guard(b.lock);
    if (ShouldFail("Unlock")) return DSERR_GENERIC;
    // The parts must be those of an outstanding lock, at most as long.
    for (auto it = b.locks.begin(); it != b.locks.end(); ++it) {
      // Fewer bytes than were locked are accepted. The second part may be left null if its length
      // is 0, even when the lock had wrapped.
      if (it->part1 == part1 && bytes1 <= it->bytes1 && (part2 == nullptr ? bytes2 == 0 : it->part2 == part2) &&
          bytes2 <= it->bytes2) {
        b.locks.erase(it);
        return DS_OK;
      }
    }
    return DSERR_INVALIDPARAM;
  }

  HRESULT Restore() override {
    std::lock_guard<std::mutex> guard(core_->lock);
    // Clears only the lost mark. The samples and position stay as they are, and playing does not
    // resume until Play is called.
    core_->lost = false;
    return DS_OK;
  }

 private:
  // Private, so the object can go only through Release.
  ~SoundBuffer() override = default;

  std::atomic<ULONG> refs_{1};
  std::unique_ptr<BufferCore> core_;
};

// The device object. A null core_ means that Initialize has not succeeded yet, and the other
// device methods test for it.
class DirectSound final : public IDirectSound {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectSound) {
      AddRef();
      *out = static_cast<IDirectSound*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Initialize(const GUID* device) override {
    if (core_) return DSERR_ALREADYINITIALIZED;
    if (ShouldFail("Initialize")) return DSERR_GENERIC;
    // Only the default device, given as null, exists here.
    if (device != nullptr) return DSERR_NODRIVER;
    auto core = std::make_shared<DeviceCore>();
    if (!Mixer::Get().AddUser()) return DSERR_NODRIVER;
    core->mixer_user = true;
    // Assigned last, so a failed Initialize leaves the object uninitialised and may be tried
    // again.
    core_ = std::move(core);
    return DS_OK;
  }

  HRESULT GetCaps(DSCAPS* caps) override {
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    if (!core_) return DSERR_UNINITIALIZED;
    DSoundCapsProfile profile;
    {
      std::lock_guard<std::mutex> guard(Hooks().lock);
      // Copied under the lock so that the rest of the call works from one consistent profile
      // without holding it.
      profile = Hooks().profile;
    }
    std::memset(caps, 0, sizeof(DSCAPS));
    // The memset has just wiped the size the caller filled in, so it is put back.
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    if (profile.hardware_mixing) {
      caps->dwFlags |= DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
      caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStaticBuffers = caps->dwMaxHwMixingStreamingBuffers = 32;
      caps->dwFreeHwMixingAllBuffers = caps->dwFreeHwMixingStaticBuffers = caps->dwFreeHwMixingStreamingBuffers = 32;
    } else {
      caps->dwFlags |= DSCAPS_EMULDRIVER;
    }
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (!core_) return DSERR_UNINITIALIZED;
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (ShouldFail("SetCooperativeLevel")) return DSERR_GENERIC;
    // The refusal applies to priority and every level above it; the normal level is still granted,
    // and a refused call leaves the old level in force.
    if (level >= DSSCL_PRIORITY) {
      std::lock_guard<std::mutex> guard(Hooks().lock);
      if (Hooks().refuse_priority) return DSERR_ALLOCATED;
    }
    core_->level = level;
    return DS_OK;
  }

  // Builds the core completely before wrapping it, so any refusal simply drops it and `buffer`
  // stays null.
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc == nullptr || outer != nullptr || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    if (!core_) return DSERR_UNINITIALIZED;
    auto core = std::make_unique<BufferCore>();
    // A shared reference, which keeps the device core alive for as long as the buffer exists.
    core->device = core_;
    core->flags = desc->dwFlags;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      // Primary and secondary creation have separate names, so either can be made to fail without
      // the other.
      if (ShouldFail("CreatePrimaryBuffer")) return DSERR_GENERIC;
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
      if (desc->dwFlags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_INVALIDPARAM;
      // The primary buffer has no sample data and its frame count is not set; position and lock
      // calls therefore treat it apart.
      core->primary = true;
      core->format = OutputFormat();
      core->frequency = kOutputRate;
    } else {
      if (ShouldFail("CreateSoundBuffer")) return DSERR_GENERIC;
      if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
      if (!IsValidPcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
      const WAVEFORMATEX& f = *desc->lpwfxFormat;
      // The size has to be a whole number of frames, which makes the division for the frame count
      // below exact.
      if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
          desc->dwBufferBytes % f.nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
      core->format = f;
      core->format.cbSize = 0;
      core->frequency = f.nSamplesPerSec;
      core->frames = desc->dwBufferBytes / f.nBlockAlign;
      try {
        // Silence: 8-bit samples centre on 128.
        core->data.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0x00);
      } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
      }
    }
    {
      std::lock_guard<std::mutex> guard(Hooks().lock);
      // Recorded only after every check has passed, so refused requests do not appear in the list.
      Hooks().created_flags.push_back(desc->dwFlags);
    }
    *buffer = new SoundBuffer(std::move(core));
    return DS_OK;
  }

 private:
  ~DirectSound() override = default;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceCore> core_;
};

}  // namespace

// Returns an object holding one reference for the caller, still uninitialised.
HRESULT CreateDirectSound(IDirectSound** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (ShouldFail("CoCreateInstance")) return E_FAIL;
  *out = new DirectSound;
  return S_OK;
}

void InstallCapsProfile(const DSoundCapsProfile& profile) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().profile = profile;
}

void ResetCapsProfile() { InstallCapsProfile(DSoundCapsProfile{}); }

void RefusePriorityLevel(bool refuse) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().refuse_priority = refuse;
}

void FailNextCalls(const std::string& method, int times) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  // Adds to what is left from earlier calls: 1 and then 2 make the next three calls fail.
  Hooks().failures[method] += times;
}

// Leaves the list of created flags alone; ClearCreatedBufferFlags empties that.
void ResetHooks() {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().failures.clear();
  Hooks().refuse_priority = false;
  Hooks().profile = DSoundCapsProfile{};
}

// Marks every attached secondary buffer lost and stops it. Play and Lock then report the loss
// until Restore is called.
void LoseAllBuffers() {
  Mixer::Get().ForEachBuffer([](BufferCore& b) {
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.primary) return;
    b.lost = true;
    b.playing = false;
    b.looping = false;
    // Ends a fade begun by Stop as well, so nothing of a lost buffer is left to sound.
    b.tail_left = 0;
  });
}

std::vector<DWORD> CreatedBufferFlags() {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  // Returns a copy made under the lock, so the caller can read it while more buffers are created.
  return Hooks().created_flags;
}

void ClearCreatedBufferFlags() {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().created_flags.clear();
}

}  // namespace platform::dsound
