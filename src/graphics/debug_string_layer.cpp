/*
 * Collects frame rate, processor, memory and texture figures and draws them as labelled rows of
 * ready-made text textures. Update refreshes the values on one call in 16 through _Refresh, then
 * draws the labelled rows, composing numbers from ten digit textures. EndFrame feeds the ring of
 * frame times that _Refresh averages, so the rate depends on it being called once for each
 * presented frame. The parsers take the text of the /proc files as strings and touch no files
 * themselves; the processor shares are differences between two readings, so the previous one is
 * kept.
 */
#include "graphics/debug_string_layer.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/debug_trace.h"
#include "base/system_report.h"
#include "graphics/device_caps.h"
#include "graphics/device_reference.h"
#include "platform/win32/input_state.h"

namespace VeskGameSDK4th::Base::Auxiliary {

namespace {

// The order must match the Row enumerators, because a label and its value are paired only by
// index.
const char* const kLabelTexts[CDebugStringLayer3D::kLabels] = {
    "FPS                        :", "ProcessorTime[%]           :", "ProcessProcessorTime[%]    :",
    "Available Memory[KB]       :", "Handle Count               :", "Thread Count               :",
    "WorkingSet Memory[KB]      :", "WorkingSet Memory Peak[KB] :", "Private Memory[KB]         :",
    "Virtual Memory[KB]         :", "Virtual Memory Peak[KB]    :", "GDI Objects Count          :",
    "USER Objects Count         :", "D3DTexture Total Size[MB]  :",
};

// The high bit means the key is down now. The cast keeps the mask working on the 16 bits of the
// result, and the low bit is ignored.
bool IsHeld(int vk) { return (static_cast<unsigned short>(GetAsyncKeyState(vk)) & 0x8000u) != 0; }

// Open descriptors stand for the handle count.
std::uint32_t CountOpenFiles() {
  // The open listing is itself an entry in the directory: with descriptors 0, 1 and 2 open it
  // counts 4 and answers 3.
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  std::uint32_t count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count > 0 ? count - 1 : 0;  // less the listing's own descriptor
}

}  // namespace

// Splits each line into a key and a number. A line whose second word is not a number is skipped,
// the unit after the number is ignored, and a key that does not appear leaves its figure at 0.
ProcessFigures ParseProcessStatus(const std::string& text) {
  ProcessFigures figures;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t value = 0;
    if (!(fields >> key >> value)) continue;
    const auto v = static_cast<std::uint32_t>(value);
    if (key == "VmRSS:") figures.resident = v;
    else if (key == "VmHWM:") figures.resident_peak = v;
    else if (key == "RssAnon:") figures.private_bytes = v;
    else if (key == "VmSize:") figures.virtual_size = v;
    else if (key == "VmPeak:") figures.virtual_peak = v;
    else if (key == "Threads:") figures.threads = v;
  }
  return figures;
}

// Sums up to eight counters and takes idle plus iowait as the time not busy. For "cpu 10 0 5 80 5"
// the total is 100, the idle part 85 and the busy part 15. Only the machine fields of ticks are
// written, and only on success.
bool ParseMachineTicks(const std::string& text, ProcessorTicks* ticks) {
  std::istringstream in(text);
  std::string name;
  if (!(in >> name) || name != "cpu") return false;
  // user nice system idle iowait irq softirq steal; guest time is inside user.
  std::uint64_t field[8] = {};
  int read = 0;
  while (read < 8 && in >> field[read]) ++read;
  // The fourth counter is idle; without it busy time cannot be told from the total. The later
  // counters may be absent.
  if (read < 4) return false;
  std::uint64_t total = 0;
  for (int i = 0; i < read; ++i) total += field[i];
  const std::uint64_t idle = field[3] + (read > 4 ? field[4] : 0);
  ticks->machine_total = total;
  ticks->machine_busy = total - idle;
  return true;
}

