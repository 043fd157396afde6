// The console's version mark, shown in the main window's title and the about window.
#pragma once

inline constexpr char VERSION_LETTER = 'B';
inline constexpr int VERSION_MAJOR = 2;
inline constexpr int VERSION_MINOR = 2;
