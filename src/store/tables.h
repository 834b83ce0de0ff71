#pragma once

#include <QLatin1String>

// The tables of VYAPP.s3db by name: the schema makes them, the caches fill them, the start-up
// looks for them.
namespace Tables {

inline constexpr QLatin1String Buch("VYAPPBUCH"); // punches not yet sent
inline constexpr QLatin1String Buch2("VYAPPBUCH2"); // the journal's bookings
inline constexpr QLatin1String Konto("VYAPPKONTO"); // the time accounts
inline constexpr QLatin1String Url("VYAPPURL"); // the vacation accounts
inline constexpr QLatin1String Awg("VYAPPAWG"); // absence reasons, cost centres, projects
inline constexpr QLatin1String Lang("VYAPPLANG"); // the translations, from the language file

} // namespace Tables
