// The fixed values of the cleaning stages, shared by the stage-after-stage pipeline and
// the chain of stages on threads.
#pragma once

#include <cstdint>

namespace velmora::cleaning {

inline constexpr uint8_t kGrayCut = 130;
inline constexpr int32_t kBlackThreshold = 130;
inline constexpr int32_t kNoiseThreshold = 200;
inline constexpr double kToneExponent = 1.55;
inline constexpr int32_t kAllChannels = 7;
inline constexpr int32_t kSmallestExtraWindow = 3;

}  // namespace velmora::cleaning
