// The web page of the period's figures: one self-contained HTML5 document in
// UTF-8 that needs no network and no script to show. It holds the period
// and the totals, a chart of files and bytes per day, bar charts of the
// leading areas and links by files and by bytes (inline SVG, every bar
// with its figure as text, told apart by patterns as well as colours), and
// the four tables in full with the figures of the JSON document. Every
// text from a ticket or the configuration is escaped for where it lands
// (control bytes become "?"), and a content policy forbids scripts and
// every load from outside.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "report/period_tables.h"
#include "util/log_file.h"

namespace report {

// How many entries the leading-areas and leading-links charts show.
inline constexpr std::size_t kLeadingBars = 10;

// The page; node is the node's address as text (code page 866), or empty.
std::string htmlPage(const PeriodTables& tables, std::string_view node);

// Writes the page to path as a result file is written, whole or not at all
// (replaceFile): a reader sees the old page or the whole new one. Logs
// "Пишем страницу <path>"; a failure is logged, followed by "Страница
// <path> оставлена как была", and answers false.
bool writeHtmlPage(platform::Platform& platform, util::LogFile& log, std::string_view path,
                   std::string_view page);

}  // namespace report
