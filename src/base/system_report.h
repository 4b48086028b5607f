// The system report "info.txt" in the user folder: operating system,
// processor, memory, display device, current display mode, the device's
// capabilities and the adapter's display modes. Rewritten every time a
// window's Direct3D object is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace VeskGameSDK4th::Base::Auxiliary {

// Memory figures in bytes.
struct MemoryStatus {
  std::uint64_t total_physical = 0;
  std::uint64_t available_physical = 0;
  std::uint64_t total_virtual = 0;  // physical memory and swap together
  std::uint64_t available_virtual = 0;
};

// Reads the text of /proc/meminfo: MemTotal, MemAvailable (MemFree where the
// kernel has no such line), SwapTotal and SwapFree. False when MemTotal is
// missing; the figures then stay 0.
bool ParseMemInfo(const std::string& text, MemoryStatus* status);
// The figures of this machine (zeros when /proc/meminfo cannot be read).
MemoryStatus GetMemoryStatus();
// "Linux 6.1.0-18-amd64 (x86_64)" from uname; "unknown" when it fails.
std::string GetOperatingSystemName();

// Everything the report shows, gathered first so that the text is a plain
// function of it.
struct SystemReportInfo {
  std::string program_path;
  std::string os_name;
  std::string cpu_brand;
  std::string cpu_vendor;
  std::uint64_t cpu_mhz = 0;
  DWORD cpu_flags = 0;
  MemoryStatus memory;
  bool has_display_device = false;
  std::string device_name;
  std::string device_string;
  DWORD total_texture_memory = 0;
  DWORD free_texture_memory = 0;
  D3DDISPLAYMODE display_mode{};  // zeros when the adapter could not say
  D3DCAPS8 caps{};
  std::vector<D3DDISPLAYMODE> modes;  // the modes the adapter enumerated
};

// Collects the processor, memory and system figures, and from `d3d` (may be
// null) the current display mode and the adapter's modes.
SystemReportInfo CollectSystemReportInfo(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                                         DWORD free_texture_memory);
// The report's text in Shift-JIS, every line ended by "\r\n".
std::string BuildSystemReport(const SystemReportInfo& info);
// The name of a display format (20 "R8G8B8" ... 30 "X4R4G4B4"); empty for a
// format without a name.
std::string GetDisplayFormatName(D3DFORMAT format);

// Creates the user folder and writes "info.txt" there from the start. False
// when the file cannot be created (reported by the file layer).
bool WriteSystemReport(const SystemReportInfo& info);
bool WriteSystemReport(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                       DWORD free_texture_memory);
// The same for a device just made, without waiting for the processor's
// clock while it is still being measured (CCPUID::StartClockMeasurement):
// the report is then written by a thread of its own once the clock is
// known, so that the first frame does not wait for it.
void WriteSystemReportSoon(IDirect3D8* d3d, const D3DCAPS8& caps, DWORD total_texture_memory,
                           DWORD free_texture_memory);
// Waits until a report asked for by WriteSystemReportSoon is in its file.
void FinishSystemReport();

}  // namespace VeskGameSDK4th::Base::Auxiliary
