/*
 * Gathers facts about the machine, its memory and the Direct3D device, lays them out as a text and
 * writes that to info.txt in the user folder. The data passes through a SystemReportInfo: the
 * collecting functions fill it, BuildSystemReport turns it into Shift-JIS lines, and
 * WriteSystemReport saves them as UTF-8. The processor's clock is asked for last, so
 * WriteSystemReportSoon can leave that and the writing to a thread. That thread is held in one
 * process-wide PendingReport under a mutex, and FinishSystemReport waits for it.
 */
#include "base/system_report.h"

#include <sys/utsname.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "base/cpuid.h"
#include "base/file/file.h"
#include "base/path_util.h"
#include "base/string_util.h"
#include "platform/win32/shift_jis.h"

namespace VeskGameSDK4th::Base::Auxiliary {

namespace {

// The labels are written in this file as UTF-8 and padded in Shift-JIS
// bytes, as the report is read in that encoding.
std::string Sjis(const char* utf8) { return platform::Utf8ToShiftJis(utf8); }

// Right-aligns to 40 bytes, not characters: a label of four two-byte characters gets 32 spaces
// before it. A longer label is not cut.
std::string Label(const char* utf8) { return FormatString("%40s", Sjis(utf8).c_str()); }

// Large enough for any double: the greatest takes 309 digits before the point, and "%f" adds seven
// characters after them.
std::string Real(double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

// Rounds down: 1572864 bytes, one and a half MiB, give 1.
int MiB(std::uint64_t bytes) { return static_cast<int>(bytes >> 20); }

// Describes one D3DCAPS8 member, so that BuildSystemReport can print them all in one loop. The
// kind must match the member's real type, since the bytes at the offset are read as that type.
struct CapsField {
  const char* name;
  enum { kDword, kReal } kind;
  std::size_t offset;
};

#define VESK_CAPS_DWORD(field) {#field, CapsField::kDword, offsetof(D3DCAPS8, field)}
#define VESK_CAPS_REAL(field) {#field, CapsField::kReal, offsetof(D3DCAPS8, field)}
// The order here is the order in the report. Each printed name is made from the member's own name,
// so name and offset cannot drift apart. DeviceType is not listed because it is printed in words
// before the loop.
const CapsField kCapsFields[] = {
    VESK_CAPS_DWORD(AdapterOrdinal),
    VESK_CAPS_DWORD(Caps),
    VESK_CAPS_DWORD(Caps2),
    VESK_CAPS_DWORD(Caps3),
    VESK_CAPS_DWORD(PresentationIntervals),
    VESK_CAPS_DWORD(CursorCaps),
    VESK_CAPS_DWORD(DevCaps),
    VESK_CAPS_DWORD(PrimitiveMiscCaps),
    VESK_CAPS_DWORD(RasterCaps),
    VESK_CAPS_DWORD(ZCmpCaps),
    VESK_CAPS_DWORD(SrcBlendCaps),
    VESK_CAPS_DWORD(DestBlendCaps),
    VESK_CAPS_DWORD(AlphaCmpCaps),
    VESK_CAPS_DWORD(ShadeCaps),
    VESK_CAPS_DWORD(TextureCaps),
    VESK_CAPS_DWORD(TextureFilterCaps),
    VESK_CAPS_DWORD(CubeTextureFilterCaps),
    VESK_CAPS_DWORD(VolumeTextureFilterCaps),
    VESK_CAPS_DWORD(TextureAddressCaps),
    VESK_CAPS_DWORD(VolumeTextureAddressCaps),
    VESK_CAPS_DWORD(LineCaps),
    VESK_CAPS_DWORD(MaxTextureWidth),
    VESK_CAPS_DWORD(MaxTextureHeight),
    VESK_CAPS_DWORD(MaxVolumeExtent),
    VESK_CAPS_DWORD(MaxTextureRepeat),
    VESK_CAPS_DWORD(MaxTextureAspectRatio),
    VESK_CAPS_DWORD(MaxAnisotropy),
    VESK_CAPS_REAL(MaxVertexW),
    VESK_CAPS_REAL(GuardBandLeft),
    VESK_CAPS_REAL(GuardBandTop),
    VESK_CAPS_REAL(GuardBandRight),
    VESK_CAPS_REAL(GuardBandBottom),
    VESK_CAPS_REAL(ExtentsAdjust),
    VESK_CAPS_DWORD(StencilCaps),
    VESK_CAPS_DWORD(FVFCaps),
    VESK_CAPS_DWORD(TextureOpCaps),
    VESK_CAPS_DWORD(MaxTextureBlendStages),
    VESK_CAPS_DWORD(MaxSimultaneousTextures),
    VESK_CAPS_DWORD(VertexProcessingCaps),
    VESK_CAPS_DWORD(MaxActiveLights),
    VESK_CAPS_DWORD(MaxUserClipPlanes),
    VESK_CAPS_DWORD(MaxVertexBlendMatrices),
    VESK_CAPS_DWORD(MaxVertexBlendMatrixIndex),
    VESK_CAPS_REAL(MaxPointSize),
    VESK_CAPS_DWORD(MaxPrimitiveCount),
    VESK_CAPS_DWORD(MaxVertexIndex),
    VESK_CAPS_DWORD(MaxStreams),
    VESK_CAPS_DWORD(MaxStreamStride),
    VESK_CAPS_DWORD(VertexShaderVersion),
    VESK_CAPS_DWORD(MaxVertexShaderConst),
    VESK_CAPS_DWORD(PixelShaderVersion),
    VESK_CAPS_REAL(MaxPixelShaderValue),
};
#undef VESK_CAPS_DWORD
#undef VESK_CAPS_REAL

}  // namespace

// Reads the "Name: number kB" lines of /proc/meminfo in whatever order they come. With MemTotal
// 2048 and SwapTotal 1024, total_physical becomes 2097152 bytes and total_virtual 3145728. Without
// MemTotal the result is false and a freshly reset status.
bool ParseMemInfo(const std::string& text, MemoryStatus* status) {
  *status = MemoryStatus{};
  bool haveTotal = false, haveAvailable = false;
  std::uint64_t memFree = 0, swapTotal = 0, swapFree = 0;
  std::istringstream in(text);
  std::string key;
  std::uint64_t kib = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    // Lines without a name followed by a number are passed over; the unit after the number is not
    // read.
    if (!(fields >> key >> kib)) continue;
    const std::uint64_t bytes = kib * 1024;
    if (key == "MemTotal:") {
      status->total_physical = bytes;
      haveTotal = true;
    } else if (key == "MemAvailable:") {
      status->available_physical = bytes;
      haveAvailable = true;
    } else if (key == "MemFree:") {
      memFree = bytes;
    } else if (key == "SwapTotal:") {
      swapTotal = bytes;
    } else if (key == "SwapFree:") {
      swapFree = bytes;
    }
  }
  if (!haveTotal) {
    *status = MemoryStatus{};
    return false;
  }
  // Older kernels give no MemAvailable line; free memory then stands in for it. This must come
  // before available_virtual is worked out from the same value.
  if (!haveAvailable) status->available_physical = memFree;
  // The virtual figures are physical memory plus swap, added up after the loop because they need
  // values from several lines.
  status->total_virtual = status->total_physical + swapTotal;
  status->available_virtual = status->available_physical + swapFree;
  return true;
}

MemoryStatus GetMemoryStatus() {
  MemoryStatus status;
  std::ifstream in("/proc/meminfo");
  if (!in) return status;
  std::stringstream text;
  text << in.rdbuf();
  // The result can be ignored, because a failed parse has already reset the status.
  ParseMemInfo(text.str(), &status);
  return status;
}

std::string GetOperatingSystemName() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  // Gives system name, release and machine in the form "Linux <release> (x86_64)".
  return std::string(name.sysname) + " " + name.release + " (" + name.machine + ")";
}

