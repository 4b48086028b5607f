/*
 * Reads and writes whole files through C stdio in binary mode, so bytes pass unchanged.
 */
#include "writers/read_file.h"

#include <cstdio>

namespace vesk_test {
namespace {

template <class Container>
bool ReadInto(const std::string& path, Container* out) {
  out->clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart. A partial read
  // is then discarded.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) out->clear();
  return ok;
}

}  // namespace

bool ReadFile(const std::string& path, std::string* out) { return ReadInto(path, out); }
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out) { return ReadInto(path, out); }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::vector<std::uint8_t> out;
  ReadFile(path, &out);
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // Writing zero bytes would make fwrite return 0 and look like a failure, so empty data skips it.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
  // Closing comes first so that it happens even after a failed write; it can also report errors
  // from flushing buffered data.
  return std::fclose(f) == 0 && ok;
}

}  // namespace vesk_test
