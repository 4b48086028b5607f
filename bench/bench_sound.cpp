// The sound mixer: 32 looping buffers mixed into one second of output against
// copying the same output bytes, and the delay from Play to the first mixed
// block on SDL's dummy driver against the time between two callbacks. The
// sound objects: a 2.9 s Ogg effect loaded whole through CSoundEx against a
// plain ov_read loop decoding the same file into memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_hooks.h"
#include "platform/win32/com.h"
#include "sound/direct_sound.h"
#include "sound/sound_ex.h"
#include "support/temp_game_folder.h"
#include "writers/audio_writer.h"

namespace {

// Each benchmark here has a partner ending in _Reference that does a plain version of the same
// work, so the two figures can be read as a ratio. The mixing pair pulls samples by hand through a
// pump scope. The delay pair lets the dummy driver call back in real time and learns of each block
// through a hook, which fills a BlockClock shared with the waiting benchmark thread. The loading
// pair decodes one generated file. Devices, buffers and hooks are made before the timed loop and
// given back after it, the hook before the clock it points to goes away.
constexpr int kBlock = 1024;
constexpr int kSecond = 44100;

// The derived fields must agree with the basic ones: 2 channels of 16 bits make a 4-byte frame,
// and 44100 frames of 4 bytes make 176400 bytes a second.
WAVEFORMATEX Stereo16() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 176400;
  return f;
}

// Returns null on failure, with a half-made object already released. On success the caller owns
// one reference and must Release it.
IDirectSound* OpenDevice() {
  CoInitialize(nullptr);
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object)))
    return nullptr;
  auto* sound = static_cast<IDirectSound*>(object);
  if (FAILED(sound->Initialize(nullptr))) {
    sound->Release();
    return nullptr;
  }
  // DirectSound wants a cooperative level before buffers are played, so it is set here for every
  // caller.
  sound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
  return sound;
}

// The buffer holds noise derived from the seed alone, so runs with the same seed mix the same
// samples. The caller owns the returned buffer; null means it could not be created.
IDirectSoundBuffer* MakeBuffer(IDirectSound* sound, DWORD frames, std::uint32_t seed) {
  WAVEFORMATEX format = Stereo16();
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  // The volume and pan flags are needed for the later SetVolume and SetPan calls, which
  // DirectSound refuses on a buffer made without them.
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = frames * 4;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  // The lock starts at 0 and spans the whole buffer, so it does not wrap and the first pointer
  // covers everything. That is why only p1 is filled.
  if (SUCCEEDED(buffer->Lock(0, desc.dwBufferBytes, &p1, &b1, &p2, &b2, 0))) {
    auto* s = static_cast<std::int16_t*>(p1);
    for (DWORD i = 0; i < b1 / 2; ++i) {
      // A linear congruential step; unsigned overflow wraps and is part of the generator. The
      // sample comes from the upper 16 bits, as the low bits of such a generator repeat after
      // short periods.
      seed = seed * 1103515245u + 12345u;
      s[i] = static_cast<std::int16_t>(seed >> 16);
    }
    buffer->Unlock(p1, b1, p2, b2);
  }
  return buffer;
}

