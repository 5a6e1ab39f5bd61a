#pragma once
// Program constants, shared by every part of the program.

namespace ostrivan {

inline constexpr char APP_NAME[] = "Ostrivan";
inline constexpr char ORG_NAME[] = "Aldervane";
inline constexpr char VERSION[] = "2.0.0";

}  // namespace ostrivan
