// The report jobs of a run: one result file per TPLFILENAME job, in order,
// filled from the job's template, echoed to the console with -I, and handed
// to posting when posting is on and the job names a post target.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "report/file_replace.h"
#include "report/template_engine.h"

namespace report {

// The posting step, called after the result file is closed, only when
// makeAnnounce is on and the job's postTarget is not empty.
using PostStep = std::function<void(std::string_view postTarget, std::string_view outputFile)>;

// Runs every job of run.config.templateJobs in order (a job that names no
// result file is passed over). For each: logs "Генерируем результирующий файл
// <name>", fills the result file from the template whole or not at all
// (replaceFile). Then it echoes the file line by line when showResult
// is on and calls post. A result file that cannot be made ("Ошибка создания
// файла <name> (<reason>)"), a template that does not open, or a write,
// sync, close or rename that fails leaves the old result file as it was
// and no new file behind; that job echoes and posts nothing, and the next
// job runs. Those lines go to standard error too; answers false when any
// job met one. A failing read of the result file for the echo ends the run.
bool generateReports(ReportRun& run, const PostStep& post);

}  // namespace report
