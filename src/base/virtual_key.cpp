/*
 * Keeps, for each key number, a list of device and code pairs; a query asks the bound devices in
 * the order they were added and stops at the first true. The devices are borrowed pointers, so a
 * binding must be removed before its device is destroyed.
 */
#include "base/virtual_key.h"

namespace VeskGameSDK4th::Base {

CVirtualKey::~CVirtualKey() {
  for (auto& list : m_Bindings) list.clear();
}

void CVirtualKey::Add(BYTE key, IKeyBase* device, int code) {
  // The table holds 255 lists, 0 to 254, so 255 is the one BYTE value refused.
  if (key >= kKeys) return;
  auto& list = m_Bindings[key];
  for (const Binding& b : list)
    if (b.device == device && b.code == code) return;
  list.push_back(Binding{device, code});
}

void CVirtualKey::Remove(BYTE key, IKeyBase* device, int code) {
  if (key >= kKeys) return;
  auto& list = m_Bindings[key];
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->device == device && it->code == code) {
      list.erase(it);
      return;
    }
}

bool CVirtualKey::IsPush(BYTE key) {
  if (key >= kKeys) return false;
  for (const Binding& b : m_Bindings[key])
    if (b.device && b.device->IsPush(b.code)) return true;
  return false;
}

bool CVirtualKey::IsTrigger(BYTE key) {
  if (key >= kKeys) return false;
  for (const Binding& b : m_Bindings[key])
    if (b.device && b.device->IsTrigger(b.code)) return true;
  return false;
}

bool CVirtualKey::IsRelease(BYTE key) {
  if (key >= kKeys) return false;
  for (const Binding& b : m_Bindings[key])
    if (b.device && b.device->IsRelease(b.code)) return true;
  return false;
}

}  // namespace VeskGameSDK4th::Base
