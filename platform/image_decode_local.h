// Internal to the image decoders: the pieces shared by image_decode.cpp and jpeg_decode.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pixmap.h"

namespace tessel::platform::image_detail {

// A compressed file cannot plausibly expand by more than this factor (deflate tops out near
// 1:1032, baseline JPEG well below that); the fixed allowance covers tiny files with big flat
// images. Headers claiming more than this are forged or damaged and are refused before any
// pixel memory is allocated.
inline constexpr int64_t kMaxExpansion = 2048;
inline constexpr int64_t kExpansionAllowance = 64 * 1024;

// Empty when a header's claimed size is acceptable, else the reason it is not.
std::string CheckClaimedSize(int64_t width, int64_t height, int channels, size_t file_size);

// Decodes a JPEG: kI8 for greyscale, kRGB888 otherwise. On failure returns Null and sets `error`.
std::shared_ptr<Pixmap> DecodeJpeg(const uint8_t* data, size_t size, std::string& error);

}  // namespace tessel::platform::image_detail
