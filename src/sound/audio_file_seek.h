// The readers' one way to move in their file: 64-bit offsets refused when the
// file layer cannot take them, and the test hook of failing seeks.
#pragma once

#include <cstdint>

#include "base/file/file.h"

namespace VeskGameSDK4th::Base {

bool AudioFileSeek(File::CFile& file, std::int64_t offset, int origin);

}  // namespace VeskGameSDK4th::Base
