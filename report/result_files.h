// The report jobs of a run: one result file per TPLFILENAME job, in order,
// filled from the job's template, echoed to the console with -I, and handed
// to posting when posting is on and the job names a post target.
#pragma once

#include <functional>
#include <string_view>

#include "report/template_engine.h"

namespace report {

// The posting step, called after the result file is closed, only when
// makeAnnounce is on and the job's postTarget is not empty.
using PostStep = std::function<void(std::string_view postTarget, std::string_view outputFile)>;

// Runs every job of run.config.templateJobs in order (a job that names no
// result file is passed over). For each: logs "Генерируем результирующий файл
// <name>", creates the file (failing: "Ошибка создания файла <name>" and the
// next job), fills it from the template (a template that cannot be read
// leaves it empty), echoes it line by line when showResult is on, closes it
// and calls post. Write and read failures on a result file end the run.
// The two open failures go to standard error too; answers false when any
// job met one.
bool generateReports(ReportRun& run, const PostStep& post);

}  // namespace report
