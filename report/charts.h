// The page's parts, each drawn into the page being written: the problems, the device search and
// its data, and the four pictures, each with its table. Each reads the figures and the analysis;
// none computes a figure.
#pragma once

#include <string>
#include <vector>

#include "report/page_parts.h"

namespace vestrel::report::page {

void Problems(Page& p);
void Finder(Page& p);
// The devices' days as JSON for the search: times as differences, flat numbers per event.
void DeviceData(const Figures& f, std::string& out);

// Signal and coverage, when some line carried a signal: its boxes, the spread of each point's
// arrival signals and the table; the files read with their formats, when one is not Vestrel's.
void SignalCoverage(Page& p);
void SignalSpread(Page& p);
void SourcesNote(Page& p);

// Disconnect causes per point: a bar each, and the table of every point.
void Causes(Page& p);
void CausesTable(Page& p);
// Clients connected over time per point.
void Presence(Page& p);
void PresenceTable(Page& p);
// The roam matrix and the table of every pair.
void Matrix(Page& p);
// Past what the window's map fits: the map of every point with roams, behind a control.
void MatrixAll(Page& p);
void RoamTable(Page& p);
// The busiest clients' strips and their table; the strips' colour of each point.
void Strips(Page& p);
void StripTable(Page& p);
std::vector<std::string> StripColours(const Figures& f);

}  // namespace vestrel::report::page
