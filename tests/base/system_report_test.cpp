/*
 * Fills in SystemReportInfo by hand and checks the built report line by line, then has whole
 * reports written to info.txt in a temporary data folder. The report is Shift-JIS while the
 * expected strings here are UTF-8, so reports are compared through Lines and labels through
 * Padded. The writing tests change process-wide state, namely XDG_DATA_HOME and the CPU clock. The
 * last test therefore runs in a process of its own, where the clock has not been measured yet.
 */
#include "base/system_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cpuid.h"
#include "platform/win32/shift_jis.h"

using namespace VeskGameSDK4th::Base::Auxiliary;

namespace {

// Blank lines come back as empty strings, so the fixed indexes in the tests count them too. Text
// after the last CR LF is not returned but fails the check: "a\r\nb\r\n" has 6 bytes and start
// ends at 6, while a further "c" would leave start at 6 of 7.
std::vector<std::string> Lines(const std::string& sjis) {
  const std::string text = platform::ShiftJisToUtf8(sjis);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

// A label right-aligned in 40 bytes of Shift-JIS, as the report writes it.
std::string Padded(const std::string& utf8) {
  // The width is counted in Shift-JIS, where a kanji takes two bytes: "CPU名" is 5 bytes and gets
  // 35 spaces. The label must not exceed 40 bytes, as the unsigned subtraction would wrap.
  return std::string(40 - platform::Utf8ToShiftJis(utf8).size(), ' ') + utf8;
}

// Compares whole lines, padding included, and gives the first match or -1.
int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}

TEST(SystemReport, ProcessorLinesWithoutCpuidAndWithEveryFlag) {
  SystemReportInfo info;  // a processor without the instruction: no flags, no names
  info.cpu_mhz = 2933;
  auto lines = Lines(BuildSystemReport(info));
  // Stops the test before the fixed indexes below could read past the end.
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "■■■■■システム情報■■■■■");
  EXPECT_EQ(lines[3], "----------System----------");
  EXPECT_EQ(lines[5], Padded("CPU名") + " : ");
  EXPECT_EQ(lines[6], Padded("CPUベンダID") + " : ");
  // The GHz figure is the MHz value divided by 1000, with six decimals.
  EXPECT_EQ(lines[7], Padded("CPU周波数(実測値)") + " : 2933 MHz ( 2.933000 GHz )");
  EXPECT_EQ(lines[8], Padded("CPUタイプ") + " : ");

  // Sets the five lowest bits, one for each of the five names expected on the CPU type line.
  info.cpu_flags = 0x1F;
  info.cpu_brand = "Test CPU @ 3.00GHz";
  info.cpu_vendor = "GenuineTest!";
  lines = Lines(BuildSystemReport(info));
  EXPECT_EQ(lines[5], Padded("CPU名") + " : Test CPU @ 3.00GHz");
  EXPECT_EQ(lines[6], Padded("CPUベンダID") + " : GenuineTest!");
  EXPECT_EQ(lines[8], Padded("CPUタイプ") + " : MMX  SSE  SSE2  3DNow!  E3DNow!  ");
}