// An empty result means a format without a name here; each caller then prints its own wording for
// it.
std::string GetDisplayFormatName(D3DFORMAT format) {
  switch (static_cast<int>(format)) {
    case 20: return "R8G8B8";
    case 21: return "A8R8G8B8";
    case 22: return "X8R8G8B8";
    case 23: return "R5G6B5";
    case 24: return "X1R5G5B5";
    case 25: return "A1R5G5B5";
    case 26: return "A4R4G4B4";
    case 27: return "R3G3B2";
    case 29: return "A8R3G3B2";
    case 30: return "X4R4G4B4";
    default: return "";
  }
}

namespace {

// Everything but the processor's clock.
SystemReportInfo CollectWithoutClock(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                                     DWORD free_texture_memory) {
  // Runs wholly on the calling thread and leaves cpu_mhz for the caller to fill in before the
  // report is built.
  SystemReportInfo info;
  info.program_path = GetModuleFilePath();
  info.os_name = GetOperatingSystemName();
  CCPUID* cpu = CCPUID::GetInstance();
  info.cpu_brand = cpu->GetBrand();
  info.cpu_vendor = cpu->GetVendor();
  info.cpu_flags = cpu->m_Flags;
  info.memory = GetMemoryStatus();
  // There is no display-device enumeration here: the device lines are left out.
  info.total_texture_memory = total_texture_memory;
  info.free_texture_memory = free_texture_memory;
  info.caps = caps;
  // Without a Direct3D object the display mode and the mode list keep their initial values, and
  // the report is still made.
  if (d3d) {
    D3DDISPLAYMODE mode{};
    if (SUCCEEDED(d3d->GetAdapterDisplayMode(0, &mode))) info.display_mode = mode;
    const UINT count = d3d->GetAdapterModeCount(0);
    for (UINT i = 0; i < count; ++i) {
      // A mode that cannot be read is left out, so the list may be shorter than count.
      if (SUCCEEDED(d3d->EnumAdapterModes(0, i, &mode))) info.modes.push_back(mode);
    }
  }
  return info;
}

// The report being written once the clock is known. Never destroyed: a
// program ending without FinishSystemReport must not end on a joinable
// thread's destructor.
struct PendingReport {
  // Guards writer, which is joined, replaced and tested from whichever threads call
  // WriteSystemReportSoon and FinishSystemReport.
  std::mutex mutex;
  std::thread writer;
};

PendingReport& Pending() {
  static PendingReport* pending = new PendingReport;
  return *pending;
}

}  // namespace