bool ParseProcessTicks(const std::string& text, ProcessorTicks* ticks) {
  // Searching for the last bracket keeps a name that itself contains brackets or blanks from
  // shifting the field positions.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream in(text.substr(close + 1));
  // From the state (the third field) on: utime and stime are the 14th and 15th.
  std::string field;
  // Skips the eleven fields 3 to 13, so that the next two reads are fields 14 and 15.
  for (int i = 3; i <= 13; ++i)
    if (!(in >> field)) return false;
  std::uint64_t user = 0, system = 0;
  if (!(in >> user >> system)) return false;
  ticks->process = user + system;
  return true;
}

namespace {
// Rounds to the nearest whole percent by adding half the divisor: 1 of 3 gives 33, 2 of 3 gives
// 67. The cap at 100 matters because the process and machine counters come from separate files
// read one after the other.
std::uint32_t Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(100, (part * 100 + whole / 2) / whole));
}
// A counter that went backwards counts as no gain; the plain unsigned difference would wrap to a
// huge number.
std::uint64_t Gain(std::uint64_t before, std::uint64_t after) { return after > before ? after - before : 0; }
}  // namespace

std::uint32_t MachineBusyPercent(const ProcessorTicks& before, const ProcessorTicks& after) {
  return Percent(Gain(before.machine_busy, after.machine_busy), Gain(before.machine_total, after.machine_total));
}

std::uint32_t ProcessPercent(const ProcessorTicks& before, const ProcessorTicks& after) {
  return Percent(Gain(before.process, after.process), Gain(before.machine_total, after.machine_total));
}

