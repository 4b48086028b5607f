// Whole files in and out, for the tools and the fixtures they make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_test {

// The whole file; false (out emptied) when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string* out);
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out);
// The whole file, or nothing when it cannot be read.
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Replaces the file with the bytes; false when it cannot be written whole.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vesk_test
