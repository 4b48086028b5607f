// The command objects of talk scripts: one shared, stateless object per
// command code, bound to the calling talk manager for every use. The
// classes come from the command table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "base/mediator.h"
#include "base/singleton.h"
#include "talk/commands/talk_command_table.h"
#include "talk/script_command_control.h"
#include "talk/script_translator.h"
#include "talk/talk_manager_data.h"

namespace VeskGameSDK4th::GameLibrary {

class CTalkManager;

// Reads the arguments of a command record by name; Command is TALK_COMMAND
// (strings can be written back) or const TALK_COMMAND.
template <class Command>
class TalkArgsBase {
 public:
  explicit TalkArgsBase(Command& command) : m_Command(command) {}
  Command& Record() const { return m_Command; }

 protected:
  Command& m_Command;
};

#define VESK_TALK_ARG_ACCESSOR(type, index, name) VESK_TALK_ARG_ACCESSOR_##type(index, name)
#define VESK_TALK_ARG_ACCESSOR_Int(index, name) \
  std::int32_t name() const { return this->m_Command.ints[index]; }
#define VESK_TALK_ARG_ACCESSOR_Str(index, name) \
  auto& name() const { return this->m_Command.strings[index]; }
#define VESK_TALK_ARG_ACCESSOR_Branch(index, name) \
  std::int32_t name() const { return this->m_Command.branchIds[index]; }

// What Run gives back: nothing when the table gives the result, the result
// when the command decides it.
template <int kResult>
using TalkRunResult = std::conditional_t<kResult == 0, int, void>;

class CTalkTranslatorBase : public IScriptTranslator, public VeskGameSDK4th::Base::mediator<CTalkManager> {
 public:
  // Texture memory a machine needs before the coming lines are preloaded.
  static constexpr std::uint32_t kPreloadTextureMemory = 0x5000000;

  // The common first step, then the command.
  int Execute(TALK_COMMAND& command) final {
    PreExecute(command, m_owner);
    return RunCommand(command);
  }

  // The step every command runs first: the tool's line, the read mark, and on
  // capable machines the preloads of what the lines up to the next Wait or
  // ShowMsg need.
  static void PreExecute(TALK_COMMAND& command, CTalkManager* manager);

  // "DebugMode" is read once per process; tests read it again after this.
  static void ResetDebugModeForTest();

 protected:
  // The table's result after run(), or what run() gives when it decides.
  template <class Run>
  static int ResultOf(int tableResult, Run run) {
    if constexpr (std::is_void_v<std::invoke_result_t<Run>>) {
      run();
      return tableResult;
    } else {
      return run();
    }
  }

 private:
  // The command's own work and its result.
  virtual int RunCommand(TALK_COMMAND& command) = 0;
};

// One class per command of the table; its Run (in talk_commands_message.cpp,
// talk_commands_sound.cpp, talk_commands_picture.cpp or
// talk_commands_effect.cpp) reads the record through Args.
#define VESK_TALK_TRANSLATOR_DECLARE(code, name, result, arguments) \
  class CTrans##name final : public CTalkTranslatorBase {           \
   public:                                                          \
    static constexpr int kCode = code;                              \
    static constexpr int kResult = result;                          \
    template <class Command>                                        \
    class ArgsOf : public TalkArgsBase<Command> {                   \
     public:                                                        \
      using TalkArgsBase<Command>::TalkArgsBase;                    \
      arguments                                                     \
    };                                                              \
    using Args = ArgsOf<TALK_COMMAND>;                              \
    using ConstArgs = ArgsOf<const TALK_COMMAND>;                   \
                                                                    \
   private:                                                         \
    TalkRunResult<result> Run(Args);                                \
    int RunCommand(TALK_COMMAND& command) override {                \
      return ResultOf(kResult, [&] { return Run(Args(command)); }); \
    }                                                               \
  };
VESK_TALK_COMMANDS(VESK_TALK_TRANSLATOR_DECLARE, VESK_TALK_ARG_ACCESSOR)
#undef VESK_TALK_TRANSLATOR_DECLARE

// The record BeginParticle1 builds from its command (images, speed, sway,
// direction, spread, amount, centre).
ParticleInitializeInfo MakeParticleInitializeInfo(const TALK_COMMAND& command);

// The 200 slots of command objects, built on first use and kept to exit.
class CTalkTranslatorCreator {
 public:
  static constexpr int kSlotCount = 200;

  static CTalkTranslatorCreator* GetInstance() {
    return VeskGameSDK4th::Base::CSingleton<CTalkTranslatorCreator>::GetInstance();
  }

  // The object of a slot; null for an empty slot or one out of range.
  CTalkTranslatorBase* GetTranslator(int slot) const;

 private:
  friend class VeskGameSDK4th::Base::CSingleton<CTalkTranslatorCreator>;
  CTalkTranslatorCreator();

  std::array<std::unique_ptr<CTalkTranslatorBase>, kSlotCount> m_Slots;
};

// A member of the talk manager: hands out the shared objects bound to it.
class CTalkTranslatorFactory : public IScriptTranslatorFactory,
                               public VeskGameSDK4th::Base::mediator<CTalkManager> {
 public:
  // Codes below 0 or above 199 take slot 0; null for an empty slot.
  IScriptTranslator* Create(int code) override;
  // The objects are shared and live to exit.
  void Destroy(IScriptTranslator* /*translator*/) override {}
};

}  // namespace VeskGameSDK4th::GameLibrary
