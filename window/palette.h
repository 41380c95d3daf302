#pragma once

// Colours used in more than one place, named as the window uses them.
namespace quillock::palette {

inline constexpr char kCanvas[] = "pink";
inline constexpr char kTopButton[] = "#edd1d8";
inline constexpr char kSideButton[] = "#b0a4e3";
inline constexpr char kInsertButton[] = "#ef7a82";
inline constexpr char kEntry[] = "#999999";
inline constexpr char kConsole[] = "#ab808a";
inline constexpr char kBadge[] = "#1bd1a5";
inline constexpr char kPurple[] = "#801dae";
inline constexpr char kOrange[] = "#ff5c00";

inline constexpr char kRed[] = "red";
inline constexpr char kBlue[] = "blue";
inline constexpr char kYellow[] = "yellow";
inline constexpr char kWhite[] = "white";

// The console pane's text colours chosen by the actions.
inline constexpr char kLogLookup[] = "#b47a4f";
inline constexpr char kLogGrey[] = "#333333";

} // namespace quillock::palette
