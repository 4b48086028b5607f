// A talk manager on the software device with a game folder of pictures, and
// one command record run through the manager's own command objects.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "talk/script_command_control.h"
#include "talk/cg/talk_cg_image_manager.h"
#include "talk/talk_manager.h"
#include "talk/cg/talk_cg_test_support.h"
#include "talk/config_slots.h"

namespace command_test {

using namespace VeskGameSDK4th::GameLibrary;

inline TALK_COMMAND Command(int code, std::initializer_list<std::int32_t> ints = {},
                            std::initializer_list<std::string> strings = {}) {
  TALK_COMMAND c;
  c.code = code;
  c.id = 2;
  int i = 0;
  for (std::int32_t v : ints) c.ints[i++] = v;
  i = 0;
  for (const std::string& s : strings) c.strings[i++] = s;
  return c;
}

// The command object of the record's code, bound to the manager; -1 when
// the code has none.
inline int Run(CTalkManager& manager, TALK_COMMAND& command) {
  IScriptTranslator* t = manager.GetTranslatorFactory()->Create(command.code);
  return t != nullptr ? t->Execute(command) : -1;
}

class TalkCommandTest : public cg_test::CgDeviceTest {
 protected:
  void SetUp() override {
    cg_test::CgDeviceTest::SetUp();
    config_.m_Fps = 60;
    config_.m_Config[kConfigWaitSpeed] = 100;
    config_.m_Config[kConfigSkipReadOnly] = 0;  // skip mode skips every line
    talk_ = std::make_unique<CTalkManager>(&config_, &pool_, nullptr, nullptr, playView_);
  }
  void TearDown() override {
    talk_.reset();
    cg_test::CgDeviceTest::TearDown();
  }

  // The record itself: a command may write back into it.
  int Run(TALK_COMMAND& command) { return command_test::Run(*talk_, command); }
  int Run(TALK_COMMAND&& command) { return command_test::Run(*talk_, command); }
  CTalkCgImageManager& Cg() { return *talk_->GetCgImageManager(); }
  void SetSkip(bool on) { talk_->GetTalkData().m_SkipMode = on; }

  bool playView_ = false;
  std::unique_ptr<CTalkManager> talk_;
};

}  // namespace command_test
