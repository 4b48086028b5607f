// Message window button declarations: ReadMsgButtonDecl reads the entries of
// a declaration text. Input: one byte picking the scale (n / 64) and the
// vertical offset (n - 128), then the text.
#include <set>
#include <string>

#include "base/script_reader.h"
#include "fuzz_target.h"
#include "talk/talk_message_manager.h"

namespace {

using VeskGameSDK4th::Base::CScriptReader;
using VeskGameSDK4th::GameLibrary::CTalkMsgWinTask;
using VeskGameSDK4th::GameLibrary::MsgButtonDeclFile;
using VeskGameSDK4th::GameLibrary::ReadMsgButtonDecl;

void Run(const std::uint8_t* data, std::size_t size) {
  // The first byte is needed for the scale and offset, and the rest must fit the reader's 32-bit
  // length.
  if (size < 1 || size > 0xFFFFFFFFu) return;
  CScriptReader reader;
  reader.OpenMemory(data + 1, static_cast<std::uint32_t>(size - 1));
  // One byte sets both values, so they move together: 0x40 is 64, giving scale 1.0 and offset -64,
  // while 0xFF gives about 3.98 and 127.
  const MsgButtonDeclFile decl = ReadMsgButtonDecl(reader, static_cast<float>(data[0]) / 64.0f, data[0] - 128, "fuzz");
  std::set<int> slots;
  for (const auto& b : decl.buttons) {
    // A slot must lie from 0 up to, but not including, kButtonCount.
    if (b.slot < 0 || b.slot >= CTalkMsgWinTask::kButtonCount) __builtin_trap();
    if (!slots.insert(b.slot).second) __builtin_trap();  // each slot once
    if (b.id < -1 || b.id > 15) __builtin_trap();
  }
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  const char* texts[] = {
      "DisableWaitMark\n#under Save\nb.bmp\n1\n10 20\n2 1\n0 0\n1 0\n0 0\n1 0\n0 0\nh.bmp\n5 5\n1 1\n0 0\n3\nx\n##\n"
      "#inner Skip\nb.bmp\n2\n1 1\n1 1\n0 0\n0 0\n0 0\n0 0\n0 0\n##\n#under2 Auto\nb.bmp\n",
      "#under x\n##\n#under\n\n#inner -5 99999999999\n",
  };
  std::vector<vesk_fuzz::Bytes> seeds;
  // Each text runs at three scales: exactly 1.0, about 0.8 (0x33 is 51, and 51 / 64 is 0.797) with
  // offset -77, and the largest a byte can give.
  for (const char* t : texts)
    for (char scale : {'\x40', '\x33', '\xFF'}) seeds.push_back(vesk_fuzz::ToBytes(std::string(1, scale) + t));
  std::string full;
  // The same declaration 22 times over, to press on the rules that slots stay in range and none is
  // given out twice.
  for (int i = 0; i < 22; ++i) full += "#under2 Exit\nb.bmp\n0\n0 0\n1 1\n##\n";
  seeds.push_back(vesk_fuzz::ToBytes("\x40" + full));
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(msg_button_decl, Run, Seeds)
