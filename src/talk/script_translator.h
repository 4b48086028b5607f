// A command of a compiled talk script runs through an IScriptTranslator that
// a factory hands out per command code.
#pragma once

namespace VeskGameSDK4th::GameLibrary {

struct TALK_COMMAND;

class IScriptTranslator {
 public:
  // 1 done (go on next frame), 2 done (go on now), 4 jumped (go on now from
  // the new position), anything else: run again next frame.
  virtual int Execute(TALK_COMMAND& command) = 0;
  virtual ~IScriptTranslator() = default;
};

class IScriptTranslatorFactory {
 public:
  virtual IScriptTranslator* Create(int code) = 0;
  virtual void Destroy(IScriptTranslator* translator) = 0;
  virtual ~IScriptTranslatorFactory() = default;
};

}  // namespace VeskGameSDK4th::GameLibrary
