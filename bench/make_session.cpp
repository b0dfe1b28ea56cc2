// Writes a long scripted session (UTF-8) to standard output: 100 entries with
// Chinese names and addresses, then many mixed operations. The same seed gives
// the same session.
//
// Usage: make_session [OPERATIONS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Plays a user at the numbered menu and prints what that user would type. main first enters 100
// people, then runs the random operations, and ends with choice 10. Each entry is also kept in a
// shared list, from which later operations draw the numbers and names they ask for. Every choice
// advances one generator, so a draw added in one place changes the session after it.
const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴", "徐", "孙", "欧阳"};
const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛", "明"};
const char* const cities[] = {"北京", "上海", "广州", "深圳", "杭州", "南京", "成都", "武汉", "西安", "重庆"};
const char* const districts[] = {"海淀区", "朝阳区", "浦东新区", "天河区", "南山区", "西湖区", "鼓楼区"};

unsigned long long state = 20261222;

// The 64-bit state wraps on overflow, as the generator needs. Its top 31 bits are used because the
// low bits repeat after short periods. n must not be 0; the result is 0 to n - 1.
unsigned pick(unsigned n)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state >> 33) % n);
}

template <typename T, std::size_t N>
const char* one_of(T (&list)[N])
{
    return list[pick(N)];
}

struct person {
    std::string num, name;
};

std::vector<person> people;
int next_number = 2026001;

person make_person()
{
    person p{std::to_string(next_number++), std::string(one_of(surnames)) + one_of(given) + one_of(given)};
    // The phone is always 11 digits: a draw of 42 gives 1 and then 0000000042.
    std::printf("1\n%s %s %u %s %u-%02u %s%s 1%010u s%s@school.cn\n", p.num.c_str(), p.name.c_str(),
                17 + pick(8), pick(2) ? "m" : "f", 1998 + pick(8), 1 + pick(12), one_of(cities),
                one_of(districts), pick(1000000000), p.num.c_str());
    return p;
}

const person& someone()
{
    return people[pick(static_cast<unsigned>(people.size()))];
}

void operation()
{
    // The bounds are cumulative: 30 is past 28 but below 48, so it searches by name.
    unsigned kind = pick(100);
    if (kind < 8) {
        std::printf("2\n");
    } else if (kind < 28) {
        std::printf("3\n%s\n", pick(10) ? someone().num.c_str() : "0000000");
    } else if (kind < 48) {
        std::printf("4\n%s\n", someone().name.c_str());
    } else if (kind < 63) {
        std::printf("5\n%s\n%u %s\n", someone().num.c_str(), 1 + pick(6), one_of(cities));
    } else if (kind < 73) {
        std::printf("6\n%s\n%u %s\n", someone().name.c_str(), 1 + pick(6), one_of(districts));
    } else if (kind < 88) {
        // Delete someone and enter a new record in the freed slot.
        std::size_t at = pick(static_cast<unsigned>(people.size()));
        std::printf(pick(2) ? "7\n%s\n" : "8\n%s\n", pick(2) ? people[at].num.c_str() : people[at].name.c_str());
        people.erase(people.begin() + static_cast<long>(at));
        // Brings the list back to its size, so someone() never draws from an empty one.
        people.push_back(make_person());
    } else if (kind < 90) {
        std::printf("9\ny\n");
    } else {
        std::printf("%s\n", pick(2) ? "0" : "abc");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int operations = argc > 1 ? std::atoi(argv[1]) : 3000;
    for (int i = 0; i < 100; ++i) people.push_back(make_person());
    for (int i = 0; i < operations; ++i) operation();
    std::printf("10\n");
    return 0;
}