TEST(SystemReport, MemoryDisplayAndCapsLines) {
  SystemReportInfo info;
  // In bytes: total and free physical, then total and free virtual memory. 8 << 30 is 8192 MB,
  // printed right-aligned in six columns.
  info.memory = {8ull << 30, 3ull << 30, 10ull << 30, 5ull << 30};
  info.total_texture_memory = 256u << 20;
  info.free_texture_memory = 200u << 20;
  info.display_mode = {800, 600, 60, D3DFMT_X8R8G8B8};
  info.caps.DeviceType = D3DDEVTYPE_HAL;
  info.caps.MaxTextureWidth = 2048;
  info.caps.MaxVertexW = 1.5f;
  info.caps.MaxPixelShaderValue = 8.0f;
  // Format 28 has no name in the report. The mode list shows it as plain "Unknown", without the
  // number that the current format's line gives.
  info.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, static_cast<D3DFORMAT>(28)}};
  const auto lines = Lines(BuildSystemReport(info));
  EXPECT_EQ(lines[9], Padded("最大物理メモリ") + " :   8192MB");
  EXPECT_EQ(lines[10], Padded("空き物理メモリ") + " :   3072MB");
  EXPECT_EQ(lines[11], Padded("最大仮想メモリ") + " :  10240MB");
  EXPECT_EQ(lines[12], Padded("空き仮想メモリ") + " :   5120MB");
  EXPECT_EQ(lines[14], "----------Display----------");
  EXPECT_EQ(lines[15], Padded("最大VRAM量") + " :    256 MB");
  EXPECT_EQ(lines[16], Padded("空きVRAM量") + " :    200 MB");
  EXPECT_EQ(lines[18], Padded("○現在の画面構成"));
  EXPECT_EQ(lines[19], Padded("Width") + " : 800");
  EXPECT_EQ(lines[21], Padded("RefreshRate") + " : 60");
  EXPECT_EQ(lines[22], Padded("Format") + " : X8R8G8B8");
  // The caps lines are addressed relative to their heading, so lines added above it do not shift
  // these offsets.
  const int caps = IndexOf(lines, "----------Display Device Caps----------");
  ASSERT_GT(caps, 0);
  EXPECT_EQ(lines[caps + 1], Padded("DeviceType") + " : HAL");
  EXPECT_EQ(lines[caps + 2], Padded("AdapterOrdinal") + " : 0x00000000");
  EXPECT_EQ(lines[caps + 23], Padded("MaxTextureWidth") + " : 0x00000800");
  EXPECT_EQ(lines[caps + 29], Padded("MaxVertexW") + " : 1.500000");
  EXPECT_EQ(lines[caps + 53], Padded("MaxPixelShaderValue") + " : 8.000000");
  EXPECT_EQ(lines[caps + 54], "");
  EXPECT_EQ(lines[caps + 55], "----------Display Format----------");
  EXPECT_EQ(lines[caps + 56], "  640×  480 :  60Hz : X8R8G8B8");
  EXPECT_EQ(lines[caps + 57], " 1024×  768 :  75Hz : Unknown");
  // The last mode line is at caps + 57, so this size shows that nothing follows the mode list.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(caps + 58));
}

TEST(SystemReport, UnnamedFormatsAndDeviceTypes) {
  SystemReportInfo info;
  for (int format : {28, 99}) {
    info.display_mode.Format = static_cast<D3DFORMAT>(format);
    info.caps.DeviceType = static_cast<D3DDEVTYPE>(7);
    const auto lines = Lines(BuildSystemReport(info));
    // The line for an unnamed format carries no padding, unlike the named one, and IndexOf would
    // not match a padded line.
    EXPECT_NE(IndexOf(lines, "Format : " + std::to_string(format) + "(Unknown)"), -1) << format;
    EXPECT_NE(IndexOf(lines, Padded("DeviceType") + " : 0x7(Unkown)"), -1);
  }
  info.caps.DeviceType = D3DDEVTYPE_SW;
  EXPECT_NE(IndexOf(Lines(BuildSystemReport(info)), Padded("DeviceType") + " : SW"), -1);
}

TEST(SystemReport, ReadsMemInfo) {
  MemoryStatus status;
  ASSERT_TRUE(ParseMemInfo(
      "MemTotal:        8000000 kB\nMemFree:          100000 kB\nMemAvailable:    4000000 kB\n"
      "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n",
      &status));
  // The kB figures become bytes. Virtual memory is physical plus swap: 8000000 + 2000000 kB in
  // total, 4000000 + 1500000 kB available. MemAvailable is taken over MemFree when both are there.
  EXPECT_EQ(status.total_physical, 8000000ull * 1024);
  EXPECT_EQ(status.available_physical, 4000000ull * 1024);
  EXPECT_EQ(status.total_virtual, 10000000ull * 1024);
  EXPECT_EQ(status.available_virtual, 5500000ull * 1024);

  ASSERT_TRUE(ParseMemInfo("MemTotal: 100 kB\nMemFree: 40 kB\n", &status));  // older kernels
  // Without MemAvailable the free figure is MemFree, and without swap lines the virtual total
  // equals the physical one.
  EXPECT_EQ(status.available_physical, 40ull * 1024);
  EXPECT_EQ(status.total_virtual, 100ull * 1024);

  EXPECT_FALSE(ParseMemInfo("garbage\nMemFree: x kB\n", &status));
  // The failed parse clears the total left by the call before it.
  EXPECT_EQ(status.total_physical, 0u);
}

