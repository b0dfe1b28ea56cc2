// Writes a large data file of realistic records for the readers' benchmark:
// N records of 160 bytes, eight 20-byte fields (number, name, age, sex, birth,
// address, phone, e-mail), each its text and then zero bytes. Names have 2 to 4
// Chinese characters in GBK, one in a hundred with a character from beyond
// the BMP in GB18030's four bytes; addresses have up to 9 Chinese characters.
// The same N gives the same file.
//
// Usage: make_data_file N OUT
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

const char* const surnames_utf8[] = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何",
    "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田",
    "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚",
    "卢", "姜", "崔", "钟", "谭", "陆", "汪", "范", "金", "石", "廖", "贾", "夏", "韦", "方", "白", "邹",
};
const char* const double_surnames_utf8[] = {"欧阳", "司马", "上官", "诸葛", "东方", "皇甫", "令狐", "慕容"};
const char* const given_utf8[] = {
    "伟", "芳", "娜", "秀", "英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
    "明", "超", "霞", "平", "刚", "兰", "玉", "萍", "红", "鹏", "华", "飞", "建", "志", "文", "斌", "宇",
    "浩", "凯", "辉", "婷", "雪", "琳", "晨", "欣", "怡", "佳", "子", "轩", "梓", "涵", "雨", "思", "博",
    "嘉", "一", "诺", "睿", "泽", "宁", "安", "晓", "俊", "颖", "慧", "丹", "倩", "彤", "瑶", "晶", "璐",
    "琪", "鑫", "亮", "波", "峰", "帅", "龙", "凤", "梅", "燕", "莉", "蕾", "薇", "岚", "欢", "乐",
};
const char* const cities_utf8[] = {
    "北京", "上海", "广州", "深圳", "杭州", "南京", "成都", "武汉", "西安", "重庆", "天津", "苏州", "长沙",
    "郑州", "青岛", "沈阳", "大连", "厦门", "福州", "济南", "合肥", "昆明", "哈尔滨", "石家庄", "乌鲁木齐",
};
const char* const districts_utf8[] = {
    "海淀区", "朝阳区", "浦东新区", "天河区", "南山区", "西湖区", "鼓楼区", "江宁区", "武侯区", "洪山区",
    "雁塔区", "渝中区", "和平区", "城关区", "新城区", "高新区", "开发区", "东城区", "西城区", "历下区",
};
const char* const roads_utf8[] = {"中山路", "人民路", "解放路", "建设路", "和平路", "长江路", "学院路", "文化街", "新华街"};
const char* const mail_domains[] = {"qq.com", "163.com", "126.com", "sina.com", "school.cn", "foxmail.com"};

constexpr std::size_t field_size = 20;
constexpr std::size_t record_size = 8 * field_size;

std::uint64_t state = 20261223;

unsigned pick(unsigned n)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % n);
}

// The tables above are UTF-8 here; records hold GB18030.
class to_gb18030 {
public:
    to_gb18030() : converter_(iconv_open("GB18030", "UTF-8"))
    {
        if (converter_ == reinterpret_cast<iconv_t>(-1)) fail("no converter from UTF-8 to GB18030");
    }
    ~to_gb18030() { iconv_close(converter_); }

    std::string operator()(const char* utf8) const
    {
        char out[64];
        char* in = const_cast<char*>(utf8);
        char* to = out;
        std::size_t in_left = std::strlen(utf8), out_left = sizeof out;
        if (iconv(converter_, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1)) fail(utf8);
        return std::string(out, sizeof out - out_left);
    }

    static void fail(const char* what)
    {
        std::fprintf(stderr, "make_data_file: cannot convert: %s\n", what);
        std::exit(2);
    }

private:
    iconv_t converter_;
};

template <std::size_t n>
std::vector<std::string> converted(const char* const (&table)[n], const to_gb18030& convert)
{
    std::vector<std::string> out;
    for (const char* text : table) out.push_back(convert(text));
    return out;
}

struct tables {
    explicit tables(const to_gb18030& convert)
        : surnames(converted(surnames_utf8, convert)), double_surnames(converted(double_surnames_utf8, convert)),
          given(converted(given_utf8, convert)), cities(converted(cities_utf8, convert)),
          districts(converted(districts_utf8, convert)), roads(converted(roads_utf8, convert))
    {
    }
    std::vector<std::string> surnames, double_surnames, given, cities, districts, roads;
};

