// Saved talk records: the configuration ("\save\cfg.sav" with its read marks
// "\save\read.sav"), a save slot's game data and the read marks alone, each
// loaded the way the game loads it. The first input byte picks the record,
// the rest is the archive's bytes, packed into a proper compressed block so
// that the fuzzer works on the records rather than on the block.
// A load that fails must leave the record as a fresh one.
#include <stdlib.h>

#include <cstring>
#include <string>

#include "base/file/archive.h"
#include "base/file/zip.h"
#include "fuzz_target.h"
#include "talk/config_data.h"
#include "talk/game_data.h"
#include "talk/script_read_checker.h"

namespace {

using namespace VeskGameSDK4th::Base::File;
using namespace VeskGameSDK4th::GameLibrary;

enum Kind : std::uint8_t { kGameData = 0, kConfig = 1, kReadMarks = 2, kKinds = 3 };

vesk_fuzz::Bytes Stored(ISerialize& record) {
  CArchive ar(true);
  ar.Serialize(record);
  return ar.GetBuffer();
}

void WriteSaved(vesk_fuzz::GameFolder& folder, const std::string& name, const std::uint8_t* data,
                std::size_t size) {
  vesk_fuzz::Bytes block;
  if (size != 0) CompressBlock(data, static_cast<std::uint32_t>(size), &block);
  folder.Write(name, block);
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size - 1 > 0xFFFFFFFFu) return;
  const auto kind = static_cast<Kind>(data[0] % kKinds);
  const std::uint8_t* payload = data + 1;
  const std::size_t payloadSize = size - 1;

  vesk_fuzz::GameFolder& folder = vesk_fuzz::GameFolder::Get();
  folder.Reset();
  // The user folder lies inside the game folder.
  const std::string home = folder.Path() + "/home";
  setenv("XDG_DATA_HOME", home.c_str(), 1);

  switch (kind) {
    case kGameData: {
      WriteSaved(folder, "save/slot.sav", payload, payloadSize);
      CGameData g;
      g.PushScene(1, "a", "b");
      if (!g.Load(folder.Path() + "/save/slot.sav")) {
        CGameData fresh;
        if (Stored(g) != Stored(fresh)) __builtin_trap();
      }
      break;
    }
    case kConfig: {
      // The same bytes serve as the configuration and as its read marks.
      WriteSaved(folder, "home/Morvel/save/cfg.sav", payload, payloadSize);
      WriteSaved(folder, "home/Morvel/save/read.sav", payload, payloadSize);
      CConfigData c;
      if (!c.Load()) {
        CConfigData fresh;
        fresh.Reset();
        if (Stored(c) != Stored(fresh)) __builtin_trap();
      }
      break;
    }
    default: {
      WriteSaved(folder, "read.sav", payload, payloadSize);
      CScriptReadChecker marks;
      marks.Mark("x", 1);
      if (!marks.Load(folder.Path() + "/read.sav") && !marks.GetEntries().empty()) __builtin_trap();
      for (const auto& e : marks.GetEntries())
        for (const auto& r : e.ranges) marks.IsRead(r.to, e.fileName);
      marks.Mark("x", 0xFFFFFFFFu);
      break;
    }
  }
}

vesk_fuzz::Bytes Seed(Kind kind, ISerialize* record, const vesk_fuzz::Bytes& raw = {}) {
  vesk_fuzz::Bytes b{kind};
  const vesk_fuzz::Bytes body = record != nullptr ? Stored(*record) : raw;
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

std::vector<vesk_fuzz::Bytes> Seeds() {
  std::vector<vesk_fuzz::Bytes> seeds;
  {
    CGameData g;
    g.m_Name = "slot";
    g.PushScene(1, "a.nut", "start");
    TalkCgImageManagerData::GraphicsData layer;
    layer.m_FileName = "bg.bmp";
    layer.m_MotionFileName = "move 0 0 10 10";
    g.GetTalkData().m_CgData.m_GraphicsData.push_back(layer);
    MSG_INFO m;
    m.m_Text = "text";
    g.GetTalkData().m_MessageData.PushLog(m);
    seeds.push_back(Seed(kGameData, &g));
  }
  {
    CConfigData c;
    c.Reset();
    seeds.push_back(Seed(kConfig, &c));
  }
  {
    CArchive ar(true);
    std::int32_t entries = 1, ranges = 2;
    std::string name = "s\\01.dat";
    std::uint32_t r[4] = {1, 5, 0xFFFFFFFEu, 0xFFFFFFFFu};
    ar.Serialize(entries).Serialize(name).Serialize(ranges);
    for (auto& v : r) ar.Serialize(v);
    seeds.push_back(Seed(kReadMarks, nullptr, ar.GetBuffer()));
  }
  return seeds;
}

}  // namespace

VESK_FUZZ_TARGET(talk_records, Run, Seeds)
