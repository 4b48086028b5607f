// The on-screen debug overlay: a column of labelled figures drawn over every
// frame while "DebugMode" is set: the frame rate over the last 15 frames
// shown, the machine's and the process's share of the processors, the
// process's memory and thread figures, and the texture memory in use. F6
// hides it, F7 shows it half transparent, F8 fully.
#pragma once

#include <cstdint>
#include <string>

#include "base/timer.h"
#include "graphics/texture_text.h"

namespace VeskGameSDK4th::Base::Auxiliary {

// Figures of this process from /proc/self/status, in KiB (threads as a count).
struct ProcessFigures {
  std::uint32_t resident = 0;       // VmRSS
  std::uint32_t resident_peak = 0;  // VmHWM
  std::uint32_t private_bytes = 0;  // RssAnon
  std::uint32_t virtual_size = 0;   // VmSize
  std::uint32_t virtual_peak = 0;   // VmPeak
  std::uint32_t threads = 0;        // Threads
};
// Reads the text of /proc/self/status; lines it does not know are skipped.
ProcessFigures ParseProcessStatus(const std::string& text);

// Processor time in clock ticks, summed over every processor.
struct ProcessorTicks {
  std::uint64_t machine_busy = 0;   // /proc/stat: all but idle and waiting for input
  std::uint64_t machine_total = 0;  // /proc/stat: everything
  std::uint64_t process = 0;        // /proc/self/stat: user and system time
};
// The first ("cpu") line of /proc/stat; false when there is none.
bool ParseMachineTicks(const std::string& text, ProcessorTicks* ticks);
// /proc/self/stat (the name in brackets may hold blanks); false when cut.
bool ParseProcessTicks(const std::string& text, ProcessorTicks* ticks);
// Percent of the machine's processor time between two readings that the
// machine was busy, and that this process used; 0 when no time passed.
std::uint32_t MachineBusyPercent(const ProcessorTicks& before, const ProcessorTicks& after);
std::uint32_t ProcessPercent(const ProcessorTicks& before, const ProcessorTicks& after);

class CDebugStringLayer3D {
 public:
  static constexpr int kSlots = 20;
  static constexpr int kLabels = 14;
  static constexpr int kFrames = 15;
  enum Row {
    kRowFPS = 0,
    kRowProcessorTime = 1,
    kRowProcessProcessorTime = 2,
    kRowAvailableMemory = 3,
    kRowHandles = 4,
    kRowThreads = 5,
    kRowWorkingSet = 6,
    kRowWorkingSetPeak = 7,
    kRowPrivate = 8,
    kRowVirtual = 9,
    kRowVirtualPeak = 10,
    kRowGDIObjects = 11,
    kRowUSERObjects = 12,
    kRowTextureMemory = 13,
  };

  CDebugStringLayer3D();
  virtual ~CDebugStringLayer3D();
  CDebugStringLayer3D(const CDebugStringLayer3D&) = delete;
  CDebugStringLayer3D& operator=(const CDebugStringLayer3D&) = delete;

  // Figures (every 16th call), keys and drawing; after the scene is drawn
  // and before it is ended. Answers true.
  bool Update();
  // Records the time since the previous frame was presented (since the
  // overlay was made, for the first); after the frame is presented.
  void EndFrame();

  // Draws the value's decimal digits from x, 10 pixels each.
  void DrawNumber(std::uint32_t value, int x, int y);

  int GetAlpha() const { return m_Alpha; }
  std::uint32_t GetRowValue(int row) const { return row >= 0 && row < kSlots ? m_Values[row] : 0; }

 private:
  static Graphics::CTextureText* _MakeText(const std::string& text);
  void _Refresh();
  D3DCOLOR _Color() const { return (static_cast<D3DCOLOR>(m_Alpha) << 24) | 0xFFFFFFu; }

  Graphics::CTextureText* m_Labels[kSlots] = {};
  Graphics::CTextureText* m_Digits[10] = {};
  int m_Alpha = 0;
  std::uint32_t m_Values[kSlots] = {};
  std::uint32_t m_FrameTimes[kFrames] = {};
  int m_FrameIndex = 0;
  int m_FramesSeen = 0;
  int m_Calls = 0;
  CTimer m_Timer;
  ProcessorTicks m_LastTicks;
  bool m_HaveTicks = false;
};

}  // namespace VeskGameSDK4th::Base::Auxiliary
