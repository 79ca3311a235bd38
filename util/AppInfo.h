// Fixed texts of the program.
#pragma once

namespace velmora {

inline constexpr const char* kAppTitle = "ヴェルモラ";
inline constexpr const char* kVersionText = "Version 0.03";
inline constexpr const char* kCopyrightNotice = "(C) 2026 The Velmora developers";
inline constexpr const char* kWebAddress = "https://velmora.example.org/";

}  // namespace velmora
