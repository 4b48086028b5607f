/*
 * Loads the settings file into an ordered list of text pairs and answers lookups by a linear
 * search over it. The static lookups go through the application initializer's store instead of an
 * instance of the caller's.
 */
#include "base/initializer_script.h"

#include <cstdio>

#include "base/app_initializer.h"
#include "base/script_reader.h"

namespace VeskGameSDK4th::Base {

CInitializerScript::CInitializerScript() { _Load("cfg\\init.ini"); }

bool CInitializerScript::_Load(const std::string& fileName) {
  m_Entries.clear();
  CScriptReader reader;
  if (!reader.Open(fileName)) return false;
  std::string fields[2];
  while (reader.ReadLine(fields, 2)) m_Entries.emplace_back(fields[0], fields[1]);
  return true;
}

std::string CInitializerScript::GetValue(const std::string& key) const {
  for (const auto& e : m_Entries)
    if (e.first == key) return e.second;
  // A missing key and a key with an empty value look the same to the caller.
  return std::string();
}

int CInitializerScript::GetIntValue(const std::string& key) const {
  std::string value = GetValue(key);
  int n = 0;
  // Text without a leading number, such as "abc", gives 0, just like a missing key.
  if (value.empty() || std::sscanf(value.c_str(), "%d", &n) != 1) return 0;
  return n;
}

std::string CInitializerScript::GetString(const std::string& key) {
  CAppInitializer* app = CAppInitializer::GetInstance();
  return app ? app->GetScript().GetValue(key) : std::string();
}

int CInitializerScript::GetInt(const std::string& key) {
  CAppInitializer* app = CAppInitializer::GetInstance();
  return app ? app->GetScript().GetIntValue(key) : 0;
}

}  // namespace VeskGameSDK4th::Base
