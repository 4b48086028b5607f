// Lists in saved records: a 4-byte count, then the elements. A loaded count
// is trusted only as far as the bytes left can hold that many elements at
// their smallest size; a larger one marks the archive failed and leaves the
// list empty, so a damaged file cannot make us build millions of records.
#pragma once

#include <cstdint>

#include "base/file/archive.h"

namespace VeskGameSDK4th::GameLibrary {

// `each` is called with every element, storing or loading. A loaded list
// replaces what was there.
template <typename List, typename Each>
void SerializeList(VeskGameSDK4th::Base::File::IArchive& ar, List& list, std::uint32_t minSize, Each&& each) {
  if (ar.IsStoring()) {
    auto count = static_cast<std::int32_t>(list.size());
    ar.Serialize(count);
    for (auto& element : list) each(element);
    return;
  }
  list.clear();
  std::int32_t count = 0;
  ar.Serialize(count);
  if (!ar.CanHold(static_cast<std::uint32_t>(count), minSize)) return;
  list.resize(static_cast<std::size_t>(count));
  for (auto& element : list) each(element);
}

}  // namespace VeskGameSDK4th::GameLibrary