SystemReportInfo CollectSystemReportInfo(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                                         DWORD free_texture_memory) {
  SystemReportInfo info = CollectWithoutClock(d3d, caps, total_texture_memory, free_texture_memory);
  // Fetched on the calling thread, unlike in WriteSystemReportSoon, which may leave this step to
  // its writer.
  info.cpu_mhz = CCPUID::GetClockMHz();
  return info;
}

// Only formats what info holds and asks the system for nothing, so equal infos give equal texts.
// Literals with characters beyond ASCII must go through Sjis or Label, since the whole text is
// Shift-JIS until WriteSystemReport converts it.
std::string BuildSystemReport(const SystemReportInfo& info) {
  std::string out;
  // Ends each line with carriage return and line feed; FormatString would drop a final line feed,
  // so the line end is added here.
  auto line = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  line(Sjis("■■■■■システム情報■■■■■"));
  line(info.program_path);
  line("");
  line("----------System----------");
  line(Label("OS名") + " : " + info.os_name);
  line(Label("CPU名") + " : " + info.cpu_brand);
  line(Label("CPUベンダID") + " : " + info.cpu_vendor);
  // Only the low 32 bits are used. A value of 2400 prints as "2400 MHz ( 2.400000 GHz )".
  const unsigned mhz = static_cast<unsigned>(info.cpu_mhz & 0xFFFFFFFFu);
  line(Label("CPU周波数(実測値)") + FormatString(" : %d MHz ( %s GHz )", static_cast<int>(mhz),
                                                   Real(static_cast<double>(mhz) / 1000.0).c_str()));
  std::string types;
  // The position of a name is its bit in cpu_flags: flags of 7 list MMX, SSE and SSE2. The spaces
  // inside the names separate them.
  static const char* const kFlagNames[] = {"MMX  ", "SSE  ", "SSE2  ", "3DNow!  ", "E3DNow!  "};
  for (int bit = 0; bit < 5; ++bit) {
    if (info.cpu_flags & (1u << bit)) types += kFlagNames[bit];
  }
  line(Label("CPUタイプ") + " : " + types);
  line(Label("最大物理メモリ") + FormatString(" : %6dMB", MiB(info.memory.total_physical)));
  line(Label("空き物理メモリ") + FormatString(" : %6dMB", MiB(info.memory.available_physical)));
  line(Label("最大仮想メモリ") + FormatString(" : %6dMB", MiB(info.memory.total_virtual)));
  line(Label("空き仮想メモリ") + FormatString(" : %6dMB", MiB(info.memory.available_virtual)));
  line("");
  line("----------Display----------");
  if (info.has_display_device) {
    line(Label("デバイス種類") + " : " + info.device_name);
    line(Label("デバイス名前") + " : " + info.device_string);
  }
  line(Label("最大VRAM量") + FormatString(" : %6d MB", MiB(info.total_texture_memory)));
  line(Label("空きVRAM量") + FormatString(" : %6d MB", MiB(info.free_texture_memory)));
  line("");
  line(Label("○現在の画面構成"));
  line(FormatString("%40s : %d", "Width", static_cast<int>(info.display_mode.Width)));
  line(FormatString("%40s : %d", "Height", static_cast<int>(info.display_mode.Height)));
  line(FormatString("%40s : %d", "RefreshRate", static_cast<int>(info.display_mode.RefreshRate)));
  const std::string formatName = GetDisplayFormatName(info.display_mode.Format);
  if (!formatName.empty()) {
    line(FormatString("%40s : %s", "Format", formatName.c_str()));
  } else {
    // A format without a name is shown by its number, and this line is not padded to the label
    // column.
    line(FormatString("Format : %d(Unknown)", static_cast<int>(info.display_mode.Format)));
  }
  line("");
  line("----------Display Device Caps----------");
  switch (info.caps.DeviceType) {
    case D3DDEVTYPE_HAL: line(FormatString("%40s : HAL", "DeviceType")); break;
    case D3DDEVTYPE_REF: line(FormatString("%40s : REF", "DeviceType")); break;
    case D3DDEVTYPE_SW: line(FormatString("%40s : SW", "DeviceType")); break;
    default:
      line(FormatString("%40s : 0x%X(Unkown)", "DeviceType", static_cast<unsigned>(info.caps.DeviceType)));
      break;
  }
  // The caps are read as raw bytes at the offsets in kCapsFields. Copying with memcpy gives each
  // value its proper type without casting the pointer to it.
  const auto* base = reinterpret_cast<const unsigned char*>(&info.caps);
  for (const CapsField& field : kCapsFields) {
    if (field.kind == CapsField::kDword) {
      DWORD value;
      std::memcpy(&value, base + field.offset, sizeof value);
      // Flag words and plain numbers alike are printed in hexadecimal: a MaxTextureWidth of 2048
      // shows as 0x00000800.
      line(FormatString("%40s : 0x%08X", field.name, static_cast<unsigned>(value)));
    } else {
      float value;
      std::memcpy(&value, base + field.offset, sizeof value);
      line(FormatString("%40s : ", field.name) + Real(value));
    }
  }
  line("");
  line("----------Display Format----------");
  for (const D3DDISPLAYMODE& mode : info.modes) {
    std::string name = GetDisplayFormatName(mode.Format);
    if (name.empty()) name = "Unknown";
    // The multiplication sign is converted on its own and joined between the two numbers, as the
    // format strings hold ASCII only.
    line(FormatString("%5d", static_cast<int>(mode.Width)) + Sjis("×") +
         FormatString("%5d : %3dHz : %s", static_cast<int>(mode.Height), static_cast<int>(mode.RefreshRate),
                      name.c_str()));
  }
  return out;
}

