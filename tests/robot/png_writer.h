// A minimal PNG writer for screenshots: 8-bit RGB, no filtering, deflate "stored" blocks. The
// files are larger than compressed ones but need no compressor in the Win32 test programs;
// scripts/screenshots.sh recompresses them.
#pragma once

#include <cstdint>
#include <string>

namespace robot {

// Writes width x height pixels (0x00RRGGBB, top row first) to path; false on any failure.
bool WritePng(const std::string& path, int width, int height, const uint32_t* rgb);

} // namespace robot
