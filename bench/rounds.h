// What every benchmark here shares: a clock, and the summary of a quantity
// measured once a round as its median with the least and the greatest
// round (a shared machine makes the best round optimistic).
#ifndef TUK_BENCH_ROUNDS_H
#define TUK_BENCH_ROUNDS_H

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench
{

using clock_type = std::chrono::steady_clock;

inline double
seconds_since (clock_type::time_point t0)
{
  return std::chrono::duration<double> (clock_type::now () - t0).count ();
}

struct spread
{
  double median, min, max;
};

inline spread
summarise (std::vector<double> v)
{
  std::sort (v.begin (), v.end ());
  size_t k = v.size ();
  double median = k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2;
  return { median, v.front (), v.back () };
}

// "median UNIT (min–max)", each through the printf FORMAT of one double;
// "–" for a quantity never measured.
inline std::string
cell (const std::vector<double> &v, const char *format, const char *unit = "")
{
  if (v.empty ())
    return "–";
  spread s = summarise (v);
  char buf[128];
  std::string f = std::string (format) + "%s (" + format + "–" + format + ")";
  snprintf (buf, sizeof buf, f.c_str (), s.median, unit, s.min, s.max);
  return buf;
}

} // namespace bench

#endif
