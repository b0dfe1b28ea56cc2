/* The yardstick of the benchmark: the same dialogue as a plain C stdio program
 * prints it (printf and scanf), with one glibc iconv call per buffered flush on
 * a UTF-8 console (a stdio stream whose writes convert) and one per typed
 * token. It knows only what the benchmark's session types (no over-long or
 * broken values); the benchmark checks that it writes exactly what
 * student-info writes. Built with GBK string literals. */
#define _GNU_SOURCE
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps up to 100 records of eight 20-byte text fields in one array and serves a numbered menu
   over them until choice 10 or the end of input. Output goes through one stream, which main
   replaces with a converting one on a UTF-8 console. The readers of numbers and words flush it
   first, so that a prompt is seen before the program waits. Typed words are converted the other
   way before they are stored or compared, so strcmp and fwrite work on the records' own encoding. */
struct student {
    char num[20], name[20], age[20], sex[20], birth[20], address[20], phone[20], email[20];
};

static struct student students[100];
static int count;
/* The value -1 is what iconv_open returns on failure; here it also means that no conversion is
   wanted. */
static iconv_t to_utf8 = (iconv_t)-1, from_utf8 = (iconv_t)-1;
static FILE* out;
static char carried[4];  /* the start of a character that the last flush cut */
static size_t carried_size;

/* What stdio flushes, converted in one call; a cut character waits for the rest. */
static ssize_t write_converted(void* cookie, const char* bytes, size_t size)
{
    /* A GB18030 character of one, two or four bytes becomes at most one, three or four in UTF-8,
       so three times the source is enough. */
    char source[BUFSIZ + sizeof carried], converted[3 * sizeof source];
    char *in = source, *to = converted;
    size_t in_left = carried_size + size, to_left = sizeof converted;
    (void)cookie;
    memcpy(source, carried, carried_size);
    memcpy(source + carried_size, bytes, size);
    iconv(to_utf8, &in, &in_left, &to, &to_left);
    /* iconv stops at the start of a cut character. If one byte of a two-byte character is left,
       in_left is 1 and that byte goes in front of the next flush. A cut character leaves at most
       three bytes; a longer rest is not carried. */
    carried_size = in_left < sizeof carried ? in_left : 0;
    memcpy(carried, in, carried_size);
    fwrite(converted, 1, sizeof converted - to_left, stdout);
    fflush(stdout);
    /* Counts the carried bytes as written, since stdio would take a smaller count for a failed
       write. */
    return (ssize_t)size;
}

static void flush(void)
{
    fflush(out);
}

static void put(const char* text)
{
    fputs(text, out);
}

static void line(const char* text)
{
    fprintf(out, "%s\n", text);
}

static void end_of_input(void)
{
    line("\n退出程序");
    line("程序结束，谢谢使用!");
    flush();
    exit(0);
}

/* scanf leaves the newline unread. Without this call after the menu choice, save's getchar would
   take that newline for its answer. */
static void discard(void)
{
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
}

/* Returns 0 when the input is not a number, and scanf then leaves the text unread: main has to
   discard it, or "abc" would be met again on each round. */
static int number(int* value)
{
    flush();
    if (scanf("%d", value) == 1) return 1;
    if (feof(stdin)) end_of_input();
    return 0;
}

static void token(const char* prompt, char* field)
{
    char typed[64];
    line(prompt);
    flush();
    if (scanf("%63s", typed) != 1) end_of_input();
    if (from_utf8 == (iconv_t)-1) {
        strcpy(field, typed);
    } else {
        char *in = typed, *to = field;
        /* Only 19 of the 20 bytes may be filled, so the last keeps the zero from memset and ends
           the text. */
        size_t in_left = strlen(typed), to_left = 19;
        /* Clears what an earlier, longer value left behind, as save writes whole fields. */
        memset(field, 0, 20);
        iconv(from_utf8, &in, &in_left, &to, &to_left);
    }
}

static const char* const header = "学号\t姓名\t年龄\t性别\t出生年月\t地址\t\t电话号码\t\tE-mail地址\t";

static void row(const struct student* s)
{
    fprintf(out, "%s\t%s\t%s\t%s\t%s\t\t%s\t\t%s\t\t%s\t\n", s->num, s->name, s->age, s->sex, s->birth,
            s->address, s->phone, s->email);
}

static void input(void)
{
    /* With 100 records this points just past the array, which is allowed while it is not used; the
       next line returns first. */
    struct student* s = &students[count];
    if (count == 100) { line("当前已存学生信息为100个,已满,无法录入!!!"); return; }
    line("请输入要添加的学生信息");
    token("请输入学生学号", s->num);
    token("请输入学生姓名", s->name);
    token("请输入学生年龄", s->age);
    token("请输入学生性别(m/f)", s->sex);
    token("请输入学生出生年月", s->birth);
    token("请输入学生家庭住址", s->address);
    do token("请输入学生的11位手机号码", s->phone); while (strlen(s->phone) != 11);
    token("请输入学生邮箱地址", s->email);
    /* The record counts only now, when all its fields are in. */
    count++;
}

static void list(void)
{
    int i;
    if (count == 0) { line("当前已存学生信息为0个"); return; }
    line(header);
    for (i = 0; i < count; i++) row(&students[i]);
}

/* Does not stop at the first match: records that share a name are all shown, each under its own
   header. */
