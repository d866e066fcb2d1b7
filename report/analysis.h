// What the figures mean, in one place: which points, pairs and clients are problems and in what
// order, the site's typical trouble rate and the flag of a point far above it. ReadFigures ranks
// the problems into Figures; the page and the JSON only read them.
#pragma once

#include <cstddef>
#include <vector>

#include "report/figures.h"

namespace vestrel::report {

// Problems first: points with at least kRankedConnects connects, most trouble per connect first;
// pairs by ping-pongs, most first; sticky clients (kStickyEpisodes episodes or more), most
// episodes first, each with its points most episodes first; the flag of each ranked point
// (PointFigures::flagged); problem devices, most trouble first. Reads f.points, f.roams and what
// the sinks left in f.sticky and f.problemDevices.
void RankProblems(Figures& f);

// All roams, between every pair of points.
std::int64_t TotalRoams(const Figures& f);

// Trouble disconnects per connect; 0 without connects.
double TroubleRate(const PointFigures& p);

// The site's typical trouble rate: the median over the ranked points.
double TypicalRate(const Figures& f);

// Far above the site: its trouble came from kFlagClients clients or more, and counting at most
// kTroublePerClient of it from any one client, its rate is three times the site's typical rate and
// five points more, with ten trouble disconnects at least. One device that fails again and again
// flags no point; it is a problem device of its own.
bool FarAbove(const PointFigures& p, double typical);

// The points with disconnects, worst first as the causes chart shows them: ranked points by
// trouble per connect, then the others; ties by trouble, then by disconnects.
std::vector<std::size_t> PointsByTrouble(const Figures& f);

}  // namespace vestrel::report