void BM_MixBuffers32(benchmark::State& state) {
  // Declared before the device, so it is still in place when the buffers and the device are
  // released at the end.
  platform::dsound::AudioManualPumpScope pump;
  IDirectSound* sound = OpenDevice();
  if (!sound) {
    state.SkipWithError("no sound device");
    return;
  }
  std::vector<IDirectSoundBuffer*> buffers;
  for (int i = 0; i < 32; ++i) {
    // Different lengths keep the loops out of step.
    IDirectSoundBuffer* b = MakeBuffer(sound, 30000 + 997 * i, 7u * i + 1);
    // Volume and pan are in hundredths of a decibel. Volume runs from 0 down to -1900 (-19 dB) and
    // starts again at i = 20; pan runs from -8000 at i = 0 through the centre at i = 16 to 7500 at
    // i = 31.
    b->SetVolume(-100 * (i % 20));
    b->SetPan(-8000 + 500 * i);
    b->Play(0, 0, DSBPLAY_LOOPING);
    buffers.push_back(b);
  }
  std::vector<std::int16_t> out(2 * kSecond);
  for (auto _ : state) {
    // 44100 is not a multiple of 1024: 43 full blocks cover 44032 frames and the last one asks for
    // 68. Without the min the pump would write past the end of out. The offset is doubled because
    // a frame is two samples.
    for (int f = 0; f < kSecond; f += kBlock) pump.Pump(out.data() + 2 * f, std::min(kBlock, kSecond - f));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  for (auto* b : buffers) b->Release();
  sound->Release();
  state.SetBytesProcessed(state.iterations() * kSecond * 4);
}
BENCHMARK(BM_MixBuffers32);

// Copies in the same 1024-frame steps as the mixer benchmark, so both have the same loop overhead
// and byte count.
void BM_MixBuffers32_Reference(benchmark::State& state) {
  std::vector<std::int16_t> source(2 * kSecond, 123);
  std::vector<std::int16_t> out(2 * kSecond);
  for (auto _ : state) {
    for (int f = 0; f < kSecond; f += kBlock) {
      const int n = std::min(kBlock, kSecond - f);
      std::memcpy(out.data() + 2 * f, source.data() + 2 * f, static_cast<std::size_t>(n) * 4);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSecond * 4);
}
BENCHMARK(BM_MixBuffers32_Reference);

// Blocks seen by the mix hook, with the time of each and whether it sounded.
struct BlockClock {
  std::mutex lock;
  std::condition_variable changed;
  long blocks = 0;
  long sounding = 0;
  std::chrono::steady_clock::time_point last;
};

// The hook keeps a reference to the clock. The caller must clear the hook before its clock goes
// out of scope, also when this returns null.
IDirectSound* OpenDummyDevice(BlockClock& clock) {
  // Set before the device is opened, because SDL picks its audio driver at that time.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::dsound::SetMixBlockHook([&clock](const platform::dsound::MixBlockInfo& info) {
    std::lock_guard<std::mutex> guard(clock.lock);
    ++clock.blocks;
    if (info.voices > 0) ++clock.sounding;
    // Stamped before the notify and under the lock, so a woken waiter reads a time at least as new
    // as the count it waited for.
    clock.last = std::chrono::steady_clock::now();
    clock.changed.notify_all();
  });
  return OpenDevice();
}

void BM_PlayToMix(benchmark::State& state) {
  BlockClock clock;
  IDirectSound* sound = OpenDummyDevice(clock);
  IDirectSoundBuffer* buffer = sound ? MakeBuffer(sound, kSecond, 5) : nullptr;
  if (!buffer) {
    platform::dsound::SetMixBlockHook(nullptr);
    if (sound) sound->Release();
    state.SkipWithError("no sound device");
    return;
  }
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(clock.lock);
    // The count is taken before Play, so a block mixed before the wait begins still satisfies the
    // wait.
    const long before = clock.sounding;
    // The hook needs this lock. Holding it through Play would keep the hook waiting and add to the
    // delay being measured.
    guard.unlock();
    const auto start = std::chrono::steady_clock::now();
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    guard.lock();
    clock.changed.wait(guard, [&] { return clock.sounding > before; });
    const auto mixed = clock.last;
    guard.unlock();
    buffer->Stop();
    state.SetIterationTime(std::chrono::duration<double>(mixed - start).count());
  }
  platform::dsound::SetMixBlockHook(nullptr);
  buffer->Release();
  sound->Release();
}
// Manual time reports only the Play-to-block span, without Stop and the locking. The count is
// fixed at 40 because each pass waits on real callbacks.
BENCHMARK(BM_PlayToMix)->UseManualTime()->Iterations(40);