static void find(int by_name)
{
    char key[20];
    int i, found = 0;
    if (count == 0) { line("当前已存学生信息为0个,无法查询!!!"); return; }
    token(by_name ? "请输入你想要查看的学生名字" : "请输入你想要查看的学生学号", key);
    discard();
    for (i = 0; i < count; i++) {
        if (strcmp(by_name ? students[i].name : students[i].num, key) == 0) {
            line(header);
            row(&students[i]);
            found = 1;
        }
    }
    if (!found) line("很抱歉,没有你所需要的学生信息");
}

static void alter(int by_name)
{
    char key[20];
    int i, type, found = 0;
    if (count == 0) { line("当前已存学生信息为0个,无法修改!!!"); return; }
    token(by_name ? "请输入你想要修改的学生名字" : "请输入您想要修改的学生学号", key);
    discard();
    for (i = 0; i < count; i++) {
        struct student* s = &students[i];
        char* fields[6];
        if (strcmp(by_name ? s->name : s->num, key) != 0) continue;
        found = 1;
        fields[0] = s->age; fields[1] = s->sex; fields[2] = s->birth;
        fields[3] = s->address; fields[4] = s->phone; fields[5] = s->email;
        /* The text used by number breaks off without a newline, so the next line joins on to it.
           The output has to equal student-info's exactly, so keep it that way. */
        put(by_name ? "你确定要修改学生的信息吗？\n如果不确定的话,请关掉本程序.\n" : "您确定要修改学生的信息吗？\n如");
        line("请选择要修改的学生信息类型");
        line("1.年龄2.性别3.出生年月4.地址5.电话号码6.E-mail地址");
        if (!number(&type) || type < 1 || type > 6) {
            line(by_name ? "请输入您修改后的数据" : "请输入您想要修改后的数据");
            line("无效的选择!!!请重新输入!!!");
            continue;
        }
        /* The choices count from 1 and the array from 0: choice 4 changes fields[3], the address. */
        token(by_name ? "请输入您修改后的数据" : "请输入您想要修改后的数据", fields[type - 1]);
    }
    if (!found) line("很抱歉,没有你所需要的学生信息");
}

/* Removes the first match only, unlike find and alter, which go through them all. */
static void delete(int by_name)
{
    char key[20];
    int i;
    token(by_name ? "请输入你想要删除学生的姓名" : "请输入你想要删除学生的学号", key);
    discard();
    for (i = 0; i < count; i++) {
        if (strcmp(by_name ? students[i].name : students[i].num, key) == 0) {
            /* Closes the gap: with 5 records and a match at index 1, the 3 after it move down. For
               the last record the size is 0. */
            memmove(&students[i], &students[i + 1], sizeof students[0] * (size_t)(count - i - 1));
            memset(&students[--count], 0, sizeof students[0]);
            line("你已经删除成功");
            return;
        }
    }
    line("抱歉!!!没有你所需要删除的学生信息!");
}

static void save(void)
{
    FILE* file;
    int answer;
    line("请选择是否要存入已输入的学生信息(y/n)");
    flush();
    answer = getchar();
    if (answer == EOF) end_of_input();
    /* If the answer was the newline itself, the line is used up and discard would swallow the next
       one. */
    if (answer != '\n') discard();
    if (answer != 'y') return;
    /* Opened for appending, so the records go after whatever the file already holds. */
    file = fopen("1.txt", "ab");
    fwrite(students, sizeof students[0], (size_t)count, file);
    fclose(file);
    line(count == 0 ? "没有文件，无法保存" : "数据存储完毕");
    line("请按任意键继续. . .");
}

int main(void)
{
    int selection;
    out = stdout;
    /* Until this call the program runs in the "C" locale, and nl_langinfo would not tell the
       console's encoding. */
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        cookie_io_functions_t converting = {NULL, write_converted, NULL, NULL};
        to_utf8 = iconv_open("UTF-8", "GB18030");
        from_utf8 = iconv_open("GB18030", "UTF-8");
        out = fopencookie(NULL, "w", converting);
        setvbuf(out, NULL, _IOFBF, BUFSIZ);
    }
    for (;;) {
        put("┌────────────────────────────────────────────────────────────────┐\n"
            "│                欢迎使用学生信息管理系统                        │\n"
            "│      [1]录入学生信息              [2]浏览学生信息              │\n"
            "│      [3]按学号查找学生信息        [4]按姓名查找学生信息        │\n"
            "│      [5]按学号修改学生信息        [6]按姓名修改学生信息        │\n"
            "│      [7]按学号删除学生信息        [8]按姓名删除学生信息        │\n"
            "│      [9]将信息保存到文件          [10]退出程序                 │\n"
            "│                                                                │\n"
            "│               请按照您的需求输入数字（0-10）                   │\n"
            "│                                                                │\n"
            "│                                                                │\n"
            "└────────────────────────────────────────────────────────────────┘\n"
            "您所选择的功能是：");
        /* 0 has no case of its own, so text that is no number gets the same message as a wrong
           number. */
        if (!number(&selection)) selection = 0;
        discard();
        switch (selection) {
        case 1: input(); break;
        case 2: list(); break;
        case 3: find(0); break;
        case 4: find(1); break;
        case 5: alter(0); break;
        case 6: alter(1); break;
        case 7: delete(0); break;
        case 8: delete(1); break;
        case 9: save(); break;
        case 10: line("退出程序"); line("程序结束，谢谢使用!"); flush(); return 0;
        default: line("您输入的菜单有误。请重新输入！");
        }
    }
}