const std::string& one_of(const std::vector<std::string>& list)
{
    return list[pick(static_cast<unsigned>(list.size()))];
}

// A character of CJK Extension B (U+20000 on) in GB18030's four bytes, which
// count on from 0x95328236 = U+20000 by a last byte 30-39, a third 81-FE, a
// second 30-39.
std::string beyond_the_bmp(unsigned offset)
{
    unsigned linear = ((((0x95 - 0x81) * 10 + (0x32 - 0x30)) * 126 + (0x82 - 0x81)) * 10 + (0x36 - 0x30)) + offset;
    char bytes[4];
    bytes[3] = static_cast<char>(0x30 + linear % 10);
    linear /= 10;
    bytes[2] = static_cast<char>(0x81 + linear % 126);
    linear /= 126;
    bytes[1] = static_cast<char>(0x30 + linear % 10);
    linear /= 10;
    bytes[0] = static_cast<char>(0x81 + linear);
    return std::string(bytes, 4);
}

// 2 to 4 characters: a surname of one or two, a given name of one or two,
// whose last is, in one name of a hundred, a character beyond the BMP.
std::string make_name(const tables& t)
{
    bool double_surname = pick(20) == 0;
    std::string name = double_surname ? one_of(t.double_surnames) : one_of(t.surnames);
    unsigned given_characters = pick(10) < 3 ? 1 : 2;
    for (unsigned i = 1; i < given_characters; ++i) name += one_of(t.given);
    name += pick(100) == 0 ? beyond_the_bmp(pick(0xA6D0)) : one_of(t.given);
    return name;
}

// A city, a district, and a road when all fit in 9 characters.
std::string make_address(const tables& t)
{
    std::string address = one_of(t.cities) + one_of(t.districts);
    const std::string& road = one_of(t.roads);
    if (address.size() + road.size() <= field_size - 2 && pick(2) == 0) address += road;
    return address;
}

std::string digits(unsigned count)
{
    std::string out;
    for (unsigned i = 0; i < count; ++i) out += static_cast<char>('0' + pick(10));
    return out;
}

std::string make_email()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string mail;
    for (unsigned i = 0, n = 3 + pick(5); i < n; ++i) mail += letters[pick(26)];
    mail += digits(pick(5));
    std::string domain = std::string("@") + mail_domains[pick(static_cast<unsigned>(sizeof mail_domains / sizeof *mail_domains))];
    mail.resize(std::min(mail.size(), field_size - 1 - domain.size()));
    return mail + domain;
}

void put_field(char* record, int f, const std::string& text)
{
    std::memcpy(record + static_cast<std::size_t>(f) * field_size, text.data(), text.size());
}

void make_record(const tables& t, unsigned long long index, char* record)
{
    std::memset(record, 0, record_size);
    char number[field_size];
    std::snprintf(number, sizeof number, "%u%07llu", 2018 + pick(9), index % 10000000);
    char birth[field_size];
    std::snprintf(birth, sizeof birth, "%u-%02u", 1995 + pick(12), 1 + pick(12));
    put_field(record, 0, number);
    put_field(record, 1, make_name(t));
    put_field(record, 2, std::to_string(16 + pick(15)));
    put_field(record, 3, pick(2) ? "m" : "f");
    put_field(record, 4, birth);
    put_field(record, 5, make_address(t));
    put_field(record, 6, "1" + std::to_string(3 + pick(7)) + digits(9));
    put_field(record, 7, make_email());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_data_file N OUT\n");
        return 2;
    }
    unsigned long long records = std::strtoull(argv[1], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_data_file: %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    to_gb18030 convert;
    tables t(convert);
    std::vector<char> block(4096 * record_size);
    for (unsigned long long done = 0; done < records;) {
        std::size_t in_block = 0;
        for (; in_block < 4096 && done < records; ++in_block, ++done) make_record(t, done, &block[in_block * record_size]);
        if (std::fwrite(block.data(), record_size, in_block, out) != in_block) {
            std::fprintf(stderr, "make_data_file: %s: %s\n", argv[2], std::strerror(errno));
            return 2;
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "make_data_file: %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    return 0;
}
