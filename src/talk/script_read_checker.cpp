/*
 * Remembers the read command ids of each script as a list of inclusive ranges and moves them to
 * and from a file through CArchive. Mark and IsRead find a script by its normalised name in m_Keys
 * and use the entry at the same index in m_Entries, so the two vectors must change together.
 * m_KeepFile ties Load to Save: a failed Load raises it, and Save then leaves the file alone until
 * Mark adds a new id, Clear is called or a later Load works.
 */
#include "talk/script_read_checker.h"

#include "base/debug_trace.h"
#include "base/file/data_path.h"
#include "base/file/archive.h"
#include "base/string_util.h"
#include "talk/archive_list.h"
#include "talk/user_file_report.h"

namespace VeskGameSDK4th::GameLibrary {

using VeskGameSDK4th::Base::File::CArchive;

namespace {

// Backslashes become slashes; the second byte of a two-byte character is
// left alone even when it is 0x5C.
std::string NormalizedName(const std::string& name) {
  std::string out = name;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A lead byte makes the loop step over its partner, so the pair 0x83 0x5C stays whole. A lead
    // byte at the very end just ends the loop.
    if (VeskGameSDK4th::Base::IsSjisLeadByte(static_cast<unsigned char>(out[i]))) {
      ++i;
    } else if (out[i] == '\\') {
      out[i] = '/';
    }
  }
  return out;
}

}  // namespace

const CScriptReadChecker::ENTRY* CScriptReadChecker::_Find(const std::string& fileName) const {
  const std::string key = NormalizedName(fileName);
  for (std::size_t i = 0; i < m_Keys.size(); ++i)
    if (m_Keys[i] == key) return &m_Entries[i];
  return nullptr;
}

CScriptReadChecker::ENTRY* CScriptReadChecker::_Find(const std::string& fileName) {
  // The cast to const picks the other overload; without it this function would call itself for
  // ever.
  return const_cast<ENTRY*>(static_cast<const CScriptReadChecker*>(this)->_Find(fileName));
}

// Ranges grow by one id at either end and join a neighbour they come to
// touch. The sums are taken in 64 bits so that 0xFFFFFFFF + 1 does not wrap
// to 0 and join the two ends of the id space.
void CScriptReadChecker::Mark(const std::string& fileName, std::uint32_t id) {
  ENTRY* entry = _Find(fileName);
  if (entry == nullptr) {
    m_Entries.push_back(ENTRY{fileName, {}});
    m_Keys.push_back(NormalizedName(fileName));
    entry = &m_Entries.back();
  }
  std::vector<RANGE>& ranges = entry->ranges;
  const std::uint64_t n = id;
  // An id already held changes nothing, so it does not lift the write block below either.
  for (const RANGE& r : ranges)
    if (r.from <= id && id <= r.to) return;
  m_KeepFile = false;

  std::size_t grown = ranges.size();
  bool downward = false;
  // Only the first range that the id touches grows. With [1,3] and [5,7], marking 4 turns the
  // first into [1,4].
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].from == n + 1) {
      ranges[i].from = id;
      grown = i;
      downward = true;
      break;
    }
    if (n == std::uint64_t{ranges[i].to} + 1) {
      ranges[i].to = id;
      grown = i;
      break;
    }
  }
  if (grown == ranges.size()) {
    ranges.push_back(RANGE{id, id});
    return;
  }
  // A copy, because the erase below moves the elements. The grown range can now touch a neighbour
  // on the side it grew towards: [1,4] meets [5,7], whose from becomes 1, and the grown range is
  // erased, leaving [1,7].
  const RANGE r = ranges[grown];
  for (std::size_t j = 0; j < ranges.size(); ++j) {
    if (j == grown) continue;
    RANGE& s = ranges[j];
    if (downward && (s.to == r.from || std::uint64_t{s.to} + 1 == r.from)) {
      s.to = r.to;
    } else if (!downward && (s.from == r.to || s.from == std::uint64_t{r.to} + 1)) {
      s.from = r.from;
    } else {
      continue;
    }
    // The erase leaves the reference s invalid, so the function returns at once.
    ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(grown));
    return;
  }
}

bool CScriptReadChecker::IsRead(std::uint32_t id, const std::string& fileName) const {
  const ENTRY* entry = _Find(fileName);
  if (entry == nullptr) return false;
  for (const RANGE& r : entry->ranges)
    if (r.from <= id && id <= r.to) return true;
  return false;
}

void CScriptReadChecker::_Forget() {
  m_Entries.clear();
  m_Keys.clear();
}

// Unlike the bare _Forget, this lets the next Save write the empty list over the file.
void CScriptReadChecker::Clear() {
  _Forget();
  m_KeepFile = false;
}

bool CScriptReadChecker::Save(const std::string& path) const {
  if (m_KeepFile) return true;
  CArchive ar(true);
  auto count = static_cast<std::int32_t>(m_Entries.size());
  ar.Serialize(count);
  for (const ENTRY& e : m_Entries) {
    // Serialize also fills its argument when loading, so the const entries are handed over as
    // copies.
    std::string name = e.fileName;
    auto ranges = static_cast<std::int32_t>(e.ranges.size());
    ar.Serialize(name).Serialize(ranges);
    for (RANGE r : e.ranges) ar.Serialize(r.from).Serialize(r.to);
  }
  return ar.Save(path);
}

bool CScriptReadChecker::Load(const std::string& path) {
  _Forget();
  // Raised before anything can fail, so that both error returns leave it set; only the successful
  // end lowers it.
  m_KeepFile = true;
  CArchive ar(false);
  if (!ar.Load(path)) {
    // A file that is simply absent is normal and stays quiet; the player is told only when the
    // name resolves and the archive still did not load.
    std::string native;
    if (Base::File::ResolveExistingName(path, &native))
      ReportDamagedUserFile("read-marks file", path, "the marks start over (every line counts as unread)");
    return false;
  }
  SerializeList(ar, m_Entries, kMinEntrySize, [&](ENTRY& e) {
    ar.Serialize(e.fileName);
    SerializeList(ar, e.ranges, kMinRangeSize, [&](RANGE& r) { ar.Serialize(r.from).Serialize(r.to); });
  });
  if (ar.IsFailed()) {
    DebugTrace("CScriptReadChecker::Load() 既読データが壊れています。[%s]", Base::File::TraceName(path).c_str());
    ReportDamagedUserFile("read-marks file", path, "the marks start over (every line counts as unread)");
    // Drops the entries read before the failure; m_Keys is still empty here, since it is filled
    // only after the checks.
    _Forget();
    return false;
  }
  // An inverted range reads as nothing, but the next mark would merge it
  // over good ranges and turn read lines unread.
  std::size_t dropped = 0;
  for (ENTRY& e : m_Entries)
    dropped += static_cast<std::size_t>(
        std::erase_if(e.ranges, [](const RANGE& r) { return r.from > r.to; }));
  if (dropped != 0)
    DebugTrace("CScriptReadChecker::Load() 逆向きの範囲 %zu 個を捨てました。[%s]", dropped, Base::File::TraceName(path).c_str());
  for (const ENTRY& e : m_Entries) m_Keys.push_back(NormalizedName(e.fileName));
  m_KeepFile = false;
  return true;
}

}  // namespace VeskGameSDK4th::GameLibrary