bool WriteSystemReport(const SystemReportInfo& info) {
  const std::string folder = GetUserDataDirectory();
  // The result is not looked at: if the folder could not be made, the file does not open and the
  // check below returns false.
  CreateDirectoryTree(folder);
  File::CFile file;
  file.Create(folder + "\\info.txt", true);
  if (!file.IsOpen()) return false;
  // Built in the engine's code page, where the labels' widths line up;
  // written as UTF-8, as every text file the program makes.
  const std::string text = platform::ShiftJisToUtf8(BuildSystemReport(info));
  // True only when every byte was taken. The size is that of the UTF-8 text, which differs from
  // the Shift-JIS length.
  const bool written = file.Write(text.data(), 1, static_cast<std::uint32_t>(text.size())) == text.size();
  file.Close();
  return written;
}

// Does everything before it returns, including getting the clock.
bool WriteSystemReport(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                       DWORD free_texture_memory) {
  return WriteSystemReport(CollectSystemReportInfo(d3d, caps, total_texture_memory, free_texture_memory));
}

void WriteSystemReportSoon(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                           DWORD free_texture_memory) {
  // Everything that needs d3d is read here, so the writer thread works on its own copy of the data
  // and never touches the device object.
  SystemReportInfo info = CollectWithoutClock(d3d, caps, total_texture_memory, free_texture_memory);
  PendingReport& pending = Pending();
  // Held to the end, also while waiting for an earlier writer, so reports asked for by several
  // threads are handled one after another. The writer itself does not take this lock, so joining
  // it here cannot deadlock.
  std::lock_guard<std::mutex> lock(pending.mutex);
  // An earlier report goes to the file first, so that the last one stays.
  if (pending.writer.joinable()) pending.writer.join();
  // With no measurement under way there is no need for a thread, and the report is written before
  // returning.
  if (!CCPUID::IsClockBeingMeasured()) {
    info.cpu_mhz = CCPUID::GetClockMHz();
    WriteSystemReport(info);
    return;
  }
  // The join above matters here too: assigning to a std::thread that is still joinable ends the
  // program. The lambda owns its info, and it is mutable so that the clock can be filled in.
  pending.writer = std::thread([info = std::move(info)]() mutable {
    info.cpu_mhz = CCPUID::GetClockMHz();
    WriteSystemReport(info);
  });
}

// Returns once the pending report has been written or has failed. Joining leaves the thread not
// joinable, so a second call, or one with no report pending, does nothing.
void FinishSystemReport() {
  PendingReport& pending = Pending();
  std::lock_guard<std::mutex> lock(pending.mutex);
  if (pending.writer.joinable()) pending.writer.join();
}

}  // namespace VeskGameSDK4th::Base::Auxiliary
