/*
 * Parses a compiled talk script into a list of commands and steps through it by command id. Load
 * reads the whole file and hands the bytes to LoadFromMemory, which checks the header, reads the
 * records and cuts links to ids the file does not hold. Execute then runs commands from m_Position
 * on, and each translator's result decides whether to follow the next id, stay or return.
 * m_IdIndex maps an id to its place in m_Commands, so the two must change together. A position
 * equal to the command count means that nothing is left to run.
 */
#include "talk/script_command_control.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <limits>
#include <unordered_set>

#include "base/debug_trace.h"
#include "base/file/compress_file.h"
#include "base/file/file.h"
#include "base/little_endian.h"
#include "talk/script_place.h"

namespace VeskGameSDK4th::GameLibrary {


namespace {

// Reads fields from a bounded buffer; any read past the end fails it.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Int(std::int32_t* v) {
    // pos_ never passes size_, so the subtraction cannot wrap; comparing pos_ + 4 with size_ could
    // overflow.
    if (size_ - pos_ < 4) return false;
    *v = static_cast<std::int32_t>(VeskGameSDK4th::Base::ReadLE32(data_ + pos_));
    pos_ += 4;
    return true;
  }
  bool String(std::string* s) {
    std::int32_t n = 0;
    // The stored length counts the terminator, so an empty string has length 1 and a length of 0
    // or less is damage. With length 5 and a zero at the third byte, the result has two
    // characters, yet pos_ still moves on by 5 to the next field.
    if (!Int(&n) || n < 1 || static_cast<std::size_t>(n) > size_ - pos_) return false;
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    // The last byte counts as the terminator whatever it holds.
    s->assign(p, strnlen(p, static_cast<std::size_t>(n) - 1));
    pos_ += static_cast<std::size_t>(n);
    return true;
  }
  std::size_t Left() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool ReadRecord(Reader& r, TALK_COMMAND* c) {
  if (!r.Int(&c->id) || !r.Int(&c->spareA) || !r.Int(&c->spareB) || !r.Int(&c->code)) return false;
  for (auto& v : c->ints)
    if (!r.Int(&v)) return false;
  if (!r.Int(&c->nextId)) return false;
  for (auto& v : c->branchIds)
    if (!r.Int(&v)) return false;
  if (!r.String(&c->label)) return false;
  for (auto& s : c->strings)
    if (!r.String(&s)) return false;
  return true;
}

}  // namespace

CScriptCommandControl::CScriptCommandControl(IScriptTranslatorFactory* factory) : m_Factory(factory) {}

CScriptCommandControl::~CScriptCommandControl() { Clear(); }

// Leaves position 0 with 0 commands, which already counts as the end, so Execute returns false
// until a script is loaded.
void CScriptCommandControl::Clear() {
  m_Commands.clear();
  m_IdIndex.clear();
  m_LargestId = 0;
  m_Position = 0;
  m_ScriptName.clear();
  m_LoadError.clear();
}

bool CScriptCommandControl::Load(const std::string& fileName) {
  Clear();
  Base::File::CFile file;
  if (file.Load(fileName) != 1) {
    DebugTrace("CScriptCommandControl::Load() cannot open %s", fileName.c_str());
    m_LoadError = Base::File::WhyNotLoaded(fileName);
    if (m_LoadError.empty()) m_LoadError = "it cannot be opened";
    return false;
  }
  std::vector<std::uint8_t> bytes(file.GetSize());
  if (!bytes.empty() && file.Read(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size())) != bytes.size()) {
    DebugTrace("CScriptCommandControl::Load() cannot read %s", fileName.c_str());
    m_LoadError = "it cannot be read (a damaged archive?)";
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size(), fileName);
}

bool CScriptCommandControl::LoadFromMemory(const std::uint8_t* data, std::size_t size,
                                           const std::string& fileName) {
  Clear();
  // The size test must come first, as it keeps the byte test inside the buffer; the zero byte in
  // turn stops strcmp within the magic.
  if (size < kHeaderSize || data[kMagicSize - 1] != 0 ||
      std::strcmp(reinterpret_cast<const char*>(data), kMagic) != 0) {
    DebugTrace("CScriptCommandControl::Load() %s is not a talk script", fileName.c_str());
    m_LoadError = "it is not a compiled talk script (a text source is compiled with talkc)";
    return false;
  }
  const std::uint32_t count = Base::ReadLE32(data + kMagicSize);
  // Checked before reserve, so a damaged count cannot ask for a huge allocation; dividing the size
  // avoids the overflow that multiplying the count could bring.
  if (count > (size - kHeaderSize) / kMinRecordSize) {
    DebugTrace("CScriptCommandControl::Load() %s: %u commands cannot fit in %zu bytes", fileName.c_str(), count,
               size);
    m_LoadError = "it is damaged (" + std::to_string(count) + " commands cannot fit in " + std::to_string(size) +
                  " bytes)";
    return false;
  }
  Reader reader(data + kHeaderSize, size - kHeaderSize);
  std::unordered_set<std::int32_t> known;
  m_Commands.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    TALK_COMMAND c;
    if (!ReadRecord(reader, &c)) {
      DebugTrace("CScriptCommandControl::Load() %s: command %u is damaged or cut", fileName.c_str(), i);
      // Clear also empties m_LoadError, so the reason has to be set after it.
      Clear();
      m_LoadError = "it is damaged (command " + std::to_string(i + 1) + " of " + std::to_string(count) +
                    " is cut short or broken)";
      return false;
    }
    // Takes the id as stored, before _AddCommand replaces a 0, so a link cannot count as valid
    // merely because its number was handed out here.
    known.insert(c.id);
    if (!_AddCommand(c)) {
      DebugTrace("CScriptCommandControl::Load() %s: no id is left for command %u", fileName.c_str(), i);
      Clear();
      m_LoadError = "it is damaged (no id is left for command " + std::to_string(i + 1) + ")";
      return false;
    }
  }
  // Links may point forward, so they can be checked only once every record is read.
  for (auto& c : m_Commands) {
    if (!known.count(c->nextId)) {
      c->nextId = 0;
      c->next = nullptr;
    }
    for (auto& b : c->branchIds)
      if (!known.count(b)) b = 0;
  }
  // A script starts at the command with id 1. Without one the position is the end: the load still
  // succeeds, but Execute has nothing to run.
  SetPosition(1);
  m_ScriptName = fileName;
  return true;
}

