// A compiled talk script: the list of commands linked by ids, the position
// of the next command and the loop that runs commands until one stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "talk/script_translator.h"

namespace VeskGameSDK4th::GameLibrary {

struct TALK_COMMAND {
  static constexpr int kIntCount = 32;
  static constexpr int kStringCount = 32;
  static constexpr int kBranchCount = 16;

  std::int32_t code = 0;
  std::int32_t ints[kIntCount] = {};
  std::string strings[kStringCount];
  std::int32_t nextId = 0;
  std::int32_t branchIds[kBranchCount] = {};
  std::int32_t spareA = 0;
  std::int32_t spareB = 0;
  std::string label;
  std::int32_t id = 0;
  // The command the next id named when this one was added (not used to run).
  TALK_COMMAND* next = nullptr;
};

class CScriptCommandControl {
 public:
  static constexpr const char* kMagic = "DORAREV_EVURUDIDI2";
  static constexpr std::size_t kMagicSize = 19;
  static constexpr std::size_t kHeaderSize = kMagicSize + 4;
  // Smallest record: 4 + 32 + 1 + 16 ints, and 33 strings of one byte each.
  static constexpr std::size_t kMinRecordSize = 4 * (4 + 32 + 1 + 16) + 33 * 5;

  explicit CScriptCommandControl(IScriptTranslatorFactory* factory = nullptr);
  ~CScriptCommandControl();
  CScriptCommandControl(const CScriptCommandControl&) = delete;
  CScriptCommandControl& operator=(const CScriptCommandControl&) = delete;

  void SetFactory(IScriptTranslatorFactory* factory) { m_Factory = factory; }

  bool Load(const std::string& fileName);
  // Why the last load failed, in words for the game's maker ("" after a
  // load that worked): "it is missing", "it is not a compiled talk script
  // ...", "it is damaged ...".
  const std::string& GetLoadError() const { return m_LoadError; }
  // The same checks on a script already in memory; the name is kept as given.
  bool LoadFromMemory(const std::uint8_t* data, std::size_t size, const std::string& fileName);
  void Clear();
  TALK_COMMAND* FindById(std::int32_t id);
  TALK_COMMAND* SetPosition(std::int32_t id);
  std::int32_t GetCurrentId();
  // The command at the position; null at the end.
  TALK_COMMAND* GetCurrent() { return m_Position < m_Commands.size() ? m_Commands[m_Position].get() : nullptr; }
  const std::string& GetScriptName() const { return m_ScriptName; }
  bool Execute(std::int32_t* lastId);

  // Commands in file order (tools and tests).
  const std::vector<std::unique_ptr<TALK_COMMAND>>& GetCommands() const { return m_Commands; }
  std::size_t GetCount() const { return m_Commands.size(); }
  bool IsAtEnd() const { return m_Position >= m_Commands.size(); }

 private:
  bool _AddCommand(const TALK_COMMAND& command);
  // One above the largest id, counting from 2; 0 when that would overflow.
  std::int32_t _NewId() const;
  void _GiveIdIfNone(std::size_t index);

  IScriptTranslatorFactory* m_Factory = nullptr;
  std::vector<std::unique_ptr<TALK_COMMAND>> m_Commands;
  std::size_t m_Position = 0;  // m_Commands.size() = at the end
  std::string m_ScriptName;
  std::string m_LoadError;
  std::unordered_map<std::int32_t, std::size_t> m_IdIndex;  // first command with the id
  std::int32_t m_LargestId = 0;
};

}  // namespace VeskGameSDK4th::GameLibrary