void BM_PlayToMix_Reference(benchmark::State& state) {
  BlockClock clock;
  IDirectSound* sound = OpenDummyDevice(clock);
  if (!sound) {
    platform::dsound::SetMixBlockHook(nullptr);
    state.SkipWithError("no sound device");
    return;
  }
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(clock.lock);
    long seen = clock.blocks;
    // The first wait lines up with a block's arrival; the second then measures from that block to
    // a later one. Waiting releases the lock, so the hook can run.
    clock.changed.wait(guard, [&] { return clock.blocks > seen; });
    const auto first = clock.last;
    seen = clock.blocks;
    clock.changed.wait(guard, [&] { return clock.blocks > seen; });
    state.SetIterationTime(std::chrono::duration<double>(clock.last - first).count());
  }
  platform::dsound::SetMixBlockHook(nullptr);
  sound->Release();
}
BENCHMARK(BM_PlayToMix_Reference)->UseManualTime()->Iterations(40);

// A 2.9 s stereo tone as Ogg Vorbis in a temporary game folder: just short
// enough to be decoded whole.
struct EffectFile {
  EffectFile() {
    // 44100 * 29 / 10 is 127890 frames. Multiplying first keeps the division exact.
    const auto tone = vesk_test::Tone16(2, kSecond, kSecond * 29 / 10, 440.0, 0.5);
    folder.WriteBytes(name, vesk_test::OggVorbisBytes(2, kSecond, tone));
  }
  vesk_test::TempGameFolder folder;
  const std::string name = "se/effect.ogg";
};

void BM_WaveSoundLoad(benchmark::State& state) {
  using VeskGameSDK4th::Base::CDirectSoundManager;
  platform::dsound::AudioManualPumpScope pump;
  EffectFile file;
  // Not a real window, only a value that has to be the same in Initialize, SetOwnerApp and
  // Release.
  const HWND window = reinterpret_cast<HWND>(0x5301);
  if (!CDirectSoundManager::Initialize(window)) {
    state.SkipWithError("no sound device");
    return;
  }
  {
    // The inner block destroys the sound before the manager is released for its window.
    VeskGameSDK4th::Base::CSoundEx sound;
    sound.SetOwnerApp(window);
    for (auto _ : state) {
      if (!sound.Load(file.name)) {
        state.SkipWithError("load failed");
        break;
      }
      benchmark::DoNotOptimize(sound.GetLength());
    }
  }
  CDirectSoundManager::Release(window);
}
BENCHMARK(BM_WaveSoundLoad)->Unit(benchmark::kMillisecond);

void BM_WaveSoundLoad_Reference(benchmark::State& state) {
  EffectFile file;
  const std::string path = file.folder.Native(file.name);
  std::vector<char> pcm;
  for (auto _ : state) {
    OggVorbis_File vorbis;
    if (ov_fopen(path.c_str(), &vorbis) != 0) {
      state.SkipWithError("ov_fopen failed");
      break;
    }
    const vorbis_info* info = ov_info(&vorbis, -1);
    // ov_pcm_total counts frames, so channels and 2 bytes a sample are multiplied in: 127890
    // stereo frames need 511560 bytes.
    pcm.assign(static_cast<std::size_t>(ov_pcm_total(&vorbis, -1)) * info->channels * 2, 0);
    std::size_t at = 0;
    int section = 0;
    while (at < pcm.size()) {
      // ov_read may return less than asked, hence the loop. The arguments 0, 2, 1 ask for
      // little-endian, 16-bit, signed samples. Zero means the end and a negative value an error;
      // both stop the loop.
      const long n = ov_read(&vorbis, pcm.data() + at, static_cast<int>(std::min<std::size_t>(4096, pcm.size() - at)),
                             0, 2, 1, &section);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(pcm.data());
    // Also closes the file that ov_fopen opened.
    ov_clear(&vorbis);
  }
}
BENCHMARK(BM_WaveSoundLoad_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
