// Writing a whole file at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VeskGameSDK4th::Base::File {

// Writes bytes to a path of this machine through a temporary file and a
// rename, so that a failed write never leaves a half file behind.
bool WriteWholeFile(const std::string& nativePath, const std::vector<std::uint8_t>& bytes);

}  // namespace VeskGameSDK4th::Base::File