TEST(SystemReport, WritingTwiceKeepsOnlyTheSecondReport) {
  std::string folder = (std::filesystem::temp_directory_path() / "vesk_report_XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so folder holds the real name
  // afterwards.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  // A forced clock makes the clock line predictable. The earlier value is put back below, since
  // the setting outlives this test.
  const std::uint64_t previous = ForceCPUClockMHz(1234);

  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DCAPS8 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  ASSERT_TRUE(WriteSystemReport(d3d, caps, 512u << 20, 300u << 20));
  ASSERT_TRUE(WriteSystemReport(d3d, caps, 256u << 20, 100u << 20));
  d3d->Release();
  ForceCPUClockMHz(previous);

  std::ifstream in(folder + "/Morvel/info.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The file is UTF-8 (the report is built in the engine's code page).
  EXPECT_EQ(text.str().rfind("■■■■■システム情報■■■■■\r\n", 0), 0u) << text.str().substr(0, 80);
  // Lines expects Shift-JIS, so the UTF-8 file is converted back first.
  const auto lines = Lines(platform::Utf8ToShiftJis(text.str()));
  EXPECT_EQ(IndexOf(lines, "■■■■■システム情報■■■■■"), 0) << "one report only";
  EXPECT_NE(IndexOf(lines, Padded("最大VRAM量") + " :    256 MB"), -1);
  // 512 MB was given only to the first call, so finding it here would mean that the second report
  // was appended.
  EXPECT_EQ(IndexOf(lines, Padded("最大VRAM量") + " :    512 MB"), -1);
  EXPECT_NE(IndexOf(lines, Padded("CPU周波数(実測値)") + " : 1234 MHz ( 1.234000 GHz )"), -1);
  EXPECT_NE(IndexOf(lines, Padded("MaxTextureWidth") + " : 0x00000800"), -1) << "the device's caps profile";
  std::filesystem::remove_all(folder);
}

// Asks for a report while the clock is measured; 0 when the report came
// without waiting and holds the measured clock after FinishSystemReport.
int ReportDuringTheClockMeasurement() {
  // Each failure has its own exit code: 10 no folder, 11 no device, 12 file written too early, 13
  // texture memory line missing, 14 clock line missing.
  std::string folder = (std::filesystem::temp_directory_path() / "vesk_report_XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 10;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  const std::string file = folder + "/Morvel/info.txt";
  // Started before the device is made, so that the report is asked for while the measurement may
  // still run.
  VeskGameSDK4th::Base::Auxiliary::CCPUID::StartClockMeasurement();
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DCAPS8 caps{};
  if (d3d == nullptr || d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) != D3D_OK) return 11;
  WriteSystemReportSoon(d3d, caps, 512u << 20, 300u << 20);
  // The report is written only after the clock is known: while it is still
  // measured, there is no file yet.
  const bool absent = !std::filesystem::exists(file);
  // The file is looked for before the clock is asked about. In the other order the measurement
  // could end in between and a rightly written report would count as too early.
  if (VeskGameSDK4th::Base::Auxiliary::CCPUID::IsClockBeingMeasured() && !absent) return 12;
  // The file may be read only after this call.
  FinishSystemReport();
  d3d->Release();
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto lines = Lines(platform::Utf8ToShiftJis(text.str()));
  const unsigned mhz = static_cast<unsigned>(VeskGameSDK4th::Base::Auxiliary::CCPUID::GetClockMHz());
  char expected[64];
  std::snprintf(expected, sizeof expected, " : %u MHz", mhz);
  std::filesystem::remove_all(folder);
  if (IndexOf(lines, Padded("最大VRAM量") + " :    512 MB") == -1) return 13;
  // Only the start of the line is compared; the GHz part after it is left out.
  for (const std::string& line : lines)
    if (line.rfind(Padded("CPU周波数(実測値)") + expected, 0) == 0) return 0;
  return 14;
}

// The device made beside the clock's measurement does not wait for it; the
// report follows with the measured clock (own process: the clock is measured
// once per process).
TEST(SystemReportDeathTest, ReportAskedDuringTheClockMeasurementFollowsIt) {
  // This style runs the test program anew for the child instead of going on from a fork, so the
  // child begins with an unmeasured clock.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ReportDuringTheClockMeasurement()), testing::ExitedWithCode(0), "");
}

}  // namespace
