// The report as one self-contained HTML page: a summary line, then four pictures drawn as inline
// SVG (disconnect causes per point, clients over time per point, the roam matrix, the busiest
// clients' strips), each with a table of its numbers. Needs no network, no font and no library to
// show; its one small script sorts the tables and records in the page that it ran (data-state on
// the <html> element, each picture's drawn size on its <svg>). Every text from the file is escaped.
#pragma once

#include <string>

#include "report/figures.h"
#include "report/language.h"

namespace vestrel::report {

// `title` names the file read, as the page's heading shows it (UTF-8); the page's words are in
// `language` (its lang attribute too).
std::string RenderPage(const Figures& figures, const std::string& title,
                       Language language = Language::English);

}  // namespace vestrel::report
