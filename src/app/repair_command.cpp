// --repair: the data file mended, what had a problem moved to a file beside it.
#include <string>

#include "app/commands.h"
#include "app/reports.h"
#include "console/console.h"
#include "storage/repair.h"

namespace {

// What was moved, and where.
std::string moved_text(const repair_report& report, const std::string& side_name)
{
    // Both phrases are built whether or not they are needed; the tests below pick those whose
    // count is above zero.
    std::string records = std::to_string(report.moved) + "条有问题的记录";
    std::string end = "末尾" + std::to_string(report.torn) + "字节";
    // With 2 records moved and no torn bytes only the records are named, with 0 moved and 5 torn
    // only the tail. With both at zero the text is empty, so summary can append it without a test
    // of its own.
    if (report.moved > 0 && report.torn > 0) return ",移走了" + records + "和" + end + "到" + side_name;
    if (report.moved > 0) return ",移走了" + records + "到" + side_name;
    return report.torn > 0 ? ",移走了" + end + "到" + side_name : "";
}

std::string summary(const command_argument& file, const repair_report& report)
{
    std::string line = file.text + ": 共" + std::to_string(report.records) + "条记录";
    if (!report.changes()) return line + ",没有发现问题,没有改动";
    if (report.cleaned > 0) line += ",清除了" + std::to_string(report.cleaned) + "条记录的多余字节";
    line += moved_text(report, file.text + report.side_suffix);
    // Moved records are part of the total: 10 records with 2 moved leave 8. Cleaned ones are not
    // subtracted.
    return line + ",保留了" + std::to_string(report.records - report.moved) + "条";
}

}  // namespace

int repair_file(const command_argument& file)
{
    repair_report done;
    repair_result result = repair_data_file(file.path, file.text, done);
    if (result.outcome == repair_outcome::not_opened) {
        opened_or_reported(file, result.opened);
        return status_failed;
    }
    // Said before the outcome is looked at, so that an undone save is told even when the repair
    // then fails.
    report_undone(file, done.undone);
    if (result.outcome == repair_outcome::failed) {
        report(file.text + ": 修复失败,文件没有改动");
        report(result.reason);
        return status_failed;
    }
    write_data(summary(file, done) + "\n");
    return 0;
}