// New ids start at 3, so 0 (none) and 1 (the start) are never handed out: a largest id of 0 gives
// 3, one of 7 gives 8. Returns 0 when the range is used up.
std::int32_t CScriptCommandControl::_NewId() const {
  if (m_LargestId == std::numeric_limits<std::int32_t>::max()) return 0;
  return std::max<std::int32_t>(2, m_LargestId) + 1;
}

bool CScriptCommandControl::_AddCommand(const TALK_COMMAND& command) {
  auto c = std::make_unique<TALK_COMMAND>(command);
  if (c->id == 0) {
    c->id = _NewId();
    if (c->id == 0) return false;
  }
  // Finds only commands added earlier; a forward link leaves next null, which is why Execute looks
  // up nextId instead.
  c->next = FindById(c->nextId);
  m_LargestId = std::max(m_LargestId, c->id);
  m_IdIndex.emplace(c->id, m_Commands.size());  // the first command with an id keeps it
  m_Commands.push_back(std::move(c));
  return true;
}

void CScriptCommandControl::_GiveIdIfNone(std::size_t index) {
  TALK_COMMAND& c = *m_Commands[index];
  if (c.id != 0) return;
  const std::int32_t id = _NewId();
  if (id == 0) return;
  c.id = id;
  m_LargestId = id;
  m_IdIndex.emplace(id, index);
}

// The pointer survives later additions, because the vector holds owning pointers and not the
// commands themselves; Clear ends its life.
TALK_COMMAND* CScriptCommandControl::FindById(std::int32_t id) {
  if (id == 0) return nullptr;
  auto it = m_IdIndex.find(id);
  return it == m_IdIndex.end() ? nullptr : m_Commands[it->second].get();
}

TALK_COMMAND* CScriptCommandControl::SetPosition(std::int32_t id) {
  auto it = id == 0 ? m_IdIndex.end() : m_IdIndex.find(id);
  if (it == m_IdIndex.end()) {
    m_Position = m_Commands.size();
    return nullptr;
  }
  m_Position = it->second;
  return m_Commands[m_Position].get();
}

std::int32_t CScriptCommandControl::GetCurrentId() {
  if (m_Position >= m_Commands.size()) return 0;
  _GiveIdIfNone(m_Position);
  return m_Commands[m_Position]->id;
}

// Returns false only when there was nothing to run at the start of the call; reaching the end
// during it still returns true, and the following call returns false.
bool CScriptCommandControl::Execute(std::int32_t* lastId) {
  if (m_Factory == nullptr || m_Commands.empty() || m_Position >= m_Commands.size()) return false;
  // A chain of commands that never stops (results 2 or 4 leading back) ends
  // the call after as many steps as there are commands; the next call goes on.
  std::size_t steps = 0;
  for (;;) {
    if (m_Position >= m_Commands.size()) return true;
    if (steps++ >= m_Commands.size()) {
      DebugTrace("CScriptCommandControl::Execute() %s: no command stopped in %zu steps", m_ScriptName.c_str(),
                 m_Commands.size());
      return true;
    }
    TALK_COMMAND& c = *m_Commands[m_Position];
    // The command with id 1 and one without a translator keep this 2, so they are passed over to
    // the next command in the same call.
    int r = 2;
    if (c.id != 1) {
      IScriptTranslator* t = m_Factory->Create(c.code);
      if (t != nullptr) {
        const CScriptPlace place(m_ScriptName, m_Position, c.code);
        r = t->Execute(c);
        m_Factory->Destroy(t);
      } else {
        DebugTrace("CScriptCommandControl::Execute() IScriptTranslatorFactory::Create()に失敗");
      }
      // Read after the translator ran, so if that moved the position, this is the id of the new
      // place, or 0 at the end.
      if (lastId != nullptr) *lastId = GetCurrentId();
    }
    if (r == 1 || r == 2) {
      if (c.id == 0) _GiveIdIfNone(m_Position);
      TALK_COMMAND* self = FindById(c.id);
      // Results 1 and 2 follow the link of the command just run, overriding any position its
      // translator set; 1 then returns to the caller, 2 runs on.
      TALK_COMMAND* next = self != nullptr ? FindById(self->nextId) : nullptr;
      if (next == nullptr) {
        m_Position = m_Commands.size();
        return true;
      }
      m_Position = m_IdIndex.find(next->id)->second;
      if (r == 1) return true;
      continue;
    }
    // Goes on from m_Position as it stands, so a jump made by the translator takes effect here;
    // without one the same command runs again.
    if (r == 4) continue;
    return true;
  }
}

}  // namespace VeskGameSDK4th::GameLibrary
