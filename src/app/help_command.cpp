// --help and --version.
#include <string>

#include "app/commands.h"
#include "console/console.h"

namespace {

// Prints the usage text and the program's version, without opening a data file. The text spells
// out facts that are kept elsewhere: the 100 records correspond to table_capacity, which edit_file
// reports, and the exit statuses 0, 1 and 2 to the constants in commands.h. A change to either has
// to be repeated here by hand.
constexpr const char* help_text =
    "用法: student-info [选项]\n"
    "      student-info 文件\n"
    "不带选项时进入学生信息管理系统的对话。只给一个文件时与 --edit 文件 相同\n"
    "(以 .csv 结尾的不打开:CSV文件用 --import 导入)。\n"
    "\n"
    "  --list [文件]                    列出文件中保存的学生信息\n"
    "  --csv [文件] [--output 输出文件] 把文件中的学生信息导出为CSV(UTF-8),\n"
    "                                   写到标准输出,或用 --output 写到输出文件;\n"
    "                                   以 = @ 开头,或以 + - 开头而后面不全是数字的\n"
    "                                   字段前加一个 ',以免电子表格当作公式\n"
    "  --check [文件]                   检查文件,报告每条损坏的记录\n"
    "  --edit [文件]                    读入文件中的学生信息(最多100条,重复的只读一次)\n"
    "                                   进入对话;保存时用表中的记录重写文件;\n"
    "                                   开始时显示文件名和记录数;有未保存的修改时,\n"
    "                                   退出前先询问,输入结束时说明没有保存;\n"
    "                                   重写前把原文件留作 文件.bak;其他程序改写了\n"
    "                                   文件时逐条记录合并;没有保存时可另存为新文件\n"
    "  --import CSV文件 [文件]          把CSV文件中的学生信息追加到文件,全部成功或一条不加;\n"
    "                                   去掉 --csv 为公式加上的 '\n"
    "  --repair [文件]                  修复文件:撤销没有完成的保存,清除字段结束符后多余的字节,\n"
    "                                   把有问题的记录移到另一个文件(文件.damaged-日期-时间),\n"
    "                                   原文件留作 文件.bak\n"
    "  --help                           显示本帮助\n"
    "  --version                        显示版本\n"
    "\n"
    "文件默认为当前文件夹中的 1.txt。--list、--csv、--check 只读不写。\n"
    "退出状态: 0 正常; 1 文件有问题,或 --edit 的修改没有保存输入就结束了;\n"
    "2 命令行有误,或文件无法读取或写入。";

}  // namespace

int show_help()
{
    // The text's last line carries no newline of its own, so it goes through write_line rather
    // than write_data.
    write_line(help_text);
    return 0;
}

int show_version()
{
    // write_data gets its newline explicitly. Starting with a std::string makes each + join text
    // instead of adding pointers.
    write_data(std::string(program_name) + " " + STUDENT_INFO_VERSION + "\n");
    return 0;
}