// The caller owns the returned object; the destructor releases and deletes those kept in m_Digits
// and m_Labels.
Graphics::CTextureText* CDebugStringLayer3D::_MakeText(const std::string& text) {
  auto* texture = new Graphics::CTextureText();
  texture->GetFont().m_Width = 0;
  texture->GetFont().m_Height = 12;
  texture->CreateText(text, 2, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  return texture;
}

// Fills only the first kLabels of the kSlots label slots. The others stay null, which Update and
// the destructor allow for.
CDebugStringLayer3D::CDebugStringLayer3D() {
  m_Timer.Start();
  for (int digit = 0; digit < 10; ++digit) m_Digits[digit] = _MakeText(std::to_string(digit));
  for (int row = 0; row < kLabels; ++row) m_Labels[row] = _MakeText(kLabelTexts[row]);
  DebugPrint("DebugLayer : [F6]Disable [F7]HalfVisible [F8]Visible");
}

CDebugStringLayer3D::~CDebugStringLayer3D() {
  for (Graphics::CTextureText*& digit : m_Digits) {
    if (digit) digit->Release();
    delete digit;
    digit = nullptr;
  }
  for (Graphics::CTextureText*& label : m_Labels) {
    if (label) label->Release();
    delete label;
    label = nullptr;
  }
}

void CDebugStringLayer3D::_Refresh() {
  // Frames shown per second over the last 15 (fewer at first).
  const int frames = std::min(m_FramesSeen, kFrames);
  std::uint64_t sum = 0;
  // Walks back from the newest entry, as m_FrameIndex is the slot to be written next: with an
  // index of 2 it reads slots 1, 0, 14 and so on.
  for (int i = 0; i < frames; ++i) sum += m_FrameTimes[(m_FrameIndex + kFrames - 1 - i) % kFrames];
  // Rounded to the nearest whole rate: 15 frames of 16 ms sum to 240, and (15000 + 120) / 240
  // gives 63.
  m_Values[kRowFPS] = sum == 0 ? 0 : static_cast<std::uint32_t>((1000u * frames + sum / 2) / sum);
  // Cleared first, so a figure whose source cannot be read shows 0 and not its old value.
  for (int row = 1; row <= kRowVirtualPeak; ++row) m_Values[row] = 0;

  // The processor shares since the previous refresh, both of the whole
  // machine's time.
  ProcessorTicks ticks;
  // A file that cannot be opened gives an empty string, which both tick parsers refuse.
  const auto readText = [](const char* path) {
    std::ifstream file(path);
    std::stringstream text;
    if (file) text << file.rdbuf();
    return text.str();
  };
  // Both readings must succeed before m_LastTicks is replaced, so a stored reading is always
  // complete. The first successful one only sets the starting point, and the two shares stay 0
  // until the next refresh.
  if (ParseMachineTicks(readText("/proc/stat"), &ticks) && ParseProcessTicks(readText("/proc/self/stat"), &ticks)) {
    if (m_HaveTicks) {
      m_Values[kRowProcessorTime] = MachineBusyPercent(m_LastTicks, ticks);
      m_Values[kRowProcessProcessorTime] = ProcessPercent(m_LastTicks, ticks);
    }
    m_LastTicks = ticks;
    m_HaveTicks = true;
  }

  // This system has no processor-time counters nor GDI and USER objects;
  // it shows the figures the kernel gives for the process instead.
  std::ifstream status("/proc/self/status");
  if (status) {
    std::stringstream text;
    text << status.rdbuf();
    const ProcessFigures figures = ParseProcessStatus(text.str());
    m_Values[kRowThreads] = figures.threads;
    m_Values[kRowWorkingSet] = figures.resident;
    m_Values[kRowWorkingSetPeak] = figures.resident_peak;
    m_Values[kRowPrivate] = figures.private_bytes;
    m_Values[kRowVirtual] = figures.virtual_size;
    m_Values[kRowVirtualPeak] = figures.virtual_peak;
  }
  m_Values[kRowAvailableMemory] = static_cast<std::uint32_t>(GetMemoryStatus().available_physical >> 10);
  m_Values[kRowHandles] = CountOpenFiles();
  m_Values[kRowGDIObjects] = 0;
  m_Values[kRowUSERObjects] = 0;
  Graphics::CD3DDeviceCaps* caps = Graphics::CD3DDeviceReference::GetDeviceCaps();
  const long long used = caps ? caps->GetUsedTextureMemory() : 0;
  // Whole mebibytes, rounded down: 1572864 bytes show as 1. A negative count shows as 0, since the
  // cast would turn it into a huge value.
  m_Values[kRowTextureMemory] = used > 0 ? static_cast<std::uint32_t>(used >> 20) : 0;
}

bool CDebugStringLayer3D::Update() {
  // The counter runs from 0 to 15, so the first call already refreshes, then the 17th, and so on.
  if (m_Calls == 0) _Refresh();
  m_Calls = (m_Calls + 1) % 16;

  // With several keys held the last test wins, so F8 beats F7 and F7 beats F6. The choice stays
  // after the key is let go.
  if (IsHeld(VK_F6)) m_Alpha = 0;
  if (IsHeld(VK_F7)) m_Alpha = 128;
  if (IsHeld(VK_F8)) m_Alpha = 255;

  for (int row = 0; row < kSlots; ++row) {
    if (m_Labels[row] == nullptr) continue;
    const int y = 10 + 20 * row;
    m_Labels[row]->Draw(10.0f, static_cast<float>(y), _Color());
    DrawNumber(m_Values[row], 186, y);
  }
  return true;
}

// Counts the digits first, then draws from the last digit leftwards. For 305 at x 186 the 5 goes
// to 206, the 0 to 196 and the 3 to 186. Zero still draws one digit.
void CDebugStringLayer3D::DrawNumber(std::uint32_t value, int x, int y) {
  int digits = 1;
  for (std::uint32_t rest = value / 10; rest != 0; rest /= 10) ++digits;
  std::uint32_t rest = value;
  for (int k = 0; k < digits; ++k, rest /= 10) {
    Graphics::CTextureText* digit = m_Digits[rest % 10];
    if (digit) digit->Draw(static_cast<float>(x + 10 * (digits - 1 - k)), static_cast<float>(y), _Color());
  }
}

void CDebugStringLayer3D::EndFrame() {
  // The elapsed time must be read before the timer is started again for the next frame.
  m_FrameTimes[m_FrameIndex] = m_Timer.GetTime();
  m_Timer.Start();
  m_FrameIndex = (m_FrameIndex + 1) % kFrames;
  if (m_FramesSeen < kFrames) ++m_FramesSeen;
}

}  // namespace VeskGameSDK4th::Base::Auxiliary
