/*
 * Estimates the heard position from a sliding-window maximum of lead over the clock.
 */
#include "media/audio/HeardClock.h"

#include <algorithm>

namespace sp {

double THeardClock::READ(double position, double now) {
  while (!Leads.empty() && Leads.front().At < now - kWindowMs) Leads.pop_front();
  const double lead = position - now;
  while (!Leads.empty() && Leads.back().Lead <= lead) Leads.pop_back();
  Leads.push_back({now, lead});
  // Position 980 read at 1000, then again at 1010: lead -20 beats -30, giving 990.
  double estimate = now + Leads.front().Lead;
  if (HasLast) estimate = std::max(estimate, Last);
  Last = estimate;
  HasLast = true;
  return estimate;
}

}  // namespace sp
